/*
 * Looks up synonyms and draws random headwords from a read-only SQLite file. The constructor opens
 * the file and checks for the side table; `fetchRandomWord` uses that flag to choose between a
 * rowid draw and a random ordering, then calls `fetchSynonyms` for the word it drew. The
 * provider's own statements are prepared on first use and reset after each run, so a later call
 * can bind them again. Without a connection no statement can be prepared, and lookups end in an
 * empty result.
 */
#include "widget/Data/SynonymProvider.h"

#include <random>

#include "platform/files/Bundle.h"
#include "platform/text/CaseMap.h"
#include "platform/text/CharClass.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Utf16.h"

namespace widget {
namespace {

constexpr const char* kSynonyms = "SELECT word, synonym FROM synonyms WHERE word = ?1 LIMIT ?2";
// ?1 and ?2 mean the same as in `kSynonyms`, so `fetchSynonyms` binds both queries with one
// sequence of calls and adds ?3 here. SQLite's length() counts characters of a text, not bytes.
constexpr const char* kSynonymsUpToLength =
    "SELECT word, synonym FROM synonyms WHERE word = ?1 AND length(synonym) <= ?3 LIMIT ?2";
constexpr const char* kRowById = "SELECT word, synonym FROM synonyms WHERE rowid = ?1";
// The bound need not be listed itself: with entries for 3 and 5, a bound of 4 takes the entry for
// 3. A bound below the smallest entry gives no row.
constexpr const char* kLastRowUpToLength =
    "SELECT last_rowid FROM word_length_rows WHERE max_length <= ?1 "
    "ORDER BY max_length DESC LIMIT 1";
constexpr const char* kLastRow = "SELECT max(rowid) FROM synonyms";
// Files without the side table: a random ordering of the qualifying rows.
constexpr const char* kRandomRow = "SELECT word, synonym FROM synonyms ORDER BY random() LIMIT 1";
constexpr const char* kRandomRowUpToLength =
    "SELECT word, synonym FROM synonyms WHERE length(word) <= ?1 ORDER BY random() LIMIT 1";

// The engine is shared because std::function copies its target: copies then continue one sequence
// instead of repeating it. `count` must be at least 1, since 0 - 1 wraps to the largest uint64_t.
SynonymProvider::RandomSource seededSource() {
  auto engine = std::make_shared<std::mt19937_64>(std::random_device{}());
  return [engine](uint64_t count) {
    return std::uniform_int_distribution<uint64_t>(0, count - 1)(*engine);
  };
}

// Lowers everything after the first character, so "new York" becomes "New york". The cut uses the
// size of the original character, because upper-casing can change its byte length.
std::string capitalizedSynonym(std::string_view synonym) {
  const std::optional<std::string_view> first = platform::text::characterAt(synonym, 0);
  if (!first) return std::string(synonym);
  return platform::text::uppercased(*first) +
         platform::text::lowercased(synonym.substr(first->size()));
}

}  // namespace

SynonymProvider::SynonymProvider(bool filtered, RandomSource random)
    : filtered_(filtered), random_(random ? std::move(random) : seededSource()) {
  openDatabase();
}

// Statements are released before the connection they were prepared on, as SQLite cannot fully
// close a connection that still has some. The member order gives the destructor the same sequence.
void SynonymProvider::openDatabase() {
  synonyms_.reset();
  synonymsUpToLength_.reset();
  rowById_.reset();
  lastRowUpToLength_.reset();
  lastRow_.reset();
  pointer_.reset();
  hasLengthTable_ = false;
  const auto path = platform::files::Bundle::main().pathForResource(
      filtered_ ? "synonyms-filtered" : "synonyms", "sqlite");
  if (!path) return;
  pointer_ = detail::openReadOnly(*path);
  const detail::Statement probe = detail::prepare(
      pointer_.get(),
      "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'word_length_rows'");
  hasLengthTable_ = probe && sqlite3_step(probe.get()) == SQLITE_ROW;
}

// A failed prepare leaves the slot empty, so the next call tries again.
sqlite3_stmt* SynonymProvider::statement(detail::Statement& slot, const char* sql) {
  if (!slot) slot = detail::prepare(pointer_.get(), sql);
  return slot.get();
}

std::vector<Synonym> SynonymProvider::executeQuery(sqlite3_stmt* statement, bool capitalized) {
  std::vector<Synonym> rows;
  if (!statement) return rows;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    std::optional<std::string> word = detail::columnText(statement, 0);
    // A null in either column ends the reading but keeps the rows gathered so far.
    if (!word) break;
    std::optional<std::string> synonym = detail::columnText(statement, 1);
    if (!synonym) break;
    rows.push_back({std::move(*word),
                    capitalized ? capitalizedSynonym(*synonym) : std::move(*synonym), "adj", 1.0});
  }
  // A statement must be reset before it takes new bindings, and the reset keeps the old ones,
  // hence the second call.
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  return rows;
}

