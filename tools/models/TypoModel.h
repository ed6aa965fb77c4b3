#pragma once
// How people mistype the words of a language on its keyboard: each slip
// (a neighbouring key, two letters swapped, a letter dropped or doubled, a
// neighbouring key caught with a letter, accents or "ß" left out, a capital
// left lower case) at every place of the word, with a probability, so that
// a misspelling can be traced back to the words it may come from.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tools::models {

class Spelling;

// The word with the accents, umlauts and tildes of its letters left out.
std::u32string accentsDropped(const std::u32string& word);

// The keys next to each letter key of a layout: left and right on its row,
// and the keys about above and below it, in both cases.
std::map<char32_t, std::vector<char32_t>> adjacentKeys(const std::filesystem::path& layout);

struct Typo {
  std::string text;
  double logProbability;  // log P(typed as `text` | word meant)
};

// The slips of one word, every one different from the word.
std::vector<Typo> typosOf(const std::string& word,
                          const std::map<char32_t, std::vector<char32_t>>& adjacent);

struct Meant {
  std::string word;
  double logProbability;  // of the slip, given the word
};

struct TypoTableOptions {
  size_t entries = 0;      // misspellings kept, most likely first
  size_t capitalised = 0;  // of them, also kept with a capital first letter
  size_t perEntry = 4;     // words meant, at most
  // Below 1, the slips of rarer words get a larger share of the table than
  // their frequency alone would give them: it is the rare, long words that
  // people misspell and cannot fix with a guess.
  double priorExponent = 1.0;
};

// The most likely misspellings of `words` (each with its prior probability,
// most frequent first) that Hunspell rejects, each with the words it may
// come from; `fixed` slips (hand-written ones, real misspellings) come
// first whatever Hunspell says. A misspelling also stands in lower case for
// sentence starts, where the keyboard lower-cases the first letter, and the
// most likely ones with a capital first letter, the case carried over.
std::map<std::string, std::vector<Meant>> typoTable(
    const std::vector<std::pair<std::string, double>>& words,
    const std::vector<std::pair<std::string, Meant>>& fixed,
    const std::map<char32_t, std::vector<char32_t>>& adjacent, const Spelling& spelling,
    const TypoTableOptions& options);

}  // namespace tools::models
