#pragma once

// The candidate words of a sentence for the synonyms panel: the adjectives
// and adverbs that stand as whole words, with their ranges in UTF-16 units
// of the sentence.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KeyboardKit/Text/Utf16Range.h"
#include "StiloraKeyboard/Synonyms/Synonym.h"
#include "platform/text/LexicalTagger.h"

namespace stilora {

class SynonymProvider;

// The words of `text` whose lexical class is one of `allowedTags`, in text
// order. A token right after a letter (a piece of a longer run of letters)
// and a token holding punctuation ("well-known") are left out. With a
// provider each word carries itself ("adj", 1.0) and then at most five of
// its synonyms, best first; without one, no synonyms.
std::vector<Word> filterWords(std::string_view text, const std::vector<std::string>& allowedTags,
                              SynonymProvider* synonymProvider,
                              const platform::text::LexicalTagger& tagger,
                              std::string_view languageCode);

// Whether the UTF-16 unit just before `range` is a letter; false at the
// start of the text.
bool checkSuffix(std::string_view text, keyboardkit::Utf16Range range);

// Whether any character of `text` is a punctuation character.
bool containsPunctuation(std::string_view text);

// The character (grapheme) range within the whole text of a word whose
// UTF-16 `range` lies in a sentence that starts `sentenceStart` characters
// into the whole text. Absent when the range does not fit the sentence or
// splits a code point.
struct CharacterSpan {
  std::size_t start = 0;
  std::size_t end = 0;
  bool operator==(const CharacterSpan&) const = default;
};
std::optional<CharacterSpan> characterSpanOfWord(std::string_view sentence,
                                                 keyboardkit::Utf16Range range,
                                                 std::size_t sentenceStart);

}  // namespace stilora
