#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "KeyboardKit/Text/Utf16Range.h"

namespace stilora {

// One row of the synonym dictionary: a headword and one of its synonyms.
struct Synonym {
  std::string word;     // the headword, as stored (lower case)
  std::string synonym;  // case-adjusted to the looked-up word
  std::string pos;      // part-of-speech label; the keyboard's own adjectives are "adj"
  double score = 0;     // higher is better

  bool operator==(const Synonym&) const = default;
};

// A word of the user's text (or a headword) with its synonyms, best first.
struct Word {
  std::string text;
  // The tagger's lexical class, or the dictionary's label for a random word.
  std::string tag;
  keyboardkit::Utf16Range range;  // where the word stands in its text
  std::vector<Synonym> synonyms;

  bool operator==(const Word&) const = default;
};

}  // namespace stilora

template <>
struct std::hash<stilora::Synonym> {
  std::size_t operator()(const stilora::Synonym& synonym) const noexcept;
};

template <>
struct std::hash<stilora::Word> {
  std::size_t operator()(const stilora::Word& word) const noexcept;
};
