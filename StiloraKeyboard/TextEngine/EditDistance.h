#pragma once
// Closeness of words for the user-dictionary suggestion: the unrestricted
// Damerau-Levenshtein distance over characters, and the search for the
// dictionary word nearest to the current word within a threshold that grows
// with the word's length.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "StiloraKeyboard/TextEngine/TextEngineContext.h"
#include "StiloraKeyboard/TextEngine/TextReplacement.h"
#include "platform/core/Result.h"

namespace stilora {

class UserDictionaryStore;

// The distance routine's failures. Its table always has its two extra rows
// and columns, so neither can happen; they are kept for callers that switch
// on them.
struct LevenshteinError {
  enum class Code : int64_t { outOfBounds = 1, insufficientNumberOfElements };
  static constexpr std::string_view errorDomain = "stilora.LevenshteinError";
  Code code = Code::outOfBounds;
  int64_t errorCode() const { return static_cast<int64_t>(code); }
  friend bool operator==(const LevenshteinError&, const LevenshteinError&) = default;
};

struct CalculateEditDistancesError {
  enum class Code : int64_t { invalidCurrentWord = 1, noWordsFoundWithinGivenThreshold };
  static constexpr std::string_view errorDomain = "stilora.CalculateEditDistancesError";
  Code code = Code::invalidCurrentWord;
  int64_t errorCode() const { return static_cast<int64_t>(code); }
  friend bool operator==(const CalculateEditDistancesError&,
                         const CalculateEditDistancesError&) = default;
};

// The edit distance of `a` and `b` with insertions, deletions, substitutions
// and transpositions of adjacent characters, each at cost 1, in the
// unrestricted form (Lowrance and Wagner: a transposed pair may be edited
// further). Characters are extended grapheme clusters; canonically
// equivalent characters are equal.
platform::Result<int> levenshteinDistance(std::string_view a, std::string_view b);

// The search threshold for a word of `length` characters: 0 (no search) up
// to 2, 1 up to 4, 2 up to 10, 3 from 11.
int editDistanceThreshold(std::size_t length);

struct NearestWord {
  std::string word;
  int distance = 0;
  friend bool operator==(const NearestWord&, const NearestWord&) = default;
};

// The word of `words` nearest to `currentWord`, among those whose length is
// within one character of it and whose first character equals its first
// character. Fails with `invalidCurrentWord` without a current word and with
// `noWordsFoundWithinGivenThreshold` when the threshold is below 1 or no word
// lies within it. Of several words at the smallest distance the first in
// `words` wins.
platform::Result<NearestWord> nearestWord(const std::optional<std::string>& currentWord,
                                          const std::vector<std::string>& words, int threshold);

// The same with the context's current word, delimited by the prediction
// configuration's allowed characters.
int editDistanceThreshold(const TextEngineContext& context);
platform::Result<NearestWord> nearestWord(const TextEngineContext& context,
                                          const std::vector<std::string>& words, int threshold);

// The suggestion of the nearest user-dictionary word for the current word:
// the words are the store's user words followed by its lexicon words, the
// threshold and the word searched for come from the context, and `word` and
// `range` (the pipeline's current word, delimited without allowed
// characters) fill the record. None when the search fails or without a word
// or range.
std::optional<TextReplacement> userDictionaryCorrection(
    const TextEngineContext& context, const UserDictionaryStore& store,
    const std::optional<std::string>& word, const std::optional<Range<CharacterPosition>>& range);
// The same with the current environment's store.
std::optional<TextReplacement> userDictionaryCorrection(
    const TextEngineContext& context, const std::optional<std::string>& word,
    const std::optional<Range<CharacterPosition>>& range);

}  // namespace stilora
