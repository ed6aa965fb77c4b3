#pragma once
// The host text as the text engine reads it: the window around the cursor,
// the word at the cursor and the cursor's place in the whole text, when the
// whole-field scanner knows it. The scanning proxy implements it on the main
// thread; the keyboard controller answers it from a snapshot for work on the
// predictions queue.
#include <optional>
#include <string>
#include <string_view>

#include "KeyboardKit/Text/CharacterPosition.h"
#include "KeyboardKit/Text/Range.h"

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

class HostTextAccess {
 public:
  virtual ~HostTextAccess() = default;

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
};

}  // namespace stilora
