#pragma once

// One suggested edit, whatever its source: which characters of which text to
// replace, the old and the new text, where the suggestion comes from and how
// sure its source is. Every position and count is in characters (extended
// grapheme clusters).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "KeyboardKit/Text/CharacterPosition.h"
#include "KeyboardKit/Text/Range.h"
#include "StiloraKeyboard/TextEngine/EditType.h"
#include "StiloraKeyboard/TextEngine/SharedText.h"

namespace stilora {

using keyboardkit::CharacterPosition;
using keyboardkit::CursorPosition;
using keyboardkit::Range;

// What the positions of a suggestion's range count from.
enum class TextReplacementAnchor {
  // The text the host reports around the cursor: before it, the selection,
  // after it.
  relativeToLocalContext,
  // The whole host text as the whole-field scanner last read it.
  relativeToKnownText,
  // The cursor: 0 is the character just after it, -1 the one just before.
  relativeToCursor,
  // The range is not used: the new text replaces the host's selection.
  replaceSelection,
};

// The source of a suggestion. Only a server correction carries data: the
// server's edit type ("R:SPELL"), when it gave one.
struct TextReplacementType {
  struct ServerCorrection {
    std::optional<std::string> editType;
    friend bool operator==(const ServerCorrection&, const ServerCorrection&) = default;
  };
#define STILORA_PLAIN_CASE(Name)                        \
  struct Name {                                         \
    friend bool operator==(Name, Name) { return true; } \
  };
  STILORA_PLAIN_CASE(LocalPrediction)
  STILORA_PLAIN_CASE(PredictionPlaceholder)
  STILORA_PLAIN_CASE(LocalCorrection)
  STILORA_PLAIN_CASE(SystemPrediction)
  STILORA_PLAIN_CASE(EmojiSuggestion)
  STILORA_PLAIN_CASE(UserInteraction)
  STILORA_PLAIN_CASE(Synonym)
  STILORA_PLAIN_CASE(UserDictionaryEntry)
  STILORA_PLAIN_CASE(TextCheckerCompletion)
  STILORA_PLAIN_CASE(TextCheckerGuess)
#undef STILORA_PLAIN_CASE

  using Value = std::variant<ServerCorrection, LocalPrediction, PredictionPlaceholder,
                             LocalCorrection, SystemPrediction, EmojiSuggestion, UserInteraction,
                             Synonym, UserDictionaryEntry, TextCheckerCompletion, TextCheckerGuess>;
  Value value;

  template <typename Case>
  requires std::is_constructible_v<Value, Case> TextReplacementType(Case c)
      : value(std::move(c)) {}  // NOLINT: implicit by design

  static TextReplacementType serverCorrection();
  static TextReplacementType serverCorrection(std::optional<std::string> editType);
  static TextReplacementType localPrediction() { return LocalPrediction{}; }
  static TextReplacementType predictionPlaceholder() { return PredictionPlaceholder{}; }
  static TextReplacementType localCorrection() { return LocalCorrection{}; }
  static TextReplacementType systemPrediction() { return SystemPrediction{}; }
  static TextReplacementType emojiSuggestion() { return EmojiSuggestion{}; }
  static TextReplacementType userInteraction() { return UserInteraction{}; }
  static TextReplacementType synonym() { return Synonym{}; }
  static TextReplacementType userDictionaryEntry() { return UserDictionaryEntry{}; }
  static TextReplacementType textCheckerCompletion() { return TextCheckerCompletion{}; }
  static TextReplacementType textCheckerGuess() { return TextCheckerGuess{}; }

  template <typename Case>
  bool is() const {
    return std::holds_alternative<Case>(value);
  }
  // The server correction's data, null for every other case.
  const ServerCorrection* serverCorrectionValue() const {
    return std::get_if<ServerCorrection>(&value);
  }

  // The short code of debug lines: "SC:" followed by the edit type, "LP",
  // "LPH", "LC", "SYS", "ES", "UI", "SYN", "UDE", "TCHC", "TCHG".
  std::string debugCode() const;
  bool isPrediction() const;

  friend bool operator==(const TextReplacementType&, const TextReplacementType&) = default;
};

struct TextReplacement {
  // A score that is not a number is stored as absent.
  TextReplacement(Range<CharacterPosition> previousRange, TextReplacementAnchor replacementAnchor,
                  std::string previousString, std::string newString,
                  std::optional<TextReplacementType> type, std::optional<float> score,
                  std::optional<SharedText> context = std::nullopt,
                  std::optional<CursorPosition> cursorInContext = std::nullopt);

  // The replaced characters, counted from what `replacementAnchor` names; an
  // empty range is an insertion point.
  Range<CharacterPosition> previousRange;
  TextReplacementAnchor replacementAnchor;
  // The text found in `previousRange` when the record was made.
  std::string previousString;
  std::string newString;
  std::optional<TextReplacementType> type;
  std::optional<float> score;
  // The text `previousRange` indexes, when the producer keeps it. Copies of
  // a record share it.
  std::optional<SharedText> context;
  // Where the cursor stood in `context` when the record was made. Producers
  // of cursor-anchored records that keep the whole text as context fill it,
  // so that their range can be found in the context (`rangeInContext`).
  std::optional<CursorPosition> cursorInContext;

  // Where `newString` lies once applied.
  Range<CharacterPosition> newRange() const;
  // True for the prediction kinds; absent type counts as a correction.
  bool isPrediction() const;
  bool isCorrection() const { return !isPrediction(); }

  // `previousRange` in the coordinates of `context`: as it is for ranges
  // counted from the local context or the known text, shifted by
  // `cursorInContext` for cursor-anchored ones; absent for a cursor-anchored
  // record without that offset and for `replaceSelection`.
  std::optional<Range<CharacterPosition>> rangeInContext() const;

  // The context before the range (all of it when it is shorter); absent
  // without context or range in it, and for a range that starts before the
  // context does.
  std::optional<std::string> contextBefore() const;
  // The context after the range, "" when the range reaches its end.
  std::optional<std::string> contextAfter() const;
  // The word before the range with the white space between them.
  std::optional<std::string> wordBefore() const;
  // The text from the end of the range through the next word.
  std::optional<std::string> wordAfter() const;

  // Undoes an applied prediction, in the coordinates after it was applied:
  // the range covers the new text and the one space that followed it (back
  // from the cursor for a cursor-anchored record, from the old lower bound
  // otherwise), that text is the previous string, the old text the new one,
  // and the context is the text as the application left it.
  TextReplacement inverted() const;

  // The title of a suggestion button: what `newString` adds to the typed
  // text, word for word; `newString` trimmed of spaces and tabs when nothing
  // was typed or everything matches.
  std::string buttonTitle(const std::optional<std::string>& typed) const;

  std::string debugDescription() const;

  // The server edit type of a server correction that has one; (unknown,
  // undefined) for every other record.
  EditType editType() const;
  // Server corrections whose edit type is punctuation, any group.
  bool isPunctuationCorrection() const;

  // Same replacement: old text and new text (canonically equal) and both
  // bounds. Anchor, type, score, context and cursor offset are deliberately
  // left out.
  friend bool operator==(const TextReplacement& a, const TextReplacement& b);
};

// `s` without the white space (spaces and tabs, not line breaks) at both
// ends.
std::string trimmedOfSpacesAndTabs(std::string_view s);

}  // namespace stilora

template <>
struct std::hash<stilora::TextReplacement> {
  std::size_t operator()(const stilora::TextReplacement& value) const noexcept;
};
