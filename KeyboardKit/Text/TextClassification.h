#pragma once

// What ends a sentence, what ends a word, what is an emoji and where the
// sentences of a text lie: one set of answers shared by the suggestion
// pipeline, the server-correction cache, auto-capitalisation, the subword
// encoder and the word lists. Counts and positions are in characters.
//
// All functions are pure and may be called from any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KeyboardKit/Text/CharacterPosition.h"
#include "KeyboardKit/Text/Range.h"
#include "KeyboardKit/Text/TextPositions.h"
#include "platform/text/CharClass.h"

namespace keyboardkit {

using platform::text::CharSet;

// One sentence of a text, trimmed of white space at both ends.
struct SentenceWithRange {
  std::string text;
  // Where the trimmed sentence lies in the source text.
  StringIndexRange stringIndexRange;
  // The same span in characters; the sentence splitter always fills it.
  std::optional<Range<CharacterPosition>> range;

  bool operator==(const SentenceWithRange&) const = default;
};

// The characters "!.?:;" as a set.
const CharSet& sentenceEndingPunctuation();

// Predicates that hold only for a string of exactly one character; given a
// single character they are the character predicates of the same names.
// True when the character is one of "!.?:;".
bool isSentenceEndingPunctuation(std::string_view text);
// One of "!.?:;", or an emoji (platform::text::isEmoji).
bool isSentenceEndingPunctuationOrEmoji(std::string_view text);
// One of "!.?, :;" (the above plus comma and space).
bool isWordEndingPunctuation(std::string_view text);
// U+0022 or U+0027; typographic quotation marks are not.
bool isSentenceEndingQuotation(std::string_view text);
bool isQuotationMarkEndingPunctuation(std::string_view character);
// The first scalar's general category is Pc, Pd, Ps, Pe, Pi, Pf or Po.
bool isPunctuation(std::string_view text);

// Not empty, and every character is white space (by its first scalar).
bool isWhitespace(std::string_view text);
// At least one character is an emoji.
bool hasEmoji(std::string_view text);
using platform::text::isEmoji;

// The pieces between runs of white-space-and-newline characters, in order,
// empty ones dropped.
std::vector<std::string> splitIntoWords(std::string_view text);

// The pieces between separator characters together with the separators,
// each separator a one-character element of its own, empty pieces dropped.
// A character is a separator when the set contains all its scalars (so a
// space carrying a combining mark is none). Joined, the result is `text`.
std::vector<std::string> componentsIncludingSeparators(std::string_view text,
                                                       const CharSet& separatedBy);

// The sentences of `text` in order, trimmed, with their ranges. A piece that
// ends in a digit and a full stop ("Am 3.") stays one sentence with the piece
// after it. Empty and all-white-space texts give no sentence.
std::vector<SentenceWithRange> splitIntoSentencesWithRanges(std::string_view text);

// The longest prefix of `text` that is also a suffix of `following`
// (characters compared by canonical equivalence), or "".
std::string longestOverlap(std::string_view text, std::string_view following);

// The character of `content` right after the first occurrence of `text`,
// absent when `text` is empty, does not occur, or its first occurrence ends
// the content. Matching is exact and case-sensitive, and an occurrence must
// start and end on character boundaries of `content` ("e" does not match
// the e of an e + U+0301).
std::optional<std::string> nextCharacterInContent(std::string_view text, std::string_view content);

}  // namespace keyboardkit
