/*
 * Takes a snapshot of the keyboard and its simulated host into a StepState, then writes that
 * snapshot as indented text or as JSON. The capture reads the host first, then the controller, and
 * lets what the toolbar shows on screen replace what the replacement manager holds. The small
 * helpers above it turn enum values, labels and records into plain strings, so the two writers
 * need nothing but the StepState and can both be given the same one. Taking a snapshot changes the
 * host: its call counters start again from zero, so captures have to be taken once per step and in
 * step order.
 */
#include "apps/stilora-keyboard/StatePrinter.h"

#include <algorithm>
#include <sstream>

#include "KeyboardKit/KeyLayouts/CharKeyLayout.h"
#include "StiloraKeyboard/Mood/MoodDetailViewController.h"
#include "StiloraKeyboard/Toolbar/Bars/StiloraToolbarViewController.h"
#include "StiloraKeyboard/Translate/TranslateViewController.h"
#include "apps/stilora-keyboard/Simulator.h"
#include "apps/stilora-keyboard/SynonymsCommands.h"
#include "platform/text/Graphemes.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"

namespace stilorakeyboard {

namespace {

using keyboardkit::ShiftCondition;

// The switch has no default, so a compiler that warns about unhandled enumerators can point at a
// new one here. The return after it serves only values outside the listed cases.
std::string shiftName(ShiftCondition condition) {
  switch (condition) {
    case ShiftCondition::regular:
      return "regular";
    case ShiftCondition::shift:
      return "shift";
    case ShiftCondition::caps:
      return "caps";
    case ShiftCondition::numbers:
      return "numbers";
    case ShiftCondition::symbols:
      return "symbols";
  }
  return "regular";
}

// Unlike shiftName, a value outside the listed cases gives an empty string, which the text output
// would show as empty brackets.
std::string translateFieldStateName(stilora::TranslateTextFieldState state) {
  using State = stilora::TranslateTextFieldState;
  switch (state) {
    case State::disabled:
      return "disabled";
    case State::writing:
      return "writing";
    case State::translating:
      return "translating";
    case State::translated:
      return "translated";
    case State::translationError:
      return "translationError";
  }
  return "";
}

std::string translateButtonStateName(stilora::TranslateButtonState state) {
  using State = stilora::TranslateButtonState;
  switch (state) {
    case State::disabled:
      return "disabled";
    case State::enabled:
      return "enabled";
    case State::loading:
      return "loading";
    case State::applyTranslation:
      return "applyTranslation";
  }
  return "";
}

// Only mistakes and warnings carry their count, so a badge with three mistakes reads "mistakes 3"
// while allClear ignores the count field.
std::string topBadgeName(const stilora::TopBadgeState& badge) {
  using Kind = stilora::TopBadgeState::Kind;
  switch (badge.kind) {
    case Kind::mistakes:
      return "mistakes " + std::to_string(badge.count);
    case Kind::warnings:
      return "warnings " + std::to_string(badge.count);
    case Kind::none:
      return "none";
    case Kind::lockedToolbar:
      return "lockedToolbar";
    case Kind::allClear:
      return "allClear";
  }
  return "none";
}

// Tries the most specific answer first: no type at all gives "unknown", a server correction gives
// its edit type or plain "server" when it has none, and every other type gives its debug code.
std::string recordKind(const stilora::TextReplacement& record) {
  if (!record.type) return "unknown";
  if (const auto* server = record.type->serverCorrectionValue())
    return server->editType.value_or("server");
  return record.type->debugCode();
}

// Counters at zero are left out, so a step without host calls gives an empty map and stateText
// drops the whole line. Being a std::map, the result is ordered by name and not in the order of
// the table: "after" comes before "before".
std::map<std::string, uint64_t> hostCalls(const platform::host::HostCallCounters& c) {
  const std::pair<const char*, uint64_t> all[] = {
      {"before", c.documentContextBeforeInput},
      {"after", c.documentContextAfterInput},
      {"selected", c.selectedText},
      {"insertText", c.insertText},
      {"deleteBackward", c.deleteBackward},
      {"adjustTextPosition", c.adjustTextPosition},
      {"callbacks", c.callbacksDelivered},
  };
  std::map<std::string, uint64_t> out;
  for (const auto& [name, count] : all)
    if (count > 0) out[name] = count;
  return out;
}

// Escapes newlines, quotes and backslashes so that a text stays on one output line and its end can
// be told. The bytes a, quote, b, newline come out as "a\"b\n". Going byte by byte is fine for
// UTF-8, since none of the three escaped characters occurs inside a multi-byte sequence.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The attributed text wins when a label has one; the plain text is only the fallback, and a label
// with neither gives an empty string.
std::string labelText(const platform::ui::Label& label) {
  if (auto attributed = label.attributedText()) return attributed->string();
  return label.text().value_or("");
}

// Looks at the view's own hidden flag and alpha only. A view inside a hidden parent still counts
// as shown, so callers have to pick the view that is really switched.
bool shown(const std::shared_ptr<platform::ui::View>& view) {
  return view && !view->isHidden() && view->alpha() > 0;
}

MoodPanelState moodState(const stilora::MoodDetailViewController& panel) {
  MoodPanelState out;
  out.loading = panel.isLoading();
  // A visible message takes precedence over results: the early return leaves badge and rows empty,
  // even if an earlier result is still in the view tree.
  if (auto message = panel.messageView.lock(); shown(message)) {
    if (auto label = panel.messageLabel.lock()) out.message = labelText(*label);
    return out;
  }
  // Without a visible result view only the loading flag is reported, so old scores in hidden
  // labels do not leak into the output.
  if (!shown(panel.resultView.lock())) return out;
  if (auto badge = panel.moodScoreLabel.lock()) out.badge = labelText(*badge);
  if (auto rows = panel.resultDetailsStackView.lock()) {
    for (const auto& view : rows->arrangedSubviews()) {
      auto row = std::dynamic_pointer_cast<stilora::MoodClassifierResultInfoView>(view);
      // The stack may hold other arranged views; only classifier rows have the two labels read
      // below.
      if (!row) continue;
      out.rows.push_back(labelText(*row->moodLabel()) + " " + labelText(*row->confidenceLabel()));
    }
  }
  return out;
}

}  // namespace

// Start and end count characters as the reader sees them, while substr needs bytes, hence the
// conversion. For "héllo" with 1 and 3 the byte offsets are 1 and 4, as é takes two bytes, and the
// result is "h[él]lo"; with 2 and 2 it is "hé|llo". A position without a byte offset falls back to
// the end of the text. Start must not be greater than end, because the length is an unsigned
// difference.
std::string markedText(const std::string& text, size_t start, size_t end) {
  const auto offset = [&](size_t characters) {
    return platform::text::byteOffsetOfCharacter(text, characters).value_or(text.size());
  };
  if (start == end) return text.substr(0, offset(start)) + "|" + text.substr(offset(start));
  return text.substr(0, offset(start)) + "[" +
         text.substr(offset(start), offset(end) - offset(start)) + "]" + text.substr(offset(end));
}

StepState captureState(Simulator& simulator) {
  StepState state;
  auto& app = simulator.app();
  state.trueText = app.text();
  const auto selection = app.selection();
  state.cursor = app.cursor();
  state.text = markedText(state.trueText, selection.start, selection.end);
  state.hostCalls = hostCalls(app.counters());
  // Has to follow the copy above. If one step inserts twice and the next once, the snapshots say
  // insertText=2 and insertText=1, not 2 and 3. Calls counted after this line belong to the next
  // snapshot.
  app.resetCounters();
  state.services = simulator.servicesName();
  state.requests = simulator.standInRequests();
  state.openedURLs = platform::ui::Application::shared().openedURLs();
  state.note = simulator.settleNote();

  const auto& controller = simulator.controller();
  // Before the keyboard is shown there is only the host to report; the remaining fields keep their
  // initial values.
  if (!controller) return state;
  state.language = controller->currentLanguageCode();
  if (auto keys = simulator.keys()) {
    state.shift = shiftName(keys->shiftCondition());
    // Only a character layout has a layout name and a return title. With any other layout both
    // stay empty, though the shift condition is still recorded.
    if (auto layout = std::dynamic_pointer_cast<keyboardkit::CharKeyLayout>(keys->keyLayout())) {
      state.layout = layout->layout();
      state.returnTitle = layout->returnKeyTitle();
    }
  }
  // These are the manager's own lists. Predictions and the last applied replacement are
  // provisional: they stand only when no prediction bar is found below, while the bar correction,
  // emoji suggestions and corrections are kept either way.
  if (const auto& manager = controller->textReplacementManager()) {
    for (const auto& record : manager->predictions()) state.predictions.push_back(record.newString);
    if (const auto& correction = manager->predictionsCorrection())
      state.predictionCorrection = correction->previousString + " -> " + correction->newString;
    for (const auto& record : manager->emojiPredictions())
      state.emojiSuggestions.push_back(record.newString);
    if (const auto& applied = manager->lastAppliedReplacement())
      state.lastApplied = applied->previousString + " -> " + applied->newString;
    for (const auto& record : manager->correctionsList(true, true))
      state.corrections.push_back({record.previousString, record.newString, recordKind(record)});
  }
  if (auto toolbar = simulator.toolbar(); toolbar && toolbar->predictions) {
    // What a person reads: the prediction buttons the bar placed, the
    // highlight and the undo button's title.
    const auto& bar = *toolbar->predictions;
    // A button can still be held by the bar after it was taken out of the view tree, so the
    // superview is checked as well as the hidden flag.
    const auto placed = [](const std::shared_ptr<platform::ui::View>& button) {
      return button && button->superviewRaw() && !button->isHidden();
    };
    state.predictions.clear();
    const std::shared_ptr<platform::ui::View> buttons[] = {bar.predictButton1, bar.predictButton2,
                                                           bar.predictButton3};
    // Button i shows prediction i, so both the button and the list entry must exist. With all
    // three buttons placed and two predictions, i = 2 fails the size check and two words are
    // recorded.
    for (size_t i = 0; i < 3; ++i)
      if (placed(buttons[i]) && bar.predictions() && i < bar.predictions()->size())
        state.predictions.push_back((*bar.predictions())[i].newString);
    state.highlight = bar.highlightPredictionIndex();
    // Drops the manager's value first, so a replacement that can no longer be undone from the bar
    // is not reported as undoable.
    state.lastApplied.reset();
    if (const auto& applied = bar.lastAppliedTextReplacement();
        applied && placed(bar.lastAppliedWordButton)) {
      state.lastApplied = applied->previousString + " -> " + applied->newString;
      if (auto title = bar.lastAppliedWordButton->titleLabel.lock())
        state.undoTitle = title->text();
    }
  }
  if (auto word = controller->currentWord(controller->predictionAllowedCharacters()))
    state.currentWord = word->word;
  if (const auto& toolbar = controller->stiloraToolbar()) {
    state.toolbar = toolbar->toolbarExpanded() ? "expanded" : "collapsed";
    state.topBadge = topBadgeName(toolbar->topBadgeState());
  } else {
    // stateText compares with this exact word to leave out the top badge, so the two must change
    // together.
    state.toolbar = "absent";
  }
  if (controller->detailContainerVisible()) {
    if (const auto& container = controller->detailContainer())
      if (auto panel = container->embeddedViewController()) {
        state.panel = panel->className();
        if (auto mood = std::dynamic_pointer_cast<stilora::MoodDetailViewController>(panel))
          state.mood = moodState(*mood);
      }
  }
  // Flattens the panel into one line, such as "page 1 of 2, underlined: big, chips: large huge".
  if (const auto synonyms = synonymsPanelState(simulator)) {
    std::string line = "page " + std::to_string(synonyms->page) + " of " +
                       std::to_string(synonyms->pages) + ", underlined:";
    for (const auto& word : synonyms->underlined) line += " " + word;
    line += ", chips:";
    for (const auto& chip : synonyms->chips) line += " " + chip;
    state.synonyms = line;
  }
  if (const auto& emoji = controller->emojiContainer(); emoji && !emoji->isHidden()) {
    // The section of the first cell in view is the one a person reads.
    state.emojiKeyboard = "shown";
    // "shown" remains as the answer whenever the section cannot be found: no grid, no visible
    // cells, or a section number beyond the category list.
    if (const auto& keyboard = controller->emojiViewController())
      if (auto grid = keyboard->collectionView.lock()) {
        auto paths = grid->indexPathsForVisibleItems();
        if (!paths.empty()) {
          // Takes the smallest index path and not the front element, so the result does not depend
          // on the order in which the grid lists its visible cells.
          const auto first = *std::min_element(paths.begin(), paths.end());
          if (size_t(first.section) < keyboard->emojiCategories.size())
            state.emojiKeyboard = keyboard->emojiCategories[size_t(first.section)].title;
        }
      }
  }
  if (auto bar = translateBar(simulator)) {
    // The toolbar and its corrections need no check here, because translateBar returns null unless
    // both exist.
    auto container = simulator.toolbar()->corrections->translateViewContainer.lock();
    auto field = bar->translateTextFieldViewController;
    // An existing translate bar is not enough: while its container is hidden or fully transparent,
    // translate stays unset and the text output has no line for it.
    if (container && !container->isHidden() && container->alpha() > 0 && field) {
      TranslateBarState shown;
      if (auto text = field->translateTextField.lock()) shown.field = text->text();
      shown.fieldState = translateFieldStateName(field->state());
      if (auto label = field->translatedLabel.lock())
        shown.translation = label->text().value_or("");
      if (bar->translateButtonViewController)
        shown.button = translateButtonStateName(bar->translateButtonViewController->state());
      state.translate = shown;
    }
  }
  return state;
}

std::shared_ptr<stilora::TranslateViewController> translateBar(Simulator& simulator) {
  auto toolbar = simulator.toolbar();
  return toolbar && toolbar->corrections ? toolbar->corrections->translateViewController : nullptr;
}

// Optional parts get a line only when they hold something, whereas text, keys, predictions,
// toolbar and services are printed for every state. A missing layout or shift shows as "-", which
// keeps the keys line in the same shape.
std::string stateText(const StepState& s) {
  std::ostringstream out;
  out << "  text: " << quoted(s.text) << " (caret " << s.cursor << ")\n";
  if (!s.hostCalls.empty()) {
    out << "  host calls:";
    for (const auto& [name, count] : s.hostCalls) out << " " << name << "=" << count;
    out << "\n";
  }
  out << "  keys: " << (s.layout.empty() ? "-" : s.layout) << " " << s.language << ", "
      << (s.shift.empty() ? "-" : s.shift) << ", return \"" << s.returnTitle << "\"\n";
  out << "  predictions:";
  if (s.predictions.empty()) out << " none";
  for (const auto& p : s.predictions) out << " " << quoted(p);
  if (s.currentWord) out << " (word " << quoted(*s.currentWord) << ")";
  out << "\n";
  if (s.predictionCorrection) out << "  bar correction: " << *s.predictionCorrection << "\n";
  if (s.highlight) out << "  highlight: prediction " << *s.highlight << "\n";
  if (s.lastApplied) {
    out << "  undo: " << *s.lastApplied;
    if (s.undoTitle) out << " (button " << quoted(*s.undoTitle) << ")";
    out << "\n";
  }
  if (!s.emojiSuggestions.empty()) {
    out << "  emoji suggestions:";
    for (const auto& e : s.emojiSuggestions) out << " " << e;
    out << "\n";
  }
  out << "  toolbar: " << s.toolbar;
  if (s.toolbar != "absent") out << ", top badge " << s.topBadge;
  out << "\n";
  if (!s.corrections.empty()) {
    out << "  corrections:";
    for (const auto& chip : s.corrections)
      out << " [" << quoted(chip.from) << " -> " << quoted(chip.to) << " " << chip.type << "]";
    out << "\n";
  }
  if (s.panel) out << "  panel: " << *s.panel << "\n";
  if (s.mood) {
    out << "  mood:";
    if (s.mood->loading) out << " loading";
    if (s.mood->message) out << " message " << quoted(*s.mood->message);
    if (!s.mood->badge.empty()) out << " badge " << quoted(s.mood->badge) << ",";
    for (const auto& row : s.mood->rows) out << " [" << row << "]";
    out << "\n";
  }
  if (s.synonyms) out << "  synonyms: " << *s.synonyms << "\n";
  if (s.emojiKeyboard) out << "  emoji keyboard: " << *s.emojiKeyboard << "\n";
  if (s.translate)
    out << "  translate: field " << quoted(s.translate->field) << " (" << s.translate->fieldState
        << "), translation " << quoted(s.translate->translation) << ", button "
        << s.translate->button << "\n";
  out << "  services: " << s.services;
  // The request count is printed only for this exact name, which has to match what the simulator's
  // servicesName returns.
  if (s.services == "local stand-in")
    out << " (server corrections come from the local stand-in), requests " << s.requests;
  out << "\n";
  for (const auto& url : s.openedURLs) out << "  opened: " << url << "\n";
  if (s.note) out << "  note: " << *s.note << "\n";
  // captureState does not fill in failure, so this line appears only for a state that was given
  // one after the capture.
  if (s.failure) out << "  failure: " << *s.failure << "\n";
  return out.str();
}

// Absent optionals become null instead of being left out, so a reader finds the same keys in every
// step; mood is the exception. "text" is the plain text and "shown" the one with the caret or
// selection marks.
nlohmann::json stateJson(const StepState& s) {
  nlohmann::json out;
  out["text"] = s.trueText;
  out["shown"] = s.text;
  out["cursor"] = s.cursor;
  out["hostCalls"] = s.hostCalls;
  out["keys"] = {{"layout", s.layout},
                 {"language", s.language},
                 {"shift", s.shift},
                 {"return", s.returnTitle}};
  out["predictions"] = s.predictions;
  out["currentWord"] = s.currentWord ? nlohmann::json(*s.currentWord) : nlohmann::json();
  out["predictionCorrection"] =
      s.predictionCorrection ? nlohmann::json(*s.predictionCorrection) : nlohmann::json();
  out["undo"] = s.lastApplied ? nlohmann::json(*s.lastApplied) : nlohmann::json();
  out["undoTitle"] = s.undoTitle ? nlohmann::json(*s.undoTitle) : nlohmann::json();
  out["highlight"] = s.highlight ? nlohmann::json(*s.highlight) : nlohmann::json();
  out["emojiSuggestions"] = s.emojiSuggestions;
  out["toolbar"] = s.toolbar;
  out["topBadge"] = s.topBadge;
  out["bottomBadge"] = s.bottomBadge;
  // Starts as an explicit array, so a step without corrections gives [] and not null.
  out["corrections"] = nlohmann::json::array();
  for (const auto& chip : s.corrections)
    out["corrections"].push_back({{"from", chip.from}, {"to", chip.to}, {"type", chip.type}});
  out["panel"] = s.panel ? nlohmann::json(*s.panel) : nlohmann::json();
  // The "mood" key exists only while a mood panel is open, so readers must test for it before use.
  if (s.mood)
    out["mood"] = {{"loading", s.mood->loading},
                   {"badge", s.mood->badge},
                   {"rows", s.mood->rows},
                   {"message", s.mood->message ? nlohmann::json(*s.mood->message) : nullptr}};
  out["synonyms"] = s.synonyms ? nlohmann::json(*s.synonyms) : nlohmann::json();
  out["emojiKeyboard"] = s.emojiKeyboard ? nlohmann::json(*s.emojiKeyboard) : nlohmann::json();
  out["translate"] = s.translate ? nlohmann::json{{"field", s.translate->field},
                                                  {"fieldState", s.translate->fieldState},
                                                  {"translation", s.translate->translation},
                                                  {"button", s.translate->button}}
                                 : nlohmann::json();
  out["services"] = s.services;
  out["requests"] = s.requests;
  out["openedURLs"] = s.openedURLs;
  out["note"] = s.note ? nlohmann::json(*s.note) : nlohmann::json();
  out["failure"] = s.failure ? nlohmann::json(*s.failure) : nlohmann::json();
  return out;
}

}  // namespace stilorakeyboard
