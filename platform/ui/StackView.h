#pragma once

#include <memory>
#include <vector>

#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"

namespace platform::ui {

// Lays its arranged subviews out in a row or a column. Hidden arranged
// views take no space.
class StackView : public View {
 public:
  enum class Distribution { fill = 0, fillEqually = 1, fillProportionally = 2, equalSpacing = 3 };
  enum class Alignment { fill = 0, leading = 1, center = 3, trailing = 4 };

  explicit StackView(const Rect& frame = {});
  explicit StackView(std::vector<std::shared_ptr<View>> arranged);
  std::string className() const override { return "StackView"; }

  LayoutAxis axis = LayoutAxis::horizontal;
  Distribution distribution = Distribution::fill;
  Alignment alignment = Alignment::fill;
  double spacing = 0;

  const std::vector<std::shared_ptr<View>>& arrangedSubviews() const { return arranged_; }
  void addArrangedSubview(const std::shared_ptr<View>& view);
  void insertArrangedSubview(const std::shared_ptr<View>& view, size_t index);
  // Leaves the view a subview, as the platform does.
  void removeArrangedSubview(const View* view);

  void layoutSubviews() override;
  Size intrinsicContentSize() const override;
  void willRemoveSubview(View* subview) override;

 private:
  std::vector<std::shared_ptr<View>> arranged_;
};

}  // namespace platform::ui
