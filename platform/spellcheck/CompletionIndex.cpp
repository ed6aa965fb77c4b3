#include "platform/spellcheck/CompletionIndex.h"

#include <algorithm>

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

std::string CompletionIndex::build(const std::vector<std::string>& words) {
  // Indexed by the word's length in characters.
  std::vector<platform::files::StringTable::Entries> byLength;
  for (const std::string& word : words) {
    if (word.empty()) continue;
    std::size_t length = platform::text::characterCount(word);
    if (byLength.size() <= length) byLength.resize(length + 1);
    byLength[length].emplace_back(foldedKey(word), word);
  }
  // Most words are their own folded spelling: their value is left empty
  // ("as the key"; no word is empty), which keeps the file near the size of
  // the list.
  for (auto& bucket : byLength) {
    std::sort(bucket.begin(), bucket.end());
    for (auto& [folded, word] : bucket)
      if (word == folded) word.clear();
  }
  return platform::files::StringTable::build(byLength);
}

CompletionIndex::CompletionIndex(const std::vector<std::string>& words)
    : CompletionIndex(platform::files::StringTable::fromBytes(build(words))) {}

CompletionIndex::CompletionIndex(std::shared_ptr<const platform::files::StringTable> table)
    : table_(std::move(table)) {
  for (std::size_t length = 0; length < table_->tableCount(); ++length)
    size_ += table_->size(length);
}

std::optional<CompletionIndex> CompletionIndex::open(const std::filesystem::path& path) {
  auto table = platform::files::StringTable::open(path);
  if (!table) return std::nullopt;
  return CompletionIndex(std::move(table));
}

CompletionIndex CompletionIndex::parse(std::string_view contents) {
  return CompletionIndex(parseWords(contents));
}

std::vector<std::string> CompletionIndex::parseWords(std::string_view contents) {
  std::vector<std::string> words;
  while (!contents.empty()) {
    std::size_t end = contents.find('\n');
    std::string_view line = contents.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) words.emplace_back(line);
    if (end == std::string_view::npos) break;
    contents.remove_prefix(end + 1);
  }
  return words;
}

std::vector<std::string> CompletionIndex::completions(std::string_view prefix,
                                                      std::size_t limit) const {
  std::vector<std::string> result;
  if (prefix.empty() || limit == 0) return result;
  const std::string key = foldedKey(prefix);
  const Capitalisation capitalisation = capitalisationOf(prefix);
  if (!table_) return result;
  // Each look-up searches every length's table, touching pages all over the
  // file; at a keystroke each they would soon make most of it resident.
  // Releasing after every look-up would fault the same searches' pages back
  // each time (measured: a look-up 3 us -> 12 us); after 32, the pages of the
  // prefixes typed lately stay, and the keyboard holds about 1 MB more.
  struct ReleasePages {
    const CompletionIndex& index;
    ~ReleasePages() {
      if (index.lookups_->fetch_add(1) % kLookupsBetweenPageReleases ==
          kLookupsBetweenPageReleases - 1)
        index.table_->releaseResidentPages();
    }
  } releasePages{*this};
  // Folding can change the length ("ß" folds to "ss"), so every bucket is
  // searched; empty ones cost nothing.
  for (std::size_t length = 0; length < table_->tableCount(); ++length) {
    for (std::size_t at = table_->lowerBound(length, key);
         at < table_->size(length) && table_->key(length, at).starts_with(key); ++at) {
      const std::string_view value = table_->value(length, at);
      std::string word(value.empty() ? table_->key(length, at) : value);
      const bool lowercase = platform::text::lowercased(word) == word;
      result.push_back(lowercase ? withCapitalisation(word, capitalisation) : std::move(word));
      if (result.size() == limit) return result;
    }
  }
  return result;
}

}  // namespace platform::spellcheck
