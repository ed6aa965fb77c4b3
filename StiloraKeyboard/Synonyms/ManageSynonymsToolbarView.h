#pragma once

// A strip for the toolbar row: a title and, in front of it, a sideways row
// of synonym chips whose two ends fade out. A tap on a chip chooses it,
// brings it into view and tells the strip's delegate; the strip tells no one
// else and changes nothing outside itself.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SharedAppKit/SharedUI/GradientView.h"
#include "StiloraKeyboard/Synonyms/Synonym.h"
#include "platform/ui/Control.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/StackView.h"

namespace stilora {

// One chip of the strip: the synonym's text, purple behind it when chosen.
class SynonymToolbarView : public platform::ui::Control {
 public:
  static constexpr double kCornerRadius = 5;
  static constexpr double kLabelInset = 5;
  static constexpr double kLabelRaise = 4;

  static std::shared_ptr<SynonymToolbarView> make(const platform::ui::Rect& frame = {});
  explicit SynonymToolbarView(const platform::ui::Rect& frame = {});
  std::string className() const override { return "SynonymToolbarView"; }

  std::optional<Synonym> synonym;
  const std::shared_ptr<platform::ui::Label>& label() const { return label_; }
  const std::vector<std::shared_ptr<platform::ui::LayoutConstraint>>& layoutConstraints() const {
    return constraints_;
  }

  platform::ui::Size intrinsicContentSize() const override;
  void setSelected(bool selected) override;
  void setHighlighted(bool highlighted) override;

 private:
  void setUp();
  void updateLook();

  std::shared_ptr<platform::ui::Label> label_;
  std::vector<std::shared_ptr<platform::ui::LayoutConstraint>> constraints_;
};

class ManageSynonymsToolbarView;

class ManageSynonymsToolbarViewDelegate {
 public:
  virtual ~ManageSynonymsToolbarViewDelegate() = default;
  virtual void manageSynonymsToolbarView(ManageSynonymsToolbarView& view,
                                         const std::optional<Synonym>& didSelect) = 0;
};

class ManageSynonymsToolbarView : public platform::ui::View {
 public:
  static constexpr double kLabelHeight = 18;
  static constexpr double kLabelLeading = 24;
  static constexpr double kLabelTrailing = 10;
  static constexpr double kScrollTop = 12;
  static constexpr double kScrollBottom = 10;
  static constexpr double kScrollHeight = 34;
  static constexpr double kScrollLeftInset = 19;
  static constexpr double kStackTop = 2;
  static constexpr double kStackBottom = 6;
  static constexpr double kStackSpacing = 2;
  // The width of each fading end of the mask.
  static constexpr double kFadeWidth = 24;

  static std::shared_ptr<ManageSynonymsToolbarView> make(const platform::ui::Rect& frame = {});
  explicit ManageSynonymsToolbarView(const platform::ui::Rect& frame = {});
  std::string className() const override { return "ManageSynonymsToolbarView"; }

  std::optional<Word> word;
  const std::optional<Synonym>& selectedSynonym() const { return selectedSynonym_; }
  std::weak_ptr<ManageSynonymsToolbarViewDelegate> delegate;

  const std::shared_ptr<platform::ui::View>& containerView() const { return containerView_; }
  const std::shared_ptr<platform::ui::View>& scrollViewMask() const { return scrollViewMask_; }
  const std::shared_ptr<sharedappkit::GradientView>& gradientLeft() const { return gradientLeft_; }
  const std::shared_ptr<sharedappkit::GradientView>& gradientRight() const {
    return gradientRight_;
  }
  const std::shared_ptr<platform::ui::View>& gradientMiddle() const { return gradientMiddle_; }
  const std::shared_ptr<platform::ui::Label>& label() const { return label_; }
  const std::shared_ptr<platform::ui::ScrollView>& scrollView() const { return scrollView_; }
  const std::shared_ptr<platform::ui::StackView>& stackView() const { return stackView_; }
  // Every constraint of the set-up; the stack's five (the last) hold for
  // the scrolled content and are applied by layoutSubviews, not the solver.
  const std::vector<std::shared_ptr<platform::ui::LayoutConstraint>>& layoutConstraints() const {
    return constraints_;
  }

  // Appends a chip for `synonym` whose tap runs handleSynonymViewTap().
  std::shared_ptr<SynonymToolbarView> addChip(const Synonym& synonym);
  // Makes `synonym` the selection, marks the chip equal to it in every
  // field, and with `notify` tells the delegate, even when it was already
  // the selection.
  void select(const std::optional<Synonym>& synonym, bool notify);
  // A chip's tap: selects it, tells the delegate and brings it into view.
  void handleSynonymViewTap(platform::ui::GestureRecognizer& sender);

  void layoutSubviews() override;

 private:
  void setUp();

  std::optional<Synonym> selectedSynonym_;
  std::shared_ptr<platform::ui::View> containerView_;
  std::shared_ptr<platform::ui::View> scrollViewMask_;
  std::shared_ptr<sharedappkit::GradientView> gradientRight_;
  std::shared_ptr<sharedappkit::GradientView> gradientLeft_;
  std::shared_ptr<platform::ui::View> gradientMiddle_;
  std::shared_ptr<platform::ui::Label> label_;
  std::shared_ptr<platform::ui::ScrollView> scrollView_;
  std::shared_ptr<platform::ui::StackView> stackView_;
  std::vector<std::shared_ptr<platform::ui::LayoutConstraint>> constraints_;
  std::shared_ptr<platform::ui::LayoutConstraint> stackTop_;
  std::shared_ptr<platform::ui::LayoutConstraint> stackLeading_;
  std::shared_ptr<platform::ui::LayoutConstraint> stackTrailing_;
  std::shared_ptr<platform::ui::LayoutConstraint> stackBottom_;
  std::shared_ptr<platform::ui::LayoutConstraint> stackHeight_;
};

}  // namespace stilora
