#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace stilora {

// Lays its arranged views out from left to right at its full height, each
// at its preferred width or, without one, at its own width. The owner sets
// the fields and asks for layout.
class HorizontalStackView : public platform::ui::View {
 public:
  using ViewPtr = std::shared_ptr<platform::ui::View>;

  explicit HorizontalStackView(const platform::ui::Rect& frame = {}) : View(frame) {}

  std::string className() const override { return "HorizontalStackView"; }

  // Left-to-right order.
  std::vector<ViewPtr> arrangedSubviews;
  // Widths in points; entries of views that are no longer arranged still
  // count towards the natural width.
  std::map<ViewPtr, double> preferedWidths;
  double spacing = 0;

  void layoutSubviews() override;
  // The sum of the preferred widths, without spacing, by the stack's height.
  platform::ui::Size intrinsicContentSize() const override;

  // Makes the subviews exactly the arranged views: an arranged view moves in
  // from any other superview, a stray subview leaves.
  void syncSubviews();
  void layoutArrangedSubviews();
};

}  // namespace stilora
