#include "platform/spellcheck/CompletionIndex.h"

#include <algorithm>
#include <tuple>

#include "platform/text/CaseMap.h"
#include "platform/text/CharClass.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Normalize.h"

namespace platform::spellcheck {
namespace {

std::string foldedKey(std::string_view text) {
  return platform::text::caseFolded(platform::text::nfc(text));
}

enum class Capitalisation { asListed, firstCapital, allCapitals };

Capitalisation capitalisationOf(std::string_view prefix) {
  std::size_t letters = 0;
  std::size_t capitals = 0;
  bool firstIsCapital = false;
  for (char32_t scalar : platform::text::scalars(prefix)) {
    if (!platform::text::isLetter(scalar)) continue;
    bool capital = platform::text::isUppercase(scalar);
    if (letters == 0) firstIsCapital = capital;
    ++letters;
    if (capital) ++capitals;
  }
  if (letters >= 2 && capitals == letters) return Capitalisation::allCapitals;
  if (firstIsCapital) return Capitalisation::firstCapital;
  return Capitalisation::asListed;
}

std::string withCapitalisation(const std::string& word, Capitalisation capitalisation) {
  switch (capitalisation) {
    case Capitalisation::asListed:
      return word;
    case Capitalisation::allCapitals:
      return platform::text::uppercased(word);
    case Capitalisation::firstCapital: {
      auto first = platform::text::characterAt(word, 0);
      if (!first) return word;
      return platform::text::uppercased(*first) + word.substr(first->size());
    }
  }
  return word;
}

}  // namespace

CompletionIndex::CompletionIndex(const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    if (word.empty()) continue;
    std::size_t length = platform::text::characterCount(word);
    if (byLength_.size() <= length) byLength_.resize(length + 1);
    byLength_[length].push_back(
        Entry{foldedKey(word), word, platform::text::lowercased(word) == word});
    ++size_;
  }
  for (auto& bucket : byLength_) {
    std::sort(bucket.begin(), bucket.end(), [](const Entry& a, const Entry& b) {
      return std::tie(a.folded, a.word) < std::tie(b.folded, b.word);
    });
  }
}

CompletionIndex CompletionIndex::parse(std::string_view contents) {
  std::vector<std::string> words;
  while (!contents.empty()) {
    std::size_t end = contents.find('\n');
    std::string_view line = contents.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) words.emplace_back(line);
    if (end == std::string_view::npos) break;
    contents.remove_prefix(end + 1);
  }
  return CompletionIndex(words);
}

std::vector<std::string> CompletionIndex::completions(std::string_view prefix,
                                                      std::size_t limit) const {
  std::vector<std::string> result;
  if (prefix.empty() || limit == 0) return result;
  const std::string key = foldedKey(prefix);
  const Capitalisation capitalisation = capitalisationOf(prefix);
  // Folding can change the length ("ß" folds to "ss"), so every bucket is
  // searched; empty ones cost nothing.
  for (const auto& bucket : byLength_) {
    auto first =
        std::lower_bound(bucket.begin(), bucket.end(), key,
                         [](const Entry& e, const std::string& k) { return e.folded < k; });
    for (auto it = first; it != bucket.end() && it->folded.starts_with(key); ++it) {
      result.push_back(it->lowercase ? withCapitalisation(it->word, capitalisation) : it->word);
      if (result.size() == limit) return result;
    }
  }
  return result;
}

}  // namespace platform::spellcheck
