#pragma once
// Stand-ins for the key-layout controller and the toolbar, recording what
// the keyboard controller asks of them, for the controller's tests.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "StiloraKeyboard/Controller/KeyLayoutSeam.h"
#include "StiloraKeyboard/Controller/ToolbarSeam.h"
#include "platform/ui/Control.h"
#include "platform/ui/ViewController.h"

namespace stilora::testing {

class FakeKeys : public platform::ui::ViewController, public KeyLayoutControlling {
 public:
  std::string className() const override { return "FakeKeys"; }
  std::shared_ptr<platform::ui::ViewController> viewController() override {
    return sharedController();
  }
  Layout keyLayout() const override { return keyLayout_; }
  void setKeyLayout(Layout layout) override {
    keyLayout_ = std::move(layout);
    ++layoutStores;
  }
  Layout numbersLayout() const override { return numbersLayout_; }
  void setNumbersLayout(Layout layout) override { numbersLayout_ = std::move(layout); }
  Layout symbolsLayout() const override { return symbolsLayout_; }
  void setSymbolsLayout(Layout layout) override { symbolsLayout_ = std::move(layout); }
  keyboardkit::ShiftCondition shiftCondition() const override { return shift; }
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
  void setReturnKeyTypeEnabled(std::optional<bool> enabled) override {
    returnKeyTypeEnabled = enabled;
  }
  void setTapAreaAdjustments(std::map<std::string, double> adjustments) override {
    tapAreaAdjustments = std::move(adjustments);
  }
  void relayoutView(bool configureKeys) override { relayouts.push_back(configureKeys); }
  void updateLastSpaceTap() override { ++spaceTaps; }
  platform::ui::Control& fakeSwitchButton() override { return *switchButton; }

  keyboardkit::ShiftCondition shift = keyboardkit::ShiftCondition::regular;
  int shiftStores = 0;
  int layoutStores = 0;
  std::optional<bool> enableCapsLock, fullStopShortcut, characterPreview, hapticFeedback;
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

class FakeToolbar : public platform::ui::ViewController, public KeyboardToolbar {
 public:
  std::string className() const override { return "FakeToolbar"; }
  void setHasFullAccess(bool value) override { hasFullAccessStores.push_back(value); }
  bool toolbarExpanded() const override { return expanded; }
  void setToolbarExpanded(bool value) override { expanded = value; }
  bool hasMainButton() const override { return true; }
  TopBadgeState topBadgeState() const override { return topBadge; }
  void setTopBadgeState(TopBadgeState state) override { topBadge = state; }
  void updateTopBadge() override { ++topBadgeRedraws; }
  void setBottomBadgeState(BottomBadgeState state) override { bottomBadge = state; }
  void updateBottomBadge() override { ++bottomBadgeRedraws; }
  void startLoadingAnimation() override { loading.push_back("start"); }
  void stopLoadingAnimation(bool succeeded) override {
    loading.push_back(succeeded ? "stop(true)" : "stop(false)");
  }
  bool hasPredictionsBar() const override { return true; }
  void setPredictionsDebugMode(bool on) override { predictionsDebugMode = on; }
  double defaultContentUpdateDelay() const override { return 0.3; }
  void scheduleContentUpdate(double delay) override { contentUpdates.push_back(delay); }
  void setPredictionsCorrection(std::optional<TextReplacement> c) override {
    correction = std::move(c);
    ++correctionStores;
  }
  void setSuggestedCorrectionForSelectedText(std::optional<TextReplacement> c) override {
    selectionCorrection = std::move(c);
  }
  void showPredictions(const std::vector<TextReplacement>& p, std::optional<double>) override {
    predictions = p;
    ++predictionShows;
  }
  void showEmojiPredictions(const std::vector<TextReplacement>&) override {}
  void setLastAppliedTextReplacement(std::optional<TextReplacement> r) override {
    lastApplied = std::move(r);
  }
  void clearHighlightPredictionIndex() override {}
  bool hasCorrectionsBar() const override { return true; }
  void reorderCorrections() override { ++reorders; }
  void showCorrections(const std::vector<TextReplacement>& e, const std::vector<TextReplacement>& w,
                       bool) override {
    errors = e;
    warnings = w;
  }
  bool hasTranslateController() const override { return true; }
  bool isTranslationInputEnabled() const override { return translating; }
  bool hasTranslateTextField() const override { return true; }
  void insertIntoTranslateField(const std::string& text) override { translateField += text; }
  void deleteBackwardInTranslateField() override {
    if (!translateField.empty()) translateField.pop_back();
  }
  bool translateFieldIsEmpty() const override { return translateField.empty(); }
  void moveTranslateCursor(int64_t offset) override { translateMoves.push_back(offset); }

  std::vector<bool> hasFullAccessStores;
  bool expanded = false;
  TopBadgeState topBadge;
  int topBadgeRedraws = 0;
  BottomBadgeState bottomBadge = BottomBadgeState::none;
  int bottomBadgeRedraws = 0;
  std::vector<std::string> loading;
  bool predictionsDebugMode = false;
  std::vector<double> contentUpdates;
  std::optional<TextReplacement> correction;
  int correctionStores = 0;
  std::optional<TextReplacement> selectionCorrection;
  std::vector<TextReplacement> predictions;
  int predictionShows = 0;
  std::optional<TextReplacement> lastApplied;
  int reorders = 0;
  std::vector<TextReplacement> errors, warnings;
  bool translating = false;
  std::string translateField;
  std::vector<int64_t> translateMoves;
};

}  // namespace stilora::testing
