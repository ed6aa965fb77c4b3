#pragma once
// The per-language word lists that steer the suggestions, read from the main
// bundle's "<language code>/<name>.txt" files, and the common-corrections
// table "<language code>/corrections.json". The build writes a string table
// ("<name>.table", see platform/files/StringTable.h) beside the lists it
// generates; a loader reads that form when it is there, mapped read-only, and
// the text or JSON form otherwise, with the same answers.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/Bundle.h"
#include "platform/files/StringTable.h"

namespace stilora {

struct WordList {
  std::vector<std::string> profanityList;
  std::vector<std::string> abbreviationsList;
  std::vector<std::string> knownWords;
  friend bool operator==(const WordList&, const WordList&) = default;
};

using CommonCorrections = std::map<std::string, std::string>;

// The bytes of a regular file; absent when it is missing or unreadable.
std::optional<std::string> readFileContents(const std::filesystem::path& path);

// The lines of `contents`, split at every newline character (U+000A to
// U+000D, U+0085, U+2028, U+2029; a CR LF pair leaves an empty line between
// its two characters), empty lines dropped. Works on bytes: text that is not
// UTF-8 splits at the same places.
std::vector<std::string_view> splitLines(std::string_view contents);
// The byte length of the newline character at `at` in `text`, 0 when none
// starts there.
std::size_t newlineLength(std::string_view text, std::size_t at);

// The word-list format: UTF-8 text, lines separated by any newline character
// (U+000A to U+000D, U+0085, U+2028, U+2029), each backslash-"n" in a line
// turned into a line feed, empty lines dropped, nothing else changed. Text
// that is not UTF-8 gives the empty list.
std::vector<std::string> parseWordList(std::string_view contents);

// Whether `name` is "<language code>/<list name>", both parts non-empty and
// made of ASCII letters, digits, "_" and "-".
bool isWordListName(std::string_view name);

// The entries of resource `name` of type "txt" (such as "en/known_words");
// empty when the name is not a word-list name or the file is missing or
// unreadable.
std::vector<std::string> loadWordList(std::string_view name, const platform::files::Bundle& bundle);
std::vector<std::string> loadWordList(std::string_view name);

// The profanity, abbreviations and known-words lists of a language; a missing
// file empties only its own list.
WordList getWordLists(std::string_view languageCode, const platform::files::Bundle& bundle);
WordList getWordLists(std::string_view languageCode);

// A JSON object whose members are all strings; anything else is absent.
std::optional<CommonCorrections> decodeCorrections(std::string_view bytes);

// The table form of a word list: its entries in order.
std::string wordListTable(const std::vector<std::string>& entries);
// The entries of a word list's table; absent when `table` is not one.
std::optional<std::vector<std::string>> wordListOf(const platform::files::StringTable& table);

// The common corrections of a language, looked up where they lie: in the
// mapped table the build wrote, or in one made from the JSON.
class CorrectionTable {
 public:
  explicit CorrectionTable(const CommonCorrections& corrections);
  // The file's bytes for `corrections`, as open() reads them.
  static std::string build(const CommonCorrections& corrections);
  // The table of a file that build() wrote, mapped read-only; absent when it
  // cannot be read or is not such a file.
  static std::shared_ptr<const CorrectionTable> open(const std::filesystem::path& path);

  std::size_t size() const { return table_->size(0); }
  bool empty() const { return size() == 0; }
  // The correction of exactly `word`.
  std::optional<std::string_view> find(std::string_view word) const {
    return table_->find(0, word);
  }

 private:
  explicit CorrectionTable(std::shared_ptr<const platform::files::StringTable> table);
  std::shared_ptr<const platform::files::StringTable> table_;
};

// The corrections of "<language code>/corrections": the table form when the
// bundle has a usable one, else the JSON form; absent when neither is usable.
std::shared_ptr<const CorrectionTable> loadCorrectionTable(std::string_view languageCode,
                                                           const platform::files::Bundle& bundle);

}  // namespace stilora
