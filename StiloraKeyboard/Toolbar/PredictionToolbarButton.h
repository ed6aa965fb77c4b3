#pragma once

#include <memory>
#include <optional>
#include <string>

#include "SharedAppKit/SharedUI/GradientView.h"
#include "StiloraKeyboard/Assets/Assets.h"
#include "StiloraKeyboard/TextEngine/TextReplacement.h"
#include "StiloraKeyboard/Toolbar/EdgeFades.h"
#include "StiloraKeyboard/Toolbar/SimultaneousGestures.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

namespace stilora {

class PredictionToolbarButton;
class EmojiToolbarButton;

class PredictionToolbarButtonDelegate {
 public:
  virtual ~PredictionToolbarButtonDelegate() = default;
  virtual void predictionToolbarButtonTapped(PredictionToolbarButton& button) = 0;
  // The button when it became highlighted, null when the highlight ended.
  virtual void predictionToolbarButtonHighlightChanged(PredictionToolbarButton* button) = 0;
};

class EmojiToolbarButtonDelegate {
 public:
  virtual ~EmojiToolbarButtonDelegate() = default;
  virtual void emojiToolbarButtonTapped(EmojiToolbarButton& button) = 0;
  virtual void emojiToolbarButtonHighlightChanged(EmojiToolbarButton* button) = 0;
};

// The text of the undo button after `previous` became `replacement`: the
// old text from its first changed word or separator on, or the whole old
// text when nothing changed.
std::string undoText(const std::string& previous, const std::string& replacement);

// One word suggestion, a server correction with the replaced text struck
// through above it, or the undo of an applied suggestion. A title wider than
// the button scrolls, and fades out at the edges beyond which it continues.
class PredictionToolbarButton : public platform::ui::View,
                                public platform::ui::GestureRecognizerDelegate,
                                public platform::ui::ScrollViewDelegate {
 public:
  static constexpr const char* xibName = "PredictionToolbarButton";
  using GradientState = EdgeFadeState;

  PredictionToolbarButton();
  std::string className() const override { return "PredictionToolbarButton"; }

  std::weak_ptr<PredictionToolbarButtonDelegate> delegate;
  GradientState gradientState = GradientState::none;

  std::weak_ptr<platform::ui::View> highlightView;
  std::weak_ptr<platform::ui::Label> previousStringLabel;
  std::weak_ptr<platform::ui::Label> titleLabel;
  std::weak_ptr<platform::ui::ScrollView> scrollView;
  std::weak_ptr<platform::ui::View> undoIcon;
  std::weak_ptr<platform::ui::LayoutConstraint> undoWidthConstraint;
  std::weak_ptr<platform::ui::LayoutConstraint> undoTrailingConstraint;
  std::weak_ptr<platform::ui::View> contentView;
  std::weak_ptr<platform::ui::View> scrollViewContainer;
  std::weak_ptr<platform::ui::Label> debugLabel;
  std::shared_ptr<platform::ui::View> scrollViewMask;
  std::shared_ptr<sharedappkit::GradientView> gradientRight;
  std::shared_ptr<sharedappkit::GradientView> gradientLeft;
  std::shared_ptr<platform::ui::View> gradientMiddle;
  std::weak_ptr<platform::ui::PanGestureRecognizer> panGestureRecognizer;
  std::shared_ptr<platform::ui::GestureRecognizer> highlightGesture;
  bool debugMode = false;
  // The nib's constraint records the outlets above point to; the button's
  // layout reads their constants.
  std::vector<std::shared_ptr<platform::ui::LayoutConstraint>> nibConstraints;
  // A highlight forced by the predictions bar; absent lets it follow the
  // finger.
  std::optional<bool> highlighted;

  void awakeFromNib() override;
  void layoutSubviews() override;

  virtual void setPrediction(const std::optional<TextReplacement>& replacement);
  virtual void setUndo(const std::optional<TextReplacement>& replacement);
  virtual void setQuotedTitle(const std::optional<std::string>& title);
  virtual void updateHighlight(std::optional<bool> highlight);
  virtual void panGesture(platform::ui::GestureRecognizer& recognizer);
  virtual void highlightGestureChanged(platform::ui::GestureRecognizer& recognizer);
  virtual void setupScrollViewMask();
  virtual void updateGradients();
  virtual void applyGradientState(GradientState state);

  bool shouldRecognizeSimultaneously(platform::ui::GestureRecognizer&,
                                     platform::ui::GestureRecognizer& other) override;
  void scrollViewDidScroll(platform::ui::ScrollView&) override { updateGradients(); }

 private:
  void tellHighlight(bool on);
  void hideUndo();
};

// One emoji suggestion.
class EmojiToolbarButton : public platform::ui::View,
                           public SimultaneousGestures,
                           public platform::ui::ScrollViewDelegate {
 public:
  static constexpr const char* xibName = "EmojiToolbarButton";
  using GradientState = PredictionToolbarButton::GradientState;

  std::string className() const override { return "EmojiToolbarButton"; }

  std::weak_ptr<EmojiToolbarButtonDelegate> delegate;
  GradientState gradientState = GradientState::none;
  std::weak_ptr<platform::ui::View> highlightView;
  std::weak_ptr<platform::ui::Label> titleLabel;
  std::weak_ptr<platform::ui::View> contentView;
  std::weak_ptr<platform::ui::View> scrollViewContainer;
  std::weak_ptr<platform::ui::Label> debugLabel;
  std::shared_ptr<platform::ui::TapGestureRecognizer> tapGesture;
  std::shared_ptr<platform::ui::GestureRecognizer> highlightGesture;
  bool debugMode = false;
  std::optional<bool> highlighted;

  void awakeFromNib() override;

  virtual void setEmojiPrediction(const std::optional<TextReplacement>& replacement);
  virtual void updateHighlight(std::optional<bool> highlight);
  void highlightGestureChanged(platform::ui::GestureRecognizer& recognizer);
  void didTapButton(platform::ui::GestureRecognizer& recognizer);

 private:
  void tellHighlight(bool on);
};

// Registers the nibs "PredictionToolbarButton" and "EmojiToolbarButton".
void registerToolbarButtonNibs();

}  // namespace stilora
