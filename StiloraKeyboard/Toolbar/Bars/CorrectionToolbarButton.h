#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "SharedAppKit/SharedUI/GradientView.h"
#include "StiloraKeyboard/TextEngine/TextReplacement.h"
#include "StiloraKeyboard/Toolbar/EdgeFades.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Color.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

namespace stilora {

class CorrectionToolbarButton;

// The kind of a correction chip. (The type's name is the one the chip's
// callers have always used.)
enum class CorrectionToolarButtonType { error, warning, loadingDummy };

// Told when a chip's apply, discard or add-to-dictionary button is used.
class CorrectionToolbarButtonDelegate {
 public:
  virtual ~CorrectionToolbarButtonDelegate() = default;
  // After the pill has slid away.
  virtual void didApplyCorrection(const TextReplacement& replacement) = 0;
  virtual void didDiscardCorrection(const TextReplacement& replacement) = 0;
  // At once; the keyboard controller adds the word and shows the
  // confirmation.
  virtual void didAddCorrectionToDictionary(const TextReplacement& replacement,
                                            CorrectionToolbarButton& button) = 0;
};

// One correction of the server check: a pill of two lines (the text as it
// is above, as it would be below, with a word of context where the kind of
// correction needs it) beside round apply, discard and add buttons. Long
// lines scroll sideways and fade at the edges beyond which they continue.
// Errors are red, warnings green without the add button; a grey shimmering
// placeholder stands in while the check runs. Loaded from the nib
// "CorrectionToolbarButton".
class CorrectionToolbarButton : public platform::ui::View, public platform::ui::ScrollViewDelegate {
 public:
  static constexpr const char* xibName = "CorrectionToolbarButton";
  using GradientState = EdgeFadeState;
  // A chip at most this wide uses the compact spacing.
  static constexpr double kCompactWidth = 264;
  static constexpr double kActionDuration = 0.2;
  static constexpr double kConfigureFade = 0.25;

  CorrectionToolbarButton();
  std::string className() const override { return "CorrectionToolbarButton"; }

  std::weak_ptr<CorrectionToolbarButtonDelegate> delegate;
  std::weak_ptr<platform::ui::View> buttonContainer;
  std::weak_ptr<platform::ui::View> applyButton;
  std::weak_ptr<platform::ui::View> addButtonContainer;
  std::weak_ptr<platform::ui::View> discardButton;
  std::weak_ptr<platform::ui::View> addButton;
  std::weak_ptr<platform::ui::Label> addedLabel;
  // The confirmation shown after the word was added to the dictionary.
  std::weak_ptr<platform::ui::View> addedConfirmationContainer;
  std::weak_ptr<platform::ui::LayoutConstraint> applyButtonSizeConstraint;
  std::weak_ptr<platform::ui::LayoutConstraint> applyButtonLeadingConstraint;
  std::weak_ptr<platform::ui::LayoutConstraint> applyButtonTrailingConstraint;
  std::weak_ptr<platform::ui::LayoutConstraint> discardButtonLeadingConstraint;
  std::weak_ptr<platform::ui::LayoutConstraint> discardButtonTrailingConstraint;
  std::weak_ptr<platform::ui::LayoutConstraint> addButtonLeadingConstraint;
  std::weak_ptr<platform::ui::LayoutConstraint> addButtonTrailingConstraint;
  // The pill; it slides away when the chip is acted on.
  std::weak_ptr<platform::ui::View> autocorrectButton;
  std::weak_ptr<platform::ui::View> scrollViewContainer;
  std::weak_ptr<platform::ui::Label> upperLabel;
  std::weak_ptr<platform::ui::Label> lowerLabel;
  std::weak_ptr<platform::ui::ScrollView> scrollView;
  std::weak_ptr<platform::ui::View> upperGradientView;
  std::weak_ptr<platform::ui::View> lowerGradientView;

  CorrectionToolarButtonType correctionToolbarButtonType = CorrectionToolarButtonType::error;
  GradientState gradientState = GradientState::none;
  std::shared_ptr<platform::ui::View> scrollViewMask;
  std::shared_ptr<sharedappkit::GradientView> gradientRight;
  std::shared_ptr<sharedappkit::GradientView> gradientLeft;
  std::shared_ptr<platform::ui::View> gradientMiddle;
  platform::ui::Color correctionColor;
  // The nib's constraint records behind the outlets above; layout reads
  // their constants.
  std::vector<std::shared_ptr<platform::ui::LayoutConstraint>> nibConstraints;

  const std::optional<TextReplacement>& textReplacement() const { return textReplacement_; }
  // Resets the chip (the pill back in place, no confirmation) and shows
  // `replacement`.
  virtual void configure(const std::optional<TextReplacement>& replacement);
  // Adds the look of the chip's type; an error changes nothing.
  virtual void applyButtonType();
  // After `delay` seconds slides the pill out to the left, taking
  // `delay − fadeInDuration` seconds, then calls `completion`.
  void slideOutAfterAdding(double delay, double fadeInDuration, std::function<void()> completion);

  void didTapApplyButton();
  void didTapDiscardButton();
  void didTapAddButton();

  void awakeFromNib() override;
  void layoutSubviews() override;
  void scrollViewDidScroll(platform::ui::ScrollView&) override { updateGradientMask(false); }
  void updateGradientMask(bool animated);

  // The two lines of `replacement` in the colours of its kind of edit.
  struct Lines {
    platform::ui::AttributedString upper;
    platform::ui::AttributedString lower;
  };
  static Lines lines(const TextReplacement& replacement,
                     const platform::ui::Color& correctionColor);

 private:
  void startShimmer();
  void slidePill(double dy, std::function<void()> then);

  std::optional<TextReplacement> textReplacement_;
  std::shared_ptr<platform::ui::GradientLayer> upperShimmer_;
  std::shared_ptr<platform::ui::GradientLayer> lowerShimmer_;
};

// Registers the nib "CorrectionToolbarButton".
void registerCorrectionToolbarButtonNib();

}  // namespace stilora
