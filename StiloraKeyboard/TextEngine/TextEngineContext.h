#pragma once
// What the text engine needs of the keyboard controller: the host text around
// the cursor, the current word, the prediction configuration's allowed
// characters, the shift state, the keyboard language and the predictions
// queue. The engine knows the controller only through this interface, so its
// suggestion sources run against a fake in tests.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KeyboardKit/Text/CharacterPosition.h"
#include "KeyboardKit/Text/Range.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/files/Bundle.h"

namespace stilora {

using keyboardkit::CharacterPosition;
using keyboardkit::Range;

// The word at the cursor and its characters relative to the cursor: the
// lower bound is 0 or below (characters before the cursor count negative).
struct CurrentWord {
  std::string word;
  Range<CharacterPosition> range;
  friend bool operator==(const CurrentWord&, const CurrentWord&) = default;
};

class TextEngineContext {
 public:
  static constexpr std::string_view predictionsQueueLabel = "com.quorvex.stilora.predictions";

  virtual ~TextEngineContext() = default;

  // The host's whole text (before the cursor, the selection, after it);
  // absent when that is empty and the host reports no text.
  virtual std::optional<std::string> currentText() const = 0;
  // Each "" when the host gives none.
  virtual std::string beforeInput() const = 0;
  virtual std::string selectedInput() const = 0;
  virtual std::string afterInput() const = 0;
  // The word at the cursor, delimited backwards by white space, emoji and
  // punctuation other than `allowedCharacters`, forwards by white space;
  // absent when that span is empty or there is no text.
  virtual std::optional<CurrentWord> currentWord(std::string_view allowedCharacters) const = 0;

  // Where the cursor (the start of any selection) sits now in the known
  // text, the whole host text as the whole-field scanner read it, with the
  // replacements the scanner applied since kept in it. Absent when there is
  // no whole-field scanner or it has lost track of the cursor.
  virtual std::optional<keyboardkit::CursorPosition> cursorInKnownText() const {
    return std::nullopt;
  }

  // The allowed characters of the prediction model's configuration; "" while
  // no configuration is loaded.
  virtual std::string predictionAllowedCharacters() const = 0;
  // `text` adapted to the key layout's shift state (upper case for caps lock,
  // a capital first word for shift), trimmed of spaces and tabs first when
  // asked.
  virtual std::string applyShiftState(std::string_view text, bool trimmingWhitespace) const = 0;

  // Reads and clears, in one step, the flag set when the keyboard language
  // changed.
  virtual bool takeKeyboardLanguageDidChange() = 0;
  // "en", "de" or "es".
  virtual std::string currentLanguageCode() const = 0;

  // The current keyboard language's profanity list, as the text-replacement
  // manager holds it.
  virtual std::vector<std::string> profanityList() const = 0;
  // The bundle the language resources (models, word lists) are read from.
  virtual platform::files::Bundle bundle() const = 0;

  // The serial queue on which predictions and local checks run.
  virtual platform::dispatch::SerialQueue& predictionsQueue() = 0;
};

}  // namespace stilora
