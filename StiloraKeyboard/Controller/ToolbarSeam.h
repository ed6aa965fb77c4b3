#pragma once
// What the keyboard controller needs of the toolbar above the keys: the
// toolbar itself, its main button's badges and loading animation, the
// prediction bar and the correction bar with its translate field. The
// controller reaches them only through this interface; each part that the
// toolbar lacks answers "absent" and takes no calls.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "StiloraKeyboard/TextEngine/TextReplacement.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace stilora {

// A language the translate bar writes in: the keyboard language's key and
// the name of its key layout.
struct TranslationKeyboard {
  std::string key;
  std::string keyboardLayout;
  friend bool operator==(const TranslationKeyboard&, const TranslationKeyboard&) = default;
};

// The main button's top badge.
struct TopBadgeState {
  enum class Kind { mistakes, warnings, none, lockedToolbar, allClear };
  Kind kind = Kind::none;
  // For mistakes and warnings.
  int64_t count = 0;
  bool animated = false;
  friend bool operator==(const TopBadgeState&, const TopBadgeState&) = default;
};

// The main button's bottom badge.
enum class BottomBadgeState { none, connectionIssue, error };

class KeyboardToolbar {
 public:
  virtual ~KeyboardToolbar() = default;

  virtual void setHasFullAccess(bool hasFullAccess) = 0;
  virtual bool toolbarExpanded() const = 0;
  // Stores the state and lays the toolbar out for it.
  virtual void setToolbarExpanded(bool expanded) = 0;

  // The main button.
  virtual bool hasMainButton() const = 0;
  virtual TopBadgeState topBadgeState() const = 0;
  virtual void setTopBadgeState(TopBadgeState state) = 0;
  virtual void updateTopBadge() = 0;
  virtual void setBottomBadgeState(BottomBadgeState state) = 0;
  virtual void updateBottomBadge() = 0;
  virtual void startLoadingAnimation() = 0;
  virtual void stopLoadingAnimation(bool succeeded) = 0;

  // Hides (true) or shows again (false) the predictions and the main button,
  // so that a full panel has the strip to itself; lays the toolbar out.
  virtual void updateExpandedState(bool hideContent) { (void)hideContent; }
  // A panel was dismissed: the full-access button goes, the predictions
  // and the main button come back and no feature stays selected.
  virtual void restoreAfterPanel() {}

  // The prediction bar.
  virtual bool hasPredictionsBar() const = 0;
  virtual void setPredictionsDebugMode(bool on) = 0;
  virtual double defaultContentUpdateDelay() const = 0;
  // Re-arms the bar's update after `delay` seconds.
  virtual void scheduleContentUpdate(double delay) = 0;
  // The bar's live-check correction and its correction of the selection;
  // setting either schedules a redraw.
  virtual void setPredictionsCorrection(std::optional<TextReplacement> correction) = 0;
  virtual void setSuggestedCorrectionForSelectedText(std::optional<TextReplacement> correction) = 0;
  // Shows new predictions after `delay` seconds (the bar's own delay when
  // absent), and the emoji predictions.
  virtual void showPredictions(const std::vector<TextReplacement>& predictions,
                               std::optional<double> delay) = 0;
  virtual void showEmojiPredictions(const std::vector<TextReplacement>& predictions) = 0;
  virtual void setLastAppliedTextReplacement(std::optional<TextReplacement> replacement) = 0;
  virtual void clearHighlightPredictionIndex() = 0;
  // The first prediction marked as the one a space applies, with the
  // current-word button shown (true), or no mark and that button hidden.
  virtual void showSpacePredictionHighlight(bool highlighted) { (void)highlighted; }

  // The correction bar.
  virtual bool hasCorrectionsBar() const = 0;
  virtual void reorderCorrections() = 0;
  // The errors (sorted by the bar) and the warnings, then the bar's paging.
  virtual void showCorrections(const std::vector<TextReplacement>& errors,
                               const std::vector<TextReplacement>& warnings, bool animated) = 0;
  // Its translate bar, and the translate field the keys type into while
  // translation input is on.
  virtual bool hasTranslateController() const = 0;
  virtual bool isTranslationInputEnabled() const = 0;
  virtual bool hasTranslateTextField() const = 0;
  virtual void insertIntoTranslateField(const std::string& text) = 0;
  virtual void deleteBackwardInTranslateField() = 0;
  virtual bool translateFieldIsEmpty() const = 0;
  virtual void moveTranslateCursor(int64_t offset) = 0;

  // --- What the toolbar's actions drive; a toolbar without the part
  // ignores the call.
  // The chips of the corrections bar built again.
  virtual void reloadCorrectionButtons() {}
  // No feature tab selected.
  virtual void clearSelectedFeature() {}
  virtual void setTranslationInputEnabled(bool enabled) { (void)enabled; }
  // The language the translate bar writes in, when one is picked.
  virtual std::optional<TranslationKeyboard> selectedTranslationLanguage() const {
    return std::nullopt;
  }
  // Makes the translate bar the delegate of a language picker about to be
  // shown; anything else, or no translate bar, is left alone.
  virtual void adoptLanguagePicker(const std::shared_ptr<platform::ui::ViewController>& picker) {
    (void)picker;
  }
  // The settings button's view (null without one) and its icon.
  virtual std::shared_ptr<platform::ui::View> settingsButtonView() const { return nullptr; }
  virtual void setSettingsButtonIcon(const std::string& imageName) { (void)imageName; }
  // The four keyframes that close the translate bar, made inside the
  // caller's keyframe animation, and what follows them: the settings button
  // takes touches again and the controller leaves translation input.
  virtual void translateViewKeyframes() {}
  virtual void hideTranslateView(bool finished) { (void)finished; }
};

class KeyboardExtensionViewController;

// The toolbar behind a controller that an embed segue made; null when it
// is no toolbar. The keyboard controller receives the toolbar's taps and
// drags. Process-wide, replaceable.
using KeyboardToolbarLookup = std::function<std::shared_ptr<KeyboardToolbar>(
    const std::shared_ptr<platform::ui::ViewController>& destination,
    std::weak_ptr<KeyboardExtensionViewController> controller)>;
KeyboardToolbarLookup& keyboardToolbarLookup();

}  // namespace stilora
