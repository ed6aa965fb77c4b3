/*
 * Lets a test script what the keyboard controller sees and read back what it did. Setters keep the
 * latest value, append to a list or raise a counter, and many getters return the same fields, so a
 * test can write a field to prepare an answer. Most work is recorded without being carried out: no
 * layout is computed and no delayed update runs. The container part also reports presenting and
 * dismissing back through a weak events pointer, and its scope object swaps in the lookup and
 * storyboard that bring the fake container into use.
 */
#pragma once
// Stand-ins for the key-layout controller and the toolbar, recording what
// the keyboard controller asks of them, for the controller's tests.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "StiloraKeyboard/Controller/KeyLayoutSeam.h"
#include "StiloraKeyboard/Controller/KeyboardExtensionViewController.h"
#include "StiloraKeyboard/Controller/ToolbarSeam.h"
#include "platform/ui/Control.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace stilora::testing {

// The view controller and the key-layout interface are one object, so a test holding it sees both
// sides. Fields without an underscore are open to tests, while the three layouts go through their
// accessors.
class FakeKeys : public platform::ui::ViewController, public KeyLayoutControlling {
 public:
  std::string className() const override { return "FakeKeys"; }
  std::shared_ptr<platform::ui::ViewController> viewController() override {
    return sharedController();
  }
  Layout keyLayout() const override { return keyLayout_; }
  // `layoutStores` counts calls, not changes: storing an equal layout twice adds two. The numbers
  // and symbols layouts have no such counter.
  void setKeyLayout(Layout layout) override {
    keyLayout_ = std::move(layout);
    ++layoutStores;
  }
  Layout numbersLayout() const override { return numbersLayout_; }
  void setNumbersLayout(Layout layout) override { numbersLayout_ = std::move(layout); }
  Layout symbolsLayout() const override { return symbolsLayout_; }
  void setSymbolsLayout(Layout layout) override { symbolsLayout_ = std::move(layout); }
  keyboardkit::ShiftCondition shiftCondition() const override { return shift; }
  // Goes through the counter, whereas a test that assigns `shift` directly changes what the
  // controller reads and leaves `shiftStores` alone.
  void setShiftCondition(keyboardkit::ShiftCondition condition) override {
    shift = condition;
    ++shiftStores;
  }
  void setEnableCapsLock(bool on) override { enableCapsLock = on; }
  void setFullStopShortcut(bool on) override { fullStopShortcut = on; }
  void setCharacterPreview(bool on) override { characterPreview = on; }
  void setHapticFeedback(bool on) override { hapticFeedback = on; }
  void setDisplayTouches(bool on) override { displayTouches = on; }
  void setVisualizeKeyAdjustments(bool on) override { visualizeKeyAdjustments = on; }
  // An absent value is stored like any other and replaces an earlier true or false, so afterwards
  // it looks the same as no call at all.
  void setReturnKeyTypeEnabled(std::optional<bool> enabled) override {
    returnKeyTypeEnabled = enabled;
  }
  void setTapAreaAdjustments(std::map<std::string, double> adjustments) override {
    tapAreaAdjustments = std::move(adjustments);
  }
  // Keeps the flag of each request in call order: true followed by false leaves {true, false}, and
  // the size is the number of requests.
  void relayoutView(bool configureKeys) override { relayouts.push_back(configureKeys); }
  void updateLastSpaceTap() override { ++spaceTaps; }
  // Hands out a reference to the object behind `switchButton`, so that pointer must stay non-null
  // and the button must live as long as the reference is used.
  platform::ui::Control& fakeSwitchButton() override { return *switchButton; }

