#pragma once

// The row of synonym chips under a sentence: one chip per synonym, the
// chosen one green, scrolled sideways when the row is wider than the panel.

#include <memory>
#include <optional>
#include <vector>

#include "StiloraKeyboard/Synonyms/Synonym.h"
#include "platform/ui/Control.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/StackView.h"

namespace stilora {

class SynonymView : public platform::ui::Control {
 public:
  static std::shared_ptr<SynonymView> make(const platform::ui::Rect& frame = {});
  explicit SynonymView(const platform::ui::Rect& frame = {});
  std::string className() const override { return "SynonymView"; }

  std::optional<Synonym> synonym;
  const std::shared_ptr<platform::ui::Label>& label() const { return label_; }

  void setSelected(bool selected) override;
  void setHighlighted(bool highlighted) override;
  // As wide as its text and the 3-point margins at both sides.
  platform::ui::Size intrinsicContentSize() const override;

 private:
  void setUp();
  void applyLook();

  std::shared_ptr<platform::ui::Label> label_;
  std::vector<std::shared_ptr<platform::ui::LayoutConstraint>> constraints_;
};

class SynonymsView;

class SynonymsViewDelegate {
 public:
  virtual ~SynonymsViewDelegate() = default;
  virtual void synonymsViewDidSelect(SynonymsView& view, const std::optional<Synonym>& synonym) = 0;
};

class SynonymsView : public platform::ui::View {
 public:
  static constexpr double kHeight = 36;
  static constexpr double kLeftInset = 11;
  static constexpr double kSpacing = 8;
  static constexpr double kStackOffset = 7;
  static constexpr double kStackHeight = 22;

  static std::shared_ptr<SynonymsView> make(const platform::ui::Rect& frame = {});
  explicit SynonymsView(const platform::ui::Rect& frame = {});
  std::string className() const override { return "SynonymsView"; }

  const std::vector<Synonym>& synonyms() const { return synonyms_; }
  const std::optional<Synonym>& selectedSynonym() const { return selectedSynonym_; }
  std::weak_ptr<SynonymsViewDelegate> delegate;
  const std::shared_ptr<platform::ui::ScrollView>& scrollView() const { return scrollView_; }
  const std::shared_ptr<platform::ui::StackView>& stackView() const { return stackView_; }
  const std::vector<std::shared_ptr<platform::ui::LayoutConstraint>>& layoutConstraints() const {
    return constraints_;
  }

  // Replaces the chips and selects the first without telling the delegate;
  // an empty list only removes them.
  void setSynonyms(std::vector<Synonym> synonyms);
  // Marks the chip equal to `synonym` in every field as selected.
  void select(const std::optional<Synonym>& synonym, bool notify);
  // A chip's tap: selects it, tells the delegate and brings it into view.
  void handleSynonymViewTap(platform::ui::GestureRecognizer& sender);
  void layoutSubviews() override;

 private:
  void setUp();

  std::vector<Synonym> synonyms_;
  std::optional<Synonym> selectedSynonym_;
  std::shared_ptr<platform::ui::View> containerView_;
  std::shared_ptr<platform::ui::ScrollView> scrollView_;
  std::shared_ptr<platform::ui::StackView> stackView_;
  std::vector<std::shared_ptr<platform::ui::LayoutConstraint>> constraints_;
};

}  // namespace stilora
