/*
 * Turns bundle resources into word lists and correction tables. A resource name is checked before
 * it becomes part of a path; then the table form is tried, and the text or JSON form is read when
 * the table is missing or not usable. Text passes a UTF-8 check, is split into views and is copied
 * out line by line, while JSON is decoded to a map and rebuilt as a table in memory, so that
 * look-ups work alike for both forms.
 */
#include "StiloraKeyboard/TextEngine/WordList.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/text/Utf8.h"

namespace stilora {
namespace {

// Only a backslash directly before an n is special, and the backslash itself has no escape: a,
// backslash, backslash, n, b gives a, one backslash, a line feed, b. A backslash that ends the
// line is copied.
std::string unescapeLineFeeds(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == 'n') {
      out += '\n';
      ++i;
    } else {
      out += line[i];
    }
  }
  return out;
}

// Dots and slashes fail the test, so a component such as .. cannot lead out of the bundle's
// folder.
bool isNameComponent(std::string_view part) {
  if (part.empty()) return false;
  for (char c : part) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> readFileContents(const std::filesystem::path& path) {
  std::error_code ec;
  // The error_code overload answers false when the status query fails, where the plain one would
  // throw.
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream contents;
  // Inserting an empty file's buffer sets failbit on contents, not on in, so an empty file gives
  // an empty string and not nullopt.
  contents << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return contents.str();
}

// U+000A-U+000D are one byte, U+0085 is C2 85, U+2028 and U+2029 are
// E2 80 A8 and E2 80 A9.
std::size_t newlineLength(std::string_view text, std::size_t at) {
  // Needs at < text.size(), as this byte is read unchecked. The cast matters for bytes from 0x80
  // up, which a signed char would hold as negative numbers.
  const auto byte = static_cast<unsigned char>(text[at]);
  if (byte >= 0x0A && byte <= 0x0D) return 1;
  if (byte == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x85)
    return 2;
  // The length is tested first, so a sequence cut off by the end of text counts as ordinary bytes.
  if (byte == 0xE2 && at + 2 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x80) {
    const auto last = static_cast<unsigned char>(text[at + 2]);
    if (last == 0xA8 || last == 0xA9) return 3;
  }
  return 0;
}

// The views point into the bytes of contents, which must outlive them.
std::vector<std::string_view> splitLines(std::string_view contents) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  // Runs one step past the last byte, where a pretended newline of length 1 closes a line that has
  // none. For a, CR, LF, b: index 1 closes a, index 2 finds start == i and adds nothing, and index
  // 4 closes b.
  for (std::size_t i = 0; i <= contents.size();) {
    std::size_t length = i < contents.size() ? newlineLength(contents, i) : 1;
    if (length == 0) {
      ++i;
      continue;
    }
    if (i > start) lines.push_back(contents.substr(start, i - start));
    i += length;
    start = i;
  }
  return lines;
}

std::vector<std::string> parseWordList(std::string_view contents) {
  std::vector<std::string> entries;
  // One invalid byte anywhere empties the whole list, good lines included.
  if (!platform::text::isValidUtf8(contents)) return entries;
  // Unescaping must follow the split, or a line feed made from backslash-n would cut its own entry
  // in two.
  for (std::string_view line : splitLines(contents)) entries.push_back(unescapeLineFeeds(line));
  return entries;
}

bool isWordListName(std::string_view name) {
  auto slash = name.find('/');
  if (slash == std::string_view::npos) return false;
  // A second slash ends up in the tail, where isNameComponent refuses it.
  return isNameComponent(name.substr(0, slash)) && isNameComponent(name.substr(slash + 1));
}

std::vector<std::string> loadWordList(std::string_view name,
                                      const platform::files::Bundle& bundle) {
  if (!isWordListName(name)) return {};
  // A table that cannot be opened or is of another kind leads on to the text file. A valid table
  // without entries is still an answer, and the text is then not read.
  if (auto tablePath = bundle.pathForResource(name, "table"))
    if (auto table = platform::files::StringTable::open(*tablePath))
      if (auto entries = wordListOf(*table)) return std::move(*entries);
  auto path = bundle.pathForResource(name, "txt");
  if (!path) return {};
  auto contents = readFileContents(*path);
  if (!contents) return {};
  return parseWordList(*contents);
}