  keyboardkit::ShiftCondition shift = keyboardkit::ShiftCondition::regular;
  int shiftStores = 0;
  int layoutStores = 0;
  // Empty until first set, which lets a test tell a setting that was never passed on from one
  // passed on as false.
  std::optional<bool> enableCapsLock, fullStopShortcut, characterPreview, hapticFeedback;
  // This and the next flag start as false, so a call with false leaves no trace; only a true shows
  // that the setter ran.
  bool displayTouches = false;
  bool visualizeKeyAdjustments = false;
  std::optional<bool> returnKeyTypeEnabled;
  std::map<std::string, double> tapAreaAdjustments;
  std::vector<bool> relayouts;
  int spaceTaps = 0;
  std::shared_ptr<platform::ui::Control> switchButton = std::make_shared<platform::ui::Control>();

 private:
  Layout keyLayout_, numbersLayout_, symbolsLayout_;
};

// The queries for optional parts (main button, predictions bar, corrections bar, translate
// controller and text field) answer true, so a caller that asks first finds them present. State
// that a test scripts, such as `expanded`, `translating` or `translationLanguage`, sits in the
// same public fields the getters read.
class FakeToolbar : public platform::ui::ViewController, public KeyboardToolbar {
 public:
  std::string className() const override { return "FakeToolbar"; }
  // Appends instead of overwriting, so repeated and changing values can be checked in order.
  void setHasFullAccess(bool value) override { hasFullAccessStores.push_back(value); }
  bool toolbarExpanded() const override { return expanded; }
  void setToolbarExpanded(bool value) override { expanded = value; }
  bool hasMainButton() const override { return true; }
  TopBadgeState topBadgeState() const override { return topBadge; }
  void setTopBadgeState(TopBadgeState state) override { topBadge = state; }
  void updateTopBadge() override { ++topBadgeRedraws; }
  void setBottomBadgeState(BottomBadgeState state) override { bottomBadge = state; }
  void updateBottomBadge() override { ++bottomBadgeRedraws; }
  // Start and stop share one list, so their order can be checked: a start followed by a failed
  // stop reads {"start", "stop(false)"}.
  void startLoadingAnimation() override { loading.push_back("start"); }
  void stopLoadingAnimation(bool succeeded) override {
    loading.push_back(succeeded ? "stop(true)" : "stop(false)");
  }
  void updateExpandedState(bool hideContent) override {
    chrome.push_back(hideContent ? "hide" : "show");
  }
  // Recorded apart from "show", so a test can tell the restoring call from an ordinary update of
  // the expanded state.
  void restoreAfterPanel() override { chrome.push_back("restore"); }
  bool hasPredictionsBar() const override { return true; }
  void setPredictionsDebugMode(bool on) override { predictionsDebugMode = on; }
  double defaultContentUpdateDelay() const override { return 0.3; }
  // Only the requested delay is kept; nothing is scheduled, so no content update follows however
  // long the test runs. A request that passes on the default appears as 0.3.
  void scheduleContentUpdate(double delay) override { contentUpdates.push_back(delay); }
  // Clearing with an absent value counts as a store too, so `correctionStores` can grow while
  // `correction` stays empty.
  void setPredictionsCorrection(std::optional<TextReplacement> c) override {
    correction = std::move(c);
    ++correctionStores;
  }
  void setSuggestedCorrectionForSelectedText(std::optional<TextReplacement> c) override {
    selectionCorrection = std::move(c);
  }
  // `predictions` holds only the latest list, while `predictionDelays` gains one entry per call,
  // absent delays included. Two calls, with 0.1 and then no delay, leave two delays, a count of 2
  // and the second list.
  void showPredictions(const std::vector<TextReplacement>& p,
                       std::optional<double> delay) override {
    predictions = p;
    predictionDelays.push_back(delay);
    ++predictionShows;
  }
  // Kept apart from the word predictions: neither `predictionShows` nor the delays change here.
  void showEmojiPredictions(const std::vector<TextReplacement>& p) override { emoji = p; }
  void setLastAppliedTextReplacement(std::optional<TextReplacement> r) override {
    lastApplied = std::move(r);
  }
  // Leaves no record, so a test cannot tell from this object whether the call was made.
  void clearHighlightPredictionIndex() override {}
  void showSpacePredictionHighlight(bool on) override { spaceHighlights.push_back(on); }
  bool hasCorrectionsBar() const override { return true; }
  void reorderCorrections() override { ++reorders; }
  // Both lists are replaced together, so an empty argument clears what was shown before. The last
  // argument is not recorded.
  void showCorrections(const std::vector<TextReplacement>& e, const std::vector<TextReplacement>& w,
                       bool) override {
    errors = e;
    warnings = w;
  }
  bool hasTranslateController() const override { return true; }
  bool isTranslationInputEnabled() const override { return translating; }
  bool hasTranslateTextField() const override { return true; }
  // Adds at the end whatever cursor moves were asked for, since those are only listed in
  // `translateMoves`.
  void insertIntoTranslateField(const std::string& text) override { translateField += text; }
  void deleteBackwardInTranslateField() override {
    // The check is needed because `pop_back` on an empty string is undefined behaviour; deleting
    // in an empty field changes nothing.
    if (!translateField.empty()) translateField.pop_back();
  }
  bool translateFieldIsEmpty() const override { return translateField.empty(); }
  void moveTranslateCursor(int64_t offset) override { translateMoves.push_back(offset); }
  void reloadCorrectionButtons() override { ++correctionButtonReloads; }
  void clearSelectedFeature() override { ++featureClears; }
  void setTranslationInputEnabled(bool enabled) override { translating = enabled; }
  // The fake has no setter for this, so the test assigns `translationLanguage` itself; until then
  // no language is selected.
  std::optional<TranslationKeyboard> selectedTranslationLanguage() const override {
    return translationLanguage;
  }
  std::shared_ptr<platform::ui::View> settingsButtonView() const override { return settings; }
  void setSettingsButtonIcon(const std::string& name) override { settingsIcon = name; }
  // The bar's four closing steps, as the bar makes them.
  void translateViewKeyframes() override {
    // The steps start 0.2 apart and last 0.2, so one begins as the one before ends and the last is
    // over at 0.8. Their closures use this toolbar, which must still exist when they run.
    for (double start : {0.0, 0.2, 0.4, 0.6})
      platform::ui::View::addKeyframe(start, 0.2, [this] { settings->setAlpha(1); });
  }
  void hideTranslateView(bool finished) override {
    // The button takes touches again even when the animation was cut short; the callback below
    // runs only for a finished one, and only if a test has set it.
    settings->setUserInteractionEnabled(true);
    if (finished && onTranslateViewHidden) onTranslateViewHidden();
  }

