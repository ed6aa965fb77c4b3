#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "StiloraKeyboard/HostText/ScanningTextProxyInterface.h"
#include "StiloraKeyboard/TextEngine/TextReplacement.h"
#include "StiloraKeyboard/Toolbar/MainButtonAnimations.h"
#include "StiloraKeyboard/Toolbar/PredictionToolbarButton.h"
#include "StiloraKeyboard/Views/HorizontalStackView.h"
#include "platform/dispatch/Timer.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ViewController.h"

namespace stilora {

class StiloraToolbarViewController;

// What the predictions bar asks of the keyboard controller.
class PredictionsStackViewControllerDelegate {
 public:
  virtual ~PredictionsStackViewControllerDelegate() = default;
  // The keyboard's scanning proxy; present while the keyboard runs.
  virtual std::shared_ptr<ScanningTextProxyInterface> scanningTextProxy() const = 0;
  // Puts back the text that `replacement`, the suggestion applied last,
  // replaced.
  virtual void revertPrediction(const TextReplacement& replacement) = 0;
  // Keeps the word as typed.
  virtual void keepPredictedWord() = 0;
  virtual void applyPrediction(const TextReplacement& replacement) = 0;
  virtual void recordEmojiUsage(const std::string& emoji) = 0;
};

// The row of word suggestions beside the main button: up to three
// predictions, up to three emoji, the word as typed, the undo of the last
// applied suggestion and a correction; or, while text is selected, one
// suggestion for the selection. Writes never redraw at once: each change
// (re)starts one short timer, so a burst of changes from a keystroke costs
// one redraw and a tap never acts on buttons about to change. A horizontal
// drag opens and closes the toolbar by hand.
class PredictionsStackViewController : public platform::ui::ViewController,
                                       public PredictionToolbarButtonDelegate,
                                       public EmojiToolbarButtonDelegate {
 public:
  static constexpr const char* storyboardName = "PredictionsStackViewController";
  static constexpr double kLastAppliedDelay = 0.2;
  static constexpr double kFullAccessInfoDelay = 10;
  static constexpr double kSeparatorWidth = 5;
  static constexpr double kSecondSeparatorFade = 0.3;

  PredictionsStackViewController();
  std::string className() const override { return "PredictionsStackViewController"; }

  std::weak_ptr<PredictionsStackViewControllerDelegate> delegate;
  std::weak_ptr<StiloraToolbarViewController> toolbarView;

  // Made with the bar from their nibs; they live as long as it.
  std::shared_ptr<PredictionToolbarButton> currentWordButton;
  std::shared_ptr<PredictionToolbarButton> lastAppliedWordButton;
  std::shared_ptr<PredictionToolbarButton> predictionsCorrection;
  std::shared_ptr<PredictionToolbarButton> selectedTextCorrection;
  std::shared_ptr<PredictionToolbarButton> predictButton1;
  std::shared_ptr<PredictionToolbarButton> predictButton2;
  std::shared_ptr<PredictionToolbarButton> predictButton3;
  std::shared_ptr<EmojiToolbarButton> emojiButton1;
  std::shared_ptr<EmojiToolbarButton> emojiButton2;
  std::shared_ptr<EmojiToolbarButton> emojiButton3;
  std::shared_ptr<ToolbarSeparatorView> separatorView1;
  std::shared_ptr<ToolbarSeparatorView> separatorView2;
  std::shared_ptr<ToolbarSeparatorView> separatorView3;
  std::shared_ptr<ToolbarSeparatorView> separatorView4;

  // Plain stores: their writers schedule the redraw themselves.
  bool currentWordButtonVisible = false;
  bool keyboardDebugMode = false;
  double defaultContentUpdateDelay = 0.02;

  std::weak_ptr<HorizontalStackView> stackView;
  std::shared_ptr<platform::ui::PanGestureRecognizer> panGesture;

  bool needsContentUpdate() const { return needsContentUpdate_; }
  const std::optional<std::vector<TextReplacement>>& predictions() const { return predictions_; }
  const std::optional<TextReplacement>& lastAppliedTextReplacement() const {
    return lastAppliedTextReplacement_;
  }
  const std::optional<TextReplacement>& correction() const { return correction_; }
  const std::optional<TextReplacement>& suggestedCorrectionForSelectedText() const {
    return suggestedCorrectionForSelectedText_;
  }
  const std::optional<std::vector<TextReplacement>>& emojiPredictions() const {
    return emojiPredictions_;
  }
  std::optional<int> highlightPredictionIndex() const { return highlightPredictionIndex_; }

  // Each write that changes something (by strings and range) schedules a
  // redraw; from another thread the write moves to the main queue.
  void setLastAppliedTextReplacement(std::optional<TextReplacement> replacement);
  void setCorrection(std::optional<TextReplacement> correction);
  void setSuggestedCorrectionForSelectedText(std::optional<TextReplacement> suggestion);
  void setEmojiPredictions(std::optional<std::vector<TextReplacement>> emoji);
  // Fresh predictions redraw after the default delay, or after `delay`
  // (the engine waits longer right after it applied a replacement).
  void setPredictions(std::optional<std::vector<TextReplacement>> predictions,
                      std::optional<double> delay = std::nullopt);
  // Highlights prediction button `index` (0…2) at once; none clears.
  void setHighlightPredictionIndex(std::optional<int> index);

  // (Re)starts the one redraw timer.
  void scheduleContentUpdate(double delay);
  void setSecondSeparatorHidden(bool hidden, bool animated);

  virtual void updateContent();
  virtual void layoutButtons();
  void updateSeparators(const platform::ui::View* pressedButton);
  bool firstPredictionRepeatsCorrection() const;
  void handlePanGesture(platform::ui::GestureRecognizer& gesture);
  // The fraction of the full expansion that a drag of `translationX` over a
  // bar `width` wide stands for: 0…1, and 0 for a bar without width.
  static float dragProgress(double translationX, double width);

  void predictionToolbarButtonTapped(PredictionToolbarButton& button) override;
  void predictionToolbarButtonHighlightChanged(PredictionToolbarButton* button) override;
  void emojiToolbarButtonTapped(EmojiToolbarButton& button) override;
  void emojiToolbarButtonHighlightChanged(EmojiToolbarButton* button) override;

  void loadView() override;
  void viewDidLoad() override;
  void viewWillTransition(
      platform::ui::Size size,
      const std::shared_ptr<platform::ui::TransitionCoordinator>& coordinator) override;

 private:
  void applyHighlight();
  std::array<std::shared_ptr<PredictionToolbarButton>, 3> predictButtons() const {
    return {predictButton1, predictButton2, predictButton3};
  }
  std::array<std::shared_ptr<EmojiToolbarButton>, 3> emojiButtons() const {
    return {emojiButton1, emojiButton2, emojiButton3};
  }
  std::array<std::shared_ptr<ToolbarSeparatorView>, 4> separators() const {
    return {separatorView1, separatorView2, separatorView3, separatorView4};
  }
  // Runs `write` now on the main thread, or later on the main queue.
  bool hopToMain(std::function<void(PredictionsStackViewController&)> write);

  bool needsContentUpdate_ = false;
  platform::dispatch::Timer updateTimer_;
  platform::dispatch::Timer fullAccessInfoTimer_;
  std::optional<std::vector<TextReplacement>> predictions_;
  std::optional<int> highlightPredictionIndex_;
  std::optional<TextReplacement> lastAppliedTextReplacement_;
  std::optional<TextReplacement> correction_;
  std::optional<TextReplacement> suggestedCorrectionForSelectedText_;
  std::optional<std::vector<TextReplacement>> emojiPredictions_;
};

// Registers the storyboard "PredictionsStackViewController" and the nibs of
// its buttons and separators.
void registerPredictionsStackStoryboard();

}  // namespace stilora
