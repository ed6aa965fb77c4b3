/*
 * Test doubles that note what the toolbar asks for and answer from preset fields, so a test can
 * compare the outcome with expected values. The delegate turns action calls into strings in a
 * single list, which keeps their relative order across different operations. Its proxy counts
 * scans, stores appended batches and returns whatever cursor and word the test assigned. Two
 * helpers build server corrections to feed in.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "StiloraKeyboard/HostText/ScanningTextProxyInterface.h"
#include "StiloraKeyboard/Toolbar/Bars/StiloraToolbarViewController.h"

namespace stilora::testing {

// A server correction of `previous` at [lower, upper) of the known text.
inline TextReplacement serverCorrection(std::string previous, std::string next, int64_t lower,
                                        int64_t upper, std::string editType = "grammar",
                                        float score = 0.9f) {
  return TextReplacement(Range<CharacterPosition>(lower, upper),
                         TextReplacementAnchor::relativeToKnownText, std::move(previous),
                         std::move(next), TextReplacementType::serverCorrection(editType), score);
}

// The same, spanning `previous` from `at`.
inline TextReplacement serverCorrection(std::string previous, std::string next, int64_t at) {
  // The end is computed before `previous` is moved from. size() counts bytes, so this suits text
  // with one byte per character: "teh" at 4 gives [4, 7). For other text, pass both bounds to the
  // longer overload.
  const auto end = at + static_cast<int64_t>(previous.size());
  return serverCorrection(std::move(previous), std::move(next), at, end);
}

// Keeps what the toolbar and the bars ask of the scanning proxy.
class RecordingScanningProxy : public ScanningTextProxyInterface {
 public:
  int fullTextScans = 0;
  // Each call to `appendStatesInOrder`, as handed over.
  std::vector<std::vector<ScanningTextProxyState>> appended;
  // Empty until a test sets it, which callers see as an unknown cursor position.
  std::optional<keyboardkit::CursorPosition> cursor;
  // The word around the cursor, when it stands in one.
  std::optional<std::string> word;

  void startFullTextScan() override { ++fullTextScans; }
  void appendStatesInOrder(std::vector<ScanningTextProxyState> states) override {
    // One entry per call, so a test can tell two batches of one state from one batch of two; an
    // empty batch is recorded too.
    appended.push_back(std::move(states));
  }
  std::optional<keyboardkit::CursorPosition> knownCursorPosition() const override { return cursor; }
  std::optional<CurrentWord> currentWord(std::string_view) const override {
    if (!word) return std::nullopt;
    // The range is a fixed (0, 0) whatever the cursor is, and the argument is ignored, so only the
    // word itself carries meaning here.
    return CurrentWord{*word, Range<CharacterPosition>(0, 0)};
  }
};

// The keyboard controller's part, recorded: each call as its operation's
// name, with the argument where it has one ("toolbarExpansionChanged:true",
// "discardCorrection:<previous string>").
class RecordingToolbarDelegate : public StiloraToolbarViewControllerDelegate {
 public:
  std::vector<std::string> calls;
  // Created together with the delegate, so a test can preset the cursor or word before the toolbar
  // first asks for the proxy.
  std::shared_ptr<RecordingScanningProxy> proxy = std::make_shared<RecordingScanningProxy>();

  // Fetching the proxy leaves no entry in `calls`; the list holds actions only.
  std::shared_ptr<ScanningTextProxyInterface> scanningTextProxy() const override { return proxy; }

  void discardCorrection(const TextReplacement& r) override {
    // Corrections are identified by the text they replace, while the prediction calls below use
    // the new text.
    calls.push_back("discardCorrection:" + r.previousString);
  }
  void addCorrectionToDictionary(const TextReplacement& r, CorrectionToolbarButton&) override {
    calls.push_back("addCorrectionToDictionary:" + r.previousString);
  }
  void showSynonymsDetail() override { calls.push_back("showSynonymsDetail"); }
  void showTranslateDetail() override { calls.push_back("showTranslateDetail"); }
  void showMoodDetail() override { calls.push_back("showMoodDetail"); }
  void closeFeaturePanel() override { calls.push_back("closeFeaturePanel"); }
  void openContainingAppSettings() override { calls.push_back("openContainingAppSettings"); }
  void dismissTranslationKeyboard() override { calls.push_back("dismissTranslationKeyboard"); }
  void reloadKeyLayout() override { calls.push_back("reloadKeyLayout"); }
  void showTranslateLanguagePicker() override { calls.push_back("showTranslateLanguagePicker"); }
  void translationLanguageChosen(const SupportedLanguageForTranslation& language) override {
    // A space separates name and argument here and in closeTranslatePanel, where the other entries
    // use a colon; expected strings must match that exactly.
    calls.push_back("translationLanguageChosen " + language.key);
  }
  void closeTranslatePanel(const std::string& translation) override {
    calls.push_back("closeTranslatePanel " + translation);
  }

  void toggleToolbar() override { calls.push_back("toggleToolbar"); }
  void showKeyboardLanguageSwitcher() override { calls.push_back("showKeyboardLanguageSwitcher"); }
  void toggleKeyboardDebugMode() override { calls.push_back("toggleKeyboardDebugMode"); }

  void revertPrediction(const TextReplacement& r) override {
    // Records the new text, so reverting and applying the same prediction differ only in the
    // operation name.
    calls.push_back("revertPrediction:" + r.newString);
  }
  void keepPredictedWord() override { calls.push_back("keepPredictedWord"); }
  void applyPrediction(const TextReplacement& r) override {
    calls.push_back("applyPrediction:" + r.newString);
  }
  void recordEmojiUsage(const std::string& emoji) override {
    calls.push_back("recordEmojiUsage:" + emoji);
  }

  void toolbarDidTapFullAccess() override { calls.push_back("toolbarDidTapFullAccess"); }
  void toolbarDidTapFullAccessInfo() override { calls.push_back("toolbarDidTapFullAccessInfo"); }
  void toolbarExpansionChanged(bool expanded) override {
    calls.push_back(std::string("toolbarExpansionChanged:") + (expanded ? "true" : "false"));
  }
};

}  // namespace stilora::testing