  std::vector<bool> hasFullAccessStores;
  bool expanded = false;
  TopBadgeState topBadge;
  int topBadgeRedraws = 0;
  BottomBadgeState bottomBadge = BottomBadgeState::none;
  int bottomBadgeRedraws = 0;
  std::vector<std::string> loading;
  // The predictions and main button hidden for a panel, and put back.
  std::vector<std::string> chrome;
  bool predictionsDebugMode = false;
  std::vector<double> contentUpdates;
  std::optional<TextReplacement> correction;
  int correctionStores = 0;
  std::optional<TextReplacement> selectionCorrection;
  std::vector<TextReplacement> predictions;
  int predictionShows = 0;
  std::vector<std::optional<double>> predictionDelays;
  std::vector<TextReplacement> emoji;
  std::vector<bool> spaceHighlights;
  std::optional<TextReplacement> lastApplied;
  int reorders = 0;
  std::vector<TextReplacement> errors, warnings;
  bool translating = false;
  std::string translateField;
  std::vector<int64_t> translateMoves;
  int correctionButtonReloads = 0;
  int featureClears = 0;
  std::optional<TranslationKeyboard> translationLanguage;
  // Created with the toolbar, because the closing steps use it without a null check.
  std::shared_ptr<platform::ui::View> settings = std::make_shared<platform::ui::View>();
  std::string settingsIcon;
  // What the real bar's end of the closing animation calls: the keyboard
  // controller's end of translation input.
  std::function<void()> onTranslateViewHidden;
};

