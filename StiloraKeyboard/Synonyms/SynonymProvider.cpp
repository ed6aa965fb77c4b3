/*
 * Looks up synonyms and random headwords in a read-only SQLite file chosen by language and by the
 * filtered flag. Opening only stores the connection; each query is prepared on first use, kept in
 * its slot and reused after a reset. A fetch picks the slot, binds the values and lets
 * executeQuery turn the rows into Synonym values. Failures are not reported: without a file,
 * connection or statement, the fetches return an empty list or no word.
 */
#include "StiloraKeyboard/Synonyms/SynonymProvider.h"

#include <sqlite3.h>

#include <utility>

#include "platform/files/Bundle.h"
#include "platform/text/CaseMap.h"
#include "platform/text/CharClass.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Utf16.h"

namespace stilora {
namespace {

// Every query selects the columns in the file's order and reads them by
// position; the key, the lengths and the limits are always bound.
constexpr const char* kSynonyms =
    "SELECT word, synonym, pos, score FROM synonyms WHERE word = ?1 "
    "ORDER BY score DESC LIMIT ?2";
// The length limit is ?3, so that ?1 and ?2 mean the same in both synonym queries and
// fetchSynonyms can bind them in one place.
constexpr const char* kSynonymsUpToLength =
    "SELECT word, synonym, pos, score FROM synonyms WHERE word = ?1 AND LENGTH(synonym) <= ?3 "
    "ORDER BY score DESC LIMIT ?2";
// Draws a row, not a headword, so a word with ten synonyms is ten times as likely as a word with
// one.
constexpr const char* kRandomWord =
    "SELECT word, synonym, pos, score FROM synonyms ORDER BY RANDOM() LIMIT 1";
constexpr const char* kRandomWordUpToLength =
    "SELECT word, synonym, pos, score FROM synonyms WHERE LENGTH(word) <= ?1 "
    "ORDER BY RANDOM() LIMIT 1";

// English sits at the bundle's root; other languages in a folder of their
// own, so that none of them can fall back to the English file.
std::optional<platform::files::Bundle::Path> resourcePath(bool filtered,
                                                          const std::string& languageCode) {
  const char* name = filtered ? "synonyms-filtered" : "synonyms";
  if (languageCode == "en") return platform::files::Bundle::main().pathForResource(name, "sqlite");
  // Without a language code no file is chosen, and the provider stays without a database.
  if (languageCode.empty()) return std::nullopt;
  return platform::files::Bundle::main().pathForResource(name, "sqlite", languageCode);
}

// A file: URI for SQLite: the characters that end a path there are escaped.
std::string fileUri(const std::string& path) {
  std::string uri = "file:";
  for (char c : path) {
    // Escaping happens in a single pass, so the added percent signs are not escaped again: "a#b"
    // becomes "a%23b".
    if (c == '%' || c == '?' || c == '#') {
      static constexpr char kHex[] = "0123456789ABCDEF";
      uri += '%';
      uri += kHex[static_cast<unsigned char>(c) >> 4];
      uri += kHex[static_cast<unsigned char>(c) & 0xF];
    } else {
      uri += c;
    }
  }
  // With immutable=1 SQLite takes no locks and does not look for changes, so the file must stay
  // unchanged while it is open.
  return uri + "?immutable=1";
}

// Raises the first character and lowers all the others, so "ice Cold" becomes "Ice cold". It works
// on a whole character, which keeps a combining mark with its letter.
std::string capitalizedSynonym(std::string_view synonym) {
  const std::optional<std::string_view> first = platform::text::characterAt(synonym, 0);
  if (!first) return std::string(synonym);
  return platform::text::uppercased(*first) +
         platform::text::lowercased(synonym.substr(first->size()));
}

// The view points into SQLite's memory and lasts only until the statement moves on or is reset, so
// callers must copy it. The column must not be NULL, which executeQuery checks first.
std::string_view columnText(sqlite3_stmt* statement, int column) {
  const unsigned char* text = sqlite3_column_text(statement, column);
  return {reinterpret_cast<const char*>(text),
          static_cast<std::size_t>(sqlite3_column_bytes(statement, column))};
}

}  // namespace

void SynonymProvider::StatementDeleter::operator()(sqlite3_stmt* statement) const {
  sqlite3_finalize(statement);
}

SynonymProvider::SynonymProvider(bool filtered, std::string languageCode)
    : filtered_(filtered), languageCode_(std::move(languageCode)) {
  openDatabase(filtered_);
}

SynonymProvider::~SynonymProvider() { close(); }

// The statements go first, because sqlite3_close refuses to close a connection that still has
// some. Clearing the pointer makes a second call harmless.
void SynonymProvider::close() {
  synonyms_.reset();
  synonymsUpToLength_.reset();
  randomWord_.reset();
  randomWordUpToLength_.reset();
  if (pointer_) sqlite3_close(pointer_);
  pointer_ = nullptr;
}

// Can be called again to switch between the two files: closing first also drops the statements
// prepared for the old one. If the new file cannot be opened, the provider is left without a
// database.
void SynonymProvider::openDatabase(bool filtered) {
  close();
  filtered_ = filtered;
  const auto path = resourcePath(filtered, languageCode_);
  if (!path) return;
  sqlite3* handle = nullptr;
  const int status = sqlite3_open_v2(fileUri(path->string()).c_str(), &handle,
                                     SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
  if (status != SQLITE_OK) {
    // SQLite hands back a handle even on failure; it holds the error only.
    sqlite3_close(handle);
    return;
  }
  pointer_ = handle;
}

// Once a slot is filled, `sql` is ignored, so each slot must always be used with the same query. A
// failed prepare leaves the slot empty, and the next call tries again.
sqlite3_stmt* SynonymProvider::statement(Statement& slot, const char* sql) {
  if (!slot && pointer_) {
    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare_v2(pointer_, sql, -1, &prepared, nullptr) == SQLITE_OK)
      slot.reset(prepared);
    else
      sqlite3_finalize(prepared);
  }
  return slot.get();
}

std::vector<Synonym> SynonymProvider::executeQuery(sqlite3_stmt* statement, bool capitalized) {
  std::vector<Synonym> rows;
  if (!statement) return rows;
  // Any result other than a row ends the loop, an error as well as the normal end, and the rows
  // read so far are returned.
  while (sqlite3_step(statement) == SQLITE_ROW) {
    // A NULL text ends the read: the rows before it are the answer.
    if (sqlite3_column_type(statement, 0) == SQLITE_NULL ||
        sqlite3_column_type(statement, 1) == SQLITE_NULL ||
        sqlite3_column_type(statement, 2) == SQLITE_NULL)
      break;
    Synonym row;
    row.word = columnText(statement, 0);
    const std::string_view synonym = columnText(statement, 1);
    row.synonym = capitalized ? capitalizedSynonym(synonym) : std::string(synonym);
    row.pos = columnText(statement, 2);
    row.score = sqlite3_column_double(statement, 3);
    rows.push_back(std::move(row));
  }
  // Needed on each way out of the loop: a statement left in mid-read could not take new bindings
  // for the next lookup.
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  return rows;
}

// For "Happy" the key is "happy" and the flag is set, so a stored "glad" comes back as "Glad",
// while the row's `word` stays as stored.
std::vector<Synonym> SynonymProvider::fetchSynonyms(std::string_view with, int64_t synonymsLimit,
                                                    std::optional<int64_t> synonymMaxLength) {
  const std::string key = platform::text::lowercased(with);
  const std::optional<char32_t> first = platform::text::firstScalar(with);
  // Only the first code point counts, so "BIG" yields "Large" and not "LARGE".
  const bool capitalized = first && platform::text::isUppercase(*first);
  sqlite3_stmt* query = synonymMaxLength ? statement(synonymsUpToLength_, kSynonymsUpToLength)
                                         : statement(synonyms_, kSynonyms);
  if (!query) return {};
  // SQLITE_TRANSIENT makes SQLite take its own copy of the key.
  sqlite3_bind_text(query, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  // In SQLite a limit of zero gives no rows and a negative one means no limit.
  sqlite3_bind_int64(query, 2, synonymsLimit);
  if (synonymMaxLength) sqlite3_bind_int64(query, 3, *synonymMaxLength);
  return executeQuery(query, capitalized);
}

std::optional<Word> SynonymProvider::fetchRandomWord(std::optional<int64_t> wordMaxLength,
                                                     int64_t synonymsLimit,
                                                     std::optional<int64_t> synonymMaxLength) {
  sqlite3_stmt* query = wordMaxLength ? statement(randomWordUpToLength_, kRandomWordUpToLength)
                                      : statement(randomWord_, kRandomWord);
  if (!query) return std::nullopt;
  if (wordMaxLength) sqlite3_bind_int64(query, 1, *wordMaxLength);
  // Only the headword and its label are used from this row; its synonym is dropped, so its case
  // does not matter.
  std::vector<Synonym> rows = executeQuery(query, false);
  // Happens when the table is empty or no headword is short enough.
  if (rows.empty()) return std::nullopt;
  Word word;
  word.text = std::move(rows.front().word);
  word.tag = std::move(rows.front().pos);
  // The word is its own text here, so the range starts at 0 and covers all of it.
  word.range = {0, static_cast<int64_t>(platform::text::utf16Length(word.text))};
  // A second query collects the synonyms. The list may be empty when `synonymMaxLength` rules them
  // all out; the word is returned even so.
  word.synonyms = fetchSynonyms(word.text, synonymsLimit, synonymMaxLength);
  return word;
}

}  // namespace stilora
