#pragma once
// A word list held for prefix completion. Hunspell has no completion call, so
// completions come from the language's list of known words, held by length and
// then by case-folded spelling so that a look-up is a few binary searches.
//
// The index lives in a string table (one table per length in characters, the
// folded spelling as key and the word as value): made in memory from a word
// list, or mapped read-only from the file that build() wrote at build time,
// which costs the keyboard only the pages its look-ups touch.
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/StringTable.h"

namespace platform::spellcheck {

class CompletionIndex {
 public:
  CompletionIndex() = default;
  // Empty entries are ignored; duplicates stay.
  explicit CompletionIndex(const std::vector<std::string>& words);
  // One word per line (LF or CR LF).
  static CompletionIndex parse(std::string_view contents);
  // The words of such a list, empty lines left out.
  static std::vector<std::string> parseWords(std::string_view contents);
  // The index's file for `words`, as open() reads it.
  static std::string build(const std::vector<std::string>& words);
  // The index in a file that build() wrote, mapped read-only; absent when it
  // cannot be read or is not such a file.
  static std::optional<CompletionIndex> open(const std::filesystem::path& path);

  std::size_t size() const { return size_; }

  // The listed words that begin with `prefix` after case folding, shortest
  // first (in characters), then alphabetically by folded spelling, at most
  // `limit`. A word listed all in lower case takes the prefix's
  // capitalisation: all capitals when the prefix has two or more letters and
  // all of them are capitals, else a capital first letter when the prefix
  // begins with one. The empty prefix completes nothing.
  std::vector<std::string> completions(std::string_view prefix, std::size_t limit) const;

 private:
  explicit CompletionIndex(std::shared_ptr<const platform::files::StringTable> table);

  // Table n holds the words of n characters.
  static constexpr unsigned kLookupsBetweenPageReleases = 32;

  std::shared_ptr<const platform::files::StringTable> table_;
  std::size_t size_ = 0;
  // Shared by copies, which read the same file.
  std::shared_ptr<std::atomic<unsigned>> lookups_ = std::make_shared<std::atomic<unsigned>>(0);
};

}  // namespace platform::spellcheck
