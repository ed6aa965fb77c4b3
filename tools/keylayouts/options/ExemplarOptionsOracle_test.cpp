// The options of the shipped languages against decompositions read straight
// from the Unicode Character Database (Debian's unicode-data), beside the
// ICU normalizer the generator uses.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/keylayouts/options/ExemplarOptions.h"

namespace keylayouts {
namespace {

// Both paths are read at run time, and the test fails rather than skips when the data is not
// installed.
const char* const kUnicodeData = "/usr/share/unicode/UnicodeData.txt";
const char* const kCldrMain = "/usr/share/unicode/cldr/common/main/";

// Holds one step of the mapping, as the database lists it; `decompose` follows the steps to the
// end. An empty list means the character stands for itself.
struct Character {
  std::string category;
  std::vector<char32_t> decomposition;  // canonical only
};

// Parsed once, on first use, then shared by all lookups. An unreadable file gives an empty table,
// which the test checks before relying on it.
const std::map<char32_t, Character>& unicodeData() {
  static const std::map<char32_t, Character> table = [] {
    std::map<char32_t, Character> out;
    std::ifstream in(kUnicodeData);
    std::string line;
    while (std::getline(in, line)) {
      std::vector<std::string> fields;
      std::stringstream stream(line);
      for (std::string field; std::getline(stream, field, ';');) fields.push_back(field);
      if (fields.size() < 6) continue;
      Character c{fields[2], {}};
      // "<compat> ..." decompositions are not canonical.
      if (!fields[5].empty() && fields[5][0] != '<') {
        // The field holds hexadecimal code points separated by spaces: "0061 0308" becomes a and
        // the diaeresis.
        std::stringstream points(fields[5]);
        for (std::string hex; points >> hex;)
          c.decomposition.push_back(static_cast<char32_t>(std::stoul(hex, nullptr, 16)));
      }
      out.emplace(static_cast<char32_t>(std::stoul(fields[0], nullptr, 16)), std::move(c));
    }
    return out;
  }();
  return table;
}

// Needs well-formed UTF-8, since the lead byte alone decides the length. For "é", bytes C3 A9, the
// mask 0x1F leaves 3, and 3 << 6 | 0x29 is U+00E9.
std::u32string fromUtf8(const std::string& text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? byte : byte & (0x7F >> length);
    for (int k = 1; k < length; ++k) c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out += c;
    i += static_cast<size_t>(length);
  }
  return out;
}

// Recurses because a part can have a mapping of its own: ǟ gives ä and U+0304, then ä gives a and
// U+0308, so the result is a, U+0308, U+0304.
void decompose(char32_t c, std::u32string& out) {
  const auto it = unicodeData().find(c);
  if (it == unicodeData().end() || it->second.decomposition.empty()) {
    out += c;
    return;
  }
  for (char32_t part : it->second.decomposition) decompose(part, out);
}

// Accented forms of `key`: its decomposition followed by marks only.
std::vector<std::string> oracleOptions(const std::string& key, const std::vector<std::string>& main,
                                       const std::vector<std::string>& auxiliary) {
  std::u32string base;
  for (char32_t c : fromUtf8(key)) decompose(c, base);
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const auto* set : {&main, &auxiliary}) {
    for (const std::string& letter : *set) {
      std::u32string full;
      for (char32_t c : fromUtf8(letter)) decompose(c, full);
      // Drops the key itself, whose decomposition is no longer than the base, and letters built on
      // another base.
      if (full.size() <= base.size() || full.compare(0, base.size(), base) != 0) continue;
      bool marks = true;
      for (size_t i = base.size(); i < full.size(); ++i)
        marks = marks && unicodeData().at(full[i]).category[0] == 'M';
      // Inserting only after the marks test passes keeps the first occurrence, so the order
      // matches the generator's: main set, then auxiliary.
      if (marks && seen.insert(letter).second) out.push_back(letter);
    }
  }
  return out;
}

// A missing file reads as an empty string, which the caller must check for.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ExemplarOptionsOracleTest, TheShippedLanguagesAgreeWithTheCharacterDatabase) {
  ASSERT_FALSE(unicodeData().empty()) << kUnicodeData << " (install unicode-data)";
  for (const char* language : {"en", "de", "es"}) {
    const std::string cldr = readFile(std::string(kCldrMain) + language + ".xml");
    ASSERT_FALSE(cldr.empty()) << language << " (install unicode-cldr-core)";
    const auto main = exemplarCharacters(cldr);
    const auto auxiliary = exemplarCharacters(cldr, "auxiliary");
    size_t withOptions = 0;
    for (char key = 'a'; key <= 'z'; ++key) {
      SCOPED_TRACE(std::string(language) + " " + key);
      const auto options = decomposedOptions(std::string(1, key), main, auxiliary);
      // Compares whole lists, so a difference in order fails as well as a missing letter.
      EXPECT_EQ(options, oracleOptions(std::string(1, key), main, auxiliary));
      // Counts keys with options, because two empty lists would also compare equal and prove
      // nothing.
      withOptions += options.empty() ? 0 : 1;
    }
    // Every one of them has accented vowels at least.
    EXPECT_GE(withOptions, 5u) << language;
  }
}

}  // namespace
}  // namespace keylayouts
