#pragma once

// The widget's own copy of the synonym dictionary reader: it shares no code
// with the keyboard's. It reads only the word and the synonym of each row
// (every record is an "adj" of score 1.0), returns rows in the file's order,
// and draws random words by rowid: the widget's copy of the database stores
// its rows ordered by the length of the headword, with a side table
// `word_length_rows` of the last rowid of each length, so a uniform draw
// over the qualifying rows is one read instead of a sort of the table. A
// file without the side table is served by a random ordering of the rows.
//
// One thread at a time; the connection closes with the provider.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "widget/Data/detail/Sqlite.h"

namespace widget {

struct Utf16Range {
  int64_t location = 0;
  int64_t length = 0;

  bool operator==(const Utf16Range&) const = default;
};

struct Synonym {
  std::string word;
  std::string synonym;
  std::string pos;
  double score = 0;

  bool operator==(const Synonym&) const = default;
};

struct Word {
  std::string text;
  std::string tag;
  Utf16Range range;
  std::vector<Synonym> synonyms;

  bool operator==(const Word&) const = default;
};

class SynonymProvider {
 public:
  // A uniform index in [0, count) for a count of at least 1.
  using RandomSource = std::function<uint64_t(uint64_t count)>;

  // Opens "synonyms-filtered" (or "synonyms") at once, read-only; a missing
  // or unreadable file leaves a provider that answers nothing, silently.
  explicit SynonymProvider(bool filtered = true, RandomSource random = {});
  SynonymProvider(const SynonymProvider&) = delete;
  SynonymProvider& operator=(const SynonymProvider&) = delete;

  bool filtered() const { return filtered_; }
  sqlite3* pointer() const { return pointer_.get(); }

  void openDatabase();

  // The rows of `with` lower-cased, in the file's order, at most
  // `synonymsLimit` (negative: no bound), none longer than
  // `synonymMaxLength` characters when given; capitalised when `with`
  // starts with an upper-case letter.
  std::vector<Synonym> fetchSynonyms(std::string_view with, int64_t synonymsLimit,
                                     std::optional<int64_t> synonymMaxLength = std::nullopt);

  // A word drawn in proportion to its rows among those of at most
  // `wordMaxLength` characters, with its synonyms; none when no row
  // qualifies or the file cannot be read.
  std::optional<Word> fetchRandomWord(std::optional<int64_t> wordMaxLength, int64_t synonymsLimit,
                                      std::optional<int64_t> synonymMaxLength = std::nullopt);

 private:
  std::vector<Synonym> executeQuery(sqlite3_stmt* statement, bool capitalized);
  sqlite3_stmt* statement(detail::Statement& slot, const char* sql);
  // How many rows qualify for a random draw, from the side table.
  std::optional<int64_t> qualifyingRows(std::optional<int64_t> wordMaxLength);

  bool filtered_;
  RandomSource random_;
  detail::Connection pointer_;
  bool hasLengthTable_ = false;
  detail::Statement synonyms_;
  detail::Statement synonymsUpToLength_;
  detail::Statement rowById_;
  detail::Statement lastRowUpToLength_;
  detail::Statement lastRow_;
};

}  // namespace widget