std::vector<std::string> loadWordList(std::string_view name) {
  return loadWordList(name, platform::files::Bundle::main());
}

WordList getWordLists(std::string_view languageCode, const platform::files::Bundle& bundle) {
  const std::string code(languageCode);
  return WordList{loadWordList(code + "/profanity_list", bundle),
                  loadWordList(code + "/abbreviations", bundle),
                  loadWordList(code + "/known_words", bundle)};
}

WordList getWordLists(std::string_view languageCode) {
  return getWordLists(languageCode, platform::files::Bundle::main());
}

std::optional<CommonCorrections> decodeCorrections(std::string_view bytes) {
  // With exceptions off, a parse error gives a discarded value, which is_object() turns down just
  // as it does an array.
  nlohmann::json json = nlohmann::json::parse(bytes, nullptr, /*allow_exceptions=*/false);
  if (!json.is_object()) return std::nullopt;
  CommonCorrections corrections;
  for (const auto& [key, value] : json.items()) {
    if (!value.is_string()) return std::nullopt;
    corrections.insert_or_assign(key, value.get<std::string>());
  }
  return corrections;
}

// The words become keys and each value is left empty, which is the mark wordListOf() tests for.
// Entries are passed on in the given order, not sorted, so they are read back by index.
std::string wordListTable(const std::vector<std::string>& entries) {
  platform::files::StringTable::Entries table;
  table.reserve(entries.size());
  for (const std::string& entry : entries) table.emplace_back(entry, "");
  return platform::files::StringTable::build({table});
}

std::optional<std::vector<std::string>> wordListOf(const platform::files::StringTable& table) {
  if (table.tableCount() != 1) return std::nullopt;
  std::vector<std::string> entries;
  entries.reserve(table.size(0));
  for (std::size_t i = 0; i < table.size(0); ++i) {
    if (!table.value(0, i).empty()) return std::nullopt;
    entries.emplace_back(table.key(0, i));
  }
  return entries;
}

CorrectionTable::CorrectionTable(const CommonCorrections& corrections)
    : table_(platform::files::StringTable::fromBytes(build(corrections))) {}

CorrectionTable::CorrectionTable(std::shared_ptr<const platform::files::StringTable> table)
    : table_(std::move(table)) {}

std::string CorrectionTable::build(const CommonCorrections& corrections) {
  // A map's order is the byte order that look-ups search by.
  return platform::files::StringTable::build(
      {platform::files::StringTable::Entries(corrections.begin(), corrections.end())});
}

std::shared_ptr<const CorrectionTable> CorrectionTable::open(const std::filesystem::path& path) {
  // Its order is not checked: that would read every page of it, and a file
  // out of order finds less but never reads outside itself.
  auto table = platform::files::StringTable::open(path);
  // size() and find() use table 0 without testing the pointer, so a null or a different table
  // count has to be stopped here.
  if (!table || table->tableCount() != 1) return nullptr;
  // make_shared cannot reach the private constructor, hence the plain new.
  return std::shared_ptr<const CorrectionTable>(new CorrectionTable(std::move(table)));
}

std::shared_ptr<const CorrectionTable> loadCorrectionTable(std::string_view languageCode,
                                                           const platform::files::Bundle& bundle) {
  const std::string name = std::string(languageCode) + "/corrections";
  if (!isWordListName(name)) return nullptr;
  // A table file that open() refuses is passed over, and the JSON is tried next.
  if (auto path = bundle.pathForResource(name, "table"))
    if (auto table = CorrectionTable::open(*path)) return table;
  auto path = bundle.pathForResource(name, "json");
  if (!path) return nullptr;
  auto bytes = readFileContents(*path);
  if (!bytes) return nullptr;
  auto decoded = decodeCorrections(*bytes);
  if (!decoded) return nullptr;
  return std::make_shared<const CorrectionTable>(*decoded);
}

}  // namespace stilora
