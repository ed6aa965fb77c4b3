#pragma once
// A word list held for prefix completion. Hunspell has no completion call, so
// completions come from the language's list of known words, held by length and
// then by case-folded spelling so that a look-up is a few binary searches.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform::spellcheck {

class CompletionIndex {
 public:
  CompletionIndex() = default;
  // Empty entries are ignored; duplicates stay.
  explicit CompletionIndex(const std::vector<std::string>& words);
  // One word per line (LF or CR LF).
  static CompletionIndex parse(std::string_view contents);

  std::size_t size() const { return size_; }

  // The listed words that begin with `prefix` after case folding, shortest
  // first (in characters), then alphabetically by folded spelling, at most
  // `limit`. A word listed all in lower case takes the prefix's
  // capitalisation: all capitals when the prefix has two or more letters and
  // all of them are capitals, else a capital first letter when the prefix
  // begins with one. The empty prefix completes nothing.
  std::vector<std::string> completions(std::string_view prefix, std::size_t limit) const;

 private:
  struct Entry {
    std::string folded;
    std::string word;
    bool lowercase = false;
  };
  // Indexed by the word's length in characters.
  std::vector<std::vector<Entry>> byLength_;
  std::size_t size_ = 0;
};

}  // namespace platform::spellcheck