// A panel standing in for one of the storyboards the controller loads.
class FakePanel : public platform::ui::ViewController, public DetailContainerEmbeddable {
 public:
  // The given name becomes the class name, which is what the container's `shown` list and the
  // scope's `showing()` report.
  FakePanel(std::string name, DetailContainerStyle style) : name_(std::move(name)), style_(style) {}
  std::string className() const override { return name_; }
  DetailContainerStyle containerStyle() const override { return style_; }
  double desiredContainerAlpha() const override { return 0.5; }

 private:
  std::string name_;
  DetailContainerStyle style_;
};

// A detail container that embeds at once and tells its events as the real
// one does.
class FakeDetailContainer : public platform::ui::ViewController, public DetailContainer {
 public:
  std::string className() const override { return "FakeDetailContainer"; }
  void embed(const std::shared_ptr<platform::ui::ViewController>& panel,
             DetailContainerStyle style) override {
    // Told before `embedded` changes, so a listener that asks for the embedded controller during
    // this call still gets the earlier panel, or null. If the listener is gone, embedding goes on
    // without the event.
    if (auto e = events.lock()) e->detailContainerWillPresent(*panel);
    // Replacing a panel directly sends no dismissal event and does not raise `dismissals`.
    embedded = panel;
    // `shown` and `styles` grow together, so equal indexes describe the same presentation. Neither
    // shrinks on dismissal.
    shown.push_back(panel->className());
    styles.push_back(style);
  }
  void dismissEmbeddedViewController() override {
    // Cleared before the event, so the listener already finds no embedded controller. The count
    // and the event come even when nothing was embedded.
    embedded.reset();
    ++dismissals;
    if (auto e = events.lock()) e->detailContainerDidDismiss();
  }
  std::shared_ptr<platform::ui::ViewController> embeddedViewController() const override {
    return embedded;
  }

  // Weak, so the container does not keep its listener alive; it is locked at the time of each
  // event.
  std::weak_ptr<DetailContainerEvents> events;
  std::shared_ptr<platform::ui::ViewController> embedded;
  std::vector<std::string> shown;
  std::vector<DetailContainerStyle> styles;
  int dismissals = 0;
};

// Installs the recording detail container for the controllers shown while
// it lives.
class FakeDetailContainerScope {
 public:
  // The current lookup is saved before the body overwrites it, so the destructor can put it back.
  FakeDetailContainerScope() : previous_(detailContainerLookup()) {
    detailContainerLookup() = [](const std::shared_ptr<platform::ui::ViewController>& destination,
                                 std::weak_ptr<DetailContainerEvents> events) {
      // A destination of another type makes the cast null, and the lookup then returns a null
      // container. For the fake, this is also where it gets its listener.
      auto fake = std::dynamic_pointer_cast<FakeDetailContainer>(destination);
      if (fake) fake->events = std::move(events);
      return std::shared_ptr<DetailContainer>(fake);
    };
    platform::ui::Storyboard::registerStoryboard(
        KeyboardExtensionViewController::detailContainerStoryboardName,
        [this](const std::string&) -> std::shared_ptr<platform::ui::ViewController> {
          // Each load makes a new container and points `container` at it, so counts and lists
          // start afresh and the scope shows only the newest one.
          container = std::make_shared<FakeDetailContainer>();
          return container;
        });
  }
  // Nested scopes must end in reverse order, or an outer lookup would be restored too early.
  ~FakeDetailContainerScope() { detailContainerLookup() = previous_; }
  FakeDetailContainerScope(const FakeDetailContainerScope&) = delete;
  FakeDetailContainerScope& operator=(const FakeDetailContainerScope&) = delete;

  // An empty string covers both cases: no container loaded yet, and a container with nothing
  // embedded.
  std::string showing() const {
    return container && container->embedded ? container->embedded->className() : "";
  }

  std::shared_ptr<FakeDetailContainer> container;

 private:
  DetailContainerLookup previous_;
};

}  // namespace stilora::testing
