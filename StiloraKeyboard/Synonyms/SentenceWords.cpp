/*
 * Picks the candidate words out of a tagged sentence and translates their ranges. A token passes
 * the tag list, the whole-word check and the punctuation check before its synonyms are fetched, so
 * the dictionary is asked only about words that are kept. Three ways of counting meet here: ranges
 * are in UTF-16 units, string slices in bytes, and the resulting spans in characters.
 */
#include "StiloraKeyboard/Synonyms/SentenceWords.h"

#include <algorithm>

#include "StiloraKeyboard/Synonyms/SynonymProvider.h"
#include "platform/text/CharClass.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Utf16.h"

namespace stilora {

namespace {

// Counts only the dictionary's synonyms; with the word itself in front, a list holds up to six
// entries.
constexpr int64_t kSynonymsPerWord = 5;

}  // namespace

bool checkSuffix(std::string_view text, keyboardkit::Utf16Range range) {
  if (range.location - 1 < 0) {
    return false;
  }
  std::u16string units = platform::text::toUtf16(text);
  auto before = static_cast<std::size_t>(range.location - 1);
  // Covers a range that starts beyond the text: for "big" and location 9, unit 8 does not exist.
  if (before >= units.size()) {
    return false;
  }
  // A lone unit (half of a surrogate pair) is no letter.
  char16_t unit = units[before];
  if (unit >= 0xD800 && unit <= 0xDFFF) {
    return false;
  }
  return platform::text::isLetter(unit);
}

bool containsPunctuation(std::string_view text) {
  std::u16string units = platform::text::toUtf16(text);
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t scalar = units[i];
    if (scalar >= 0xD800 && scalar < 0xDC00 && i + 1 < units.size()) {
      // Joins the two halves of a surrogate pair, as the punctuation test needs the full code
      // point: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step of `i` skips
      // the second half.
      scalar = 0x10000 + ((scalar - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    }
    if (platform::text::isPunctuation(scalar)) {
      return true;
    }
  }
  return false;
}

std::vector<Word> filterWords(std::string_view text, const std::vector<std::string>& allowedTags,
                              SynonymProvider* synonymProvider,
                              const platform::text::LexicalTagger& tagger,
                              std::string_view languageCode) {
  std::vector<Word> words;
  if (allowedTags.empty()) {
    return words;
  }
  for (const auto& token : tagger.tag(text, languageCode)) {
    if (std::ranges::find(allowedTags, token.tag) == allowedTags.end()) {
      continue;
    }
    keyboardkit::Utf16Range range{static_cast<int64_t>(token.location),
                                  static_cast<int64_t>(token.length)};
    if (checkSuffix(text, range)) {
      continue;
    }
    auto begin = platform::text::byteOffsetOfUtf16(text, token.location);
    auto end = platform::text::byteOffsetOfUtf16(text, token.location + token.length);
    // An offset is absent when it cannot be mapped to a byte position; the token is then skipped
    // rather than cut wrongly.
    if (!begin || !end) {
      continue;
    }
    std::string word(text.substr(*begin, *end - *begin));
    if (containsPunctuation(word)) {
      continue;
    }
    std::vector<Synonym> synonyms;
    if (synonymProvider) {
      // Copies are needed, because `word` is still used for the lookup and moved into the result
      // afterwards.
      synonyms.push_back({word, word, "adj", 1.0});
      auto found = synonymProvider->fetchSynonyms(word, kSynonymsPerWord, std::nullopt);
      synonyms.insert(synonyms.end(), found.begin(), found.end());
    }
    words.push_back({std::move(word), token.tag, range, std::move(synonyms)});
  }
  return words;
}

std::optional<CharacterSpan> characterSpanOfWord(std::string_view sentence,
                                                 keyboardkit::Utf16Range range,
                                                 std::size_t sentenceStart) {
  // Must come before the casts below, which would turn a negative number into a huge unsigned one.
  if (range.location < 0 || range.length < 0) {
    return std::nullopt;
  }
  auto begin =
      platform::text::byteOffsetOfUtf16(sentence, static_cast<std::size_t>(range.location));
  auto end = platform::text::byteOffsetOfUtf16(
      sentence, static_cast<std::size_t>(range.location + range.length));
  if (!begin || !end) {
    return std::nullopt;
  }
  // Both ends are counted from the sentence's start. For "😀 big" with range {3, 3} and start 4,
  // the bytes are 5 and 8, with 2 and 5 characters before them, which gives 6..<9.
  return CharacterSpan{sentenceStart + platform::text::characterCount(sentence.substr(0, *begin)),
                       sentenceStart + platform::text::characterCount(sentence.substr(0, *end))};
}

}  // namespace stilora
