#pragma once
// Guesses for a misspelled word from a word list made at build time: a trie of
// the list's words (lower-cased) walked with a bounded, keyboard-aware edit
// distance, ranked by that distance and by how often each word occurs in a
// corpus. Hunspell's own suggestion search takes tens of milliseconds per
// word; a walk of this index takes well under one.
//
// The distance prices the slips people make on a touch keyboard: a
// neighbouring key costs less than any other letter, a missing accent or
// umlaut (a long-press option of the layout) less still, two letters swapped
// less than two changes, and a doubled letter typed once or a letter typed
// twice less than any other letter dropped or added. The dictionary's
// replacement pairs (Hunspell's REP table, such as "ss" for "ß") give further
// candidates.
//
// The index is one file, mapped read-only and shared by every thread; nothing
// in it changes after it is opened, so no lookup takes a lock.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files/MappedBytes.h"

namespace platform::spellcheck {

class GuessIndex {
 public:
  struct Word {
    std::string spelling;
    std::uint32_t count = 0;  // occurrences in the corpus
  };
  struct Sources {
    std::vector<Word> words;
    // Pairs of neighbouring letter keys, in lower case.
    std::vector<std::pair<char32_t, char32_t>> neighbours;
    // A letter and one of its long-press options (a letter with an accent),
    // in lower case.
    std::vector<std::pair<char32_t, char32_t>> options;
    // Hunspell's REP pairs: `from` in a typed word may stand for `to`.
    std::vector<std::pair<std::string, std::string>> replacements;
  };

  // The file's bytes for `sources`; words that are empty or repeated are left
  // out.
  static std::string build(const Sources& sources);

  // The index in `bytes`, checked whole; absent when they are not a complete
  // index.
  static std::shared_ptr<const GuessIndex> fromBytes(std::string bytes);
  // The index in the file, mapped read-only; absent when it cannot be read or
  // is not a complete index.
  static std::shared_ptr<const GuessIndex> open(const std::filesystem::path& path);

  GuessIndex(const GuessIndex&) = delete;
  GuessIndex& operator=(const GuessIndex&) = delete;

  std::size_t wordCount() const;

  // At most `limit` listed words that `typed` may have been meant as, best
  // first; never `typed` itself. A typed capital first letter or a word typed
  // all in capitals (two letters or more) is carried over to words listed in
  // lower case.
  std::vector<std::string> guesses(std::string_view typed, std::size_t limit) const;

  // Whether `word` is listed, compared in lower case.
  bool contains(std::string_view word) const;

  // The file's sections, as the source reads them.
  struct Layout;

 private:
  GuessIndex() = default;
  static std::shared_ptr<const GuessIndex> checked(std::shared_ptr<GuessIndex> index);

  platform::files::MappedBytes file_;
  std::string_view bytes_;
  std::unique_ptr<Layout> layout_;
};

}  // namespace platform::spellcheck
