#pragma once

// The offline synonym dictionary: an SQLite file shipped in the keyboard's
// bundle ("synonyms", or "synonyms-filtered" for the widget's variant; German
// and Spanish in the bundle's de/ and es/ folders). The provider only reads:
// the file is opened read-only and immutable, and a missing file is never
// created.
//
// Creation never fails. A provider whose file is missing or unreadable
// answers every question with nothing, exactly like a word without synonyms.
// A language without its own file answers nothing rather than offering
// another language's words.
//
// Main thread only; one connection per provider, no locks.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "StiloraKeyboard/Synonyms/Synonym.h"

struct sqlite3;
struct sqlite3_stmt;

namespace stilora {

class SynonymProvider {
 public:
  explicit SynonymProvider(bool filtered = false, std::string languageCode = "en");
  ~SynonymProvider();
  SynonymProvider(const SynonymProvider&) = delete;
  SynonymProvider& operator=(const SynonymProvider&) = delete;

  bool filtered() const { return filtered_; }
  const std::string& languageCode() const { return languageCode_; }
  // The open database; null until opened and after a failed open.
  sqlite3* pointer() const { return pointer_; }

  // Opens the resource for `filtered` in place of whatever was open.
  void openDatabase(bool filtered);

  // The synonyms of `word` (looked up lower-cased), best first, at most
  // `synonymsLimit` of them (a negative limit places no bound) and, when
  // given, none longer than `synonymMaxLength` characters (code points).
  // A word that starts with an upper-case letter gets its synonyms
  // capitalised: first character upper case, the rest lower case.
  std::vector<Synonym> fetchSynonyms(std::string_view with, int64_t synonymsLimit,
                                     std::optional<int64_t> synonymMaxLength = std::nullopt);

  // A random headword (at most `wordMaxLength` characters when given) with
  // its synonyms as fetchSynonyms gives them; none when no row qualifies.
  std::optional<Word> fetchRandomWord(std::optional<int64_t> wordMaxLength, int64_t synonymsLimit,
                                      std::optional<int64_t> synonymMaxLength = std::nullopt);

 private:
  struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const;
  };
  using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

  void close();
  // The statement for `sql`, prepared on first use and kept in `slot`;
  // null when it cannot be prepared.
  sqlite3_stmt* statement(Statement& slot, const char* sql);
  std::vector<Synonym> executeQuery(sqlite3_stmt* statement, bool capitalized);

  bool filtered_;
  std::string languageCode_;
  sqlite3* pointer_ = nullptr;
  Statement synonyms_;
  Statement synonymsUpToLength_;
  Statement randomWord_;
  Statement randomWordUpToLength_;
};

}  // namespace stilora