std::vector<Synonym> SynonymProvider::fetchSynonyms(std::string_view with, int64_t synonymsLimit,
                                                    std::optional<int64_t> synonymMaxLength) {
  sqlite3_stmt* query = synonymMaxLength ? statement(synonymsUpToLength_, kSynonymsUpToLength)
                                         : statement(synonyms_, kSynonyms);
  if (!query) return {};
  const std::string key = platform::text::lowercased(with);
  // Read from `with`, since the key has lost its case: "Happy" looks up "happy" and answers
  // "Glad".
  const std::optional<char32_t> first = platform::text::firstScalar(with);
  sqlite3_bind_text(query, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int64(query, 2, synonymsLimit);
  if (synonymMaxLength) sqlite3_bind_int64(query, 3, *synonymMaxLength);
  return executeQuery(query, first && platform::text::isUppercase(*first));
}

// The last qualifying rowid serves as the count, which relies on rowids running from 1 without
// gaps, shortest headword first.
std::optional<int64_t> SynonymProvider::qualifyingRows(std::optional<int64_t> wordMaxLength) {
  sqlite3_stmt* query = wordMaxLength ? statement(lastRowUpToLength_, kLastRowUpToLength)
                                      : statement(lastRow_, kLastRow);
  if (!query) return std::nullopt;
  if (wordMaxLength) sqlite3_bind_int64(query, 1, *wordMaxLength);
  std::optional<int64_t> rows;
  // max(rowid) over an empty table still gives one row, holding NULL, which would otherwise read
  // as 0.
  if (sqlite3_step(query) == SQLITE_ROW && sqlite3_column_type(query, 0) != SQLITE_NULL)
    rows = sqlite3_column_int64(query, 0);
  sqlite3_reset(query);
  sqlite3_clear_bindings(query);
  return rows;
}

std::optional<Word> SynonymProvider::fetchRandomWord(std::optional<int64_t> wordMaxLength,
                                                     int64_t synonymsLimit,
                                                     std::optional<int64_t> synonymMaxLength) {
  std::vector<Synonym> rows;
  if (hasLengthTable_) {
    const std::optional<int64_t> count = qualifyingRows(wordMaxLength);
    if (!count || *count < 1) return std::nullopt;
    sqlite3_stmt* query = statement(rowById_, kRowById);
    if (!query) return std::nullopt;
    // Shifts the index to a rowid: a count of 5 draws 0 to 4 and reads rows 1 to 5.
    sqlite3_bind_int64(query, 1, static_cast<int64_t>(random_(static_cast<uint64_t>(*count))) + 1);
    rows = executeQuery(query, false);
  } else {
    const detail::Statement query =
        detail::prepare(pointer_.get(), wordMaxLength ? kRandomRowUpToLength : kRandomRow);
    if (!query) return std::nullopt;
    if (wordMaxLength) sqlite3_bind_int64(query.get(), 1, *wordMaxLength);
    rows = executeQuery(query.get(), false);
  }
  if (rows.empty()) return std::nullopt;
  Word word;
  word.text = std::move(rows.front().word);
  word.tag = "adj";
  word.range = {0, static_cast<int64_t>(platform::text::utf16Length(word.text))};
  // The drawn row only picks the headword; its synonyms are looked up afresh, so a limit of 0
  // gives a word without any.
  word.synonyms = fetchSynonyms(word.text, synonymsLimit, synonymMaxLength);
  return word;
}

}  // namespace widget
