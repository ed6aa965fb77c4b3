#pragma once
// What a person would see after a step, read from the host, the keys, the
// text-replacement manager and the toolbar, printed as text or as one JSON
// object per step.
#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace stilora {
class TranslateViewController;
}  // namespace stilora

namespace stilorakeyboard {

class Simulator;

// The translate bar of the keyboard's toolbar; null when there is none.
std::shared_ptr<stilora::TranslateViewController> translateBar(Simulator& simulator);

// The translate bar while it is shown: its field's text and state, the
// translation under it, and its button's state.
struct TranslateBarState {
  std::string field;
  std::string fieldState;
  std::string translation;
  std::string button;
};

struct Chip {
  std::string from;
  std::string to;
  std::string type;  // the edit type, or the kind of record
};

// The mood panel as the user reads it.
struct MoodPanelState {
  bool loading = false;
  std::string badge;              // the top mood's percentage
  std::vector<std::string> rows;  // "Joyful 92%", top first
  std::optional<std::string> message;
};

struct StepState {
  // The host.
  std::string text;  // with "|" at the caret, or the selection in brackets
  std::string trueText;
  size_t cursor = 0;
  std::map<std::string, uint64_t> hostCalls;  // non-zero counters since the last step
  // The keys.
  std::string layout;
  std::string language;
  std::string shift;
  std::string returnTitle;
  // The predictions bar: what its placed buttons show, or the engine's
  // list when the keyboard has no toolbar.
  std::vector<std::string> predictions;
  std::optional<int> highlight;  // the highlighted prediction
  std::optional<std::string> undoTitle;
  std::optional<std::string> currentWord;
  std::optional<std::string> predictionCorrection;
  std::vector<std::string> emojiSuggestions;
  std::optional<std::string> lastApplied;  // the replacement a tap on undo would revert
  // The toolbar.
  std::string toolbar;  // "collapsed", "expanded" or "absent"
  std::string topBadge;
  std::string bottomBadge;
  std::vector<Chip> corrections;
  std::optional<std::string> panel;
  std::optional<MoodPanelState> mood;
  // The synonyms panel's page, underlined words and chips, when it shows.
  std::optional<std::string> synonyms;
  std::optional<std::string> emojiKeyboard;
  std::optional<TranslateBarState> translate;
  // Services.
  std::string services;
  int requests = 0;
  std::vector<std::string> openedURLs;
  std::optional<std::string> failure;
  std::optional<std::string> note;
};

StepState captureState(Simulator& simulator);

// The text form, several lines, each starting with two spaces.
std::string stateText(const StepState& state);
nlohmann::json stateJson(const StepState& state);

// The host text as shown: "|" at the caret, "[...]" around a selection.
std::string markedText(const std::string& text, size_t start, size_t end);

}  // namespace stilorakeyboard
