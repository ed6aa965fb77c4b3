/*
 * Builds tables in memory, loads them from bytes or from a file, and compares what comes back with
 * what went in. One shared sample serves the round trip and the damage tests, which cut it short
 * at every length or change one byte at a time. Loading must then either refuse the bytes or give
 * strings that lie within them.
 */
#include "platform/files/StringTable.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/files/testing/TemporaryHome.h"

namespace platform::files {
namespace {

using Entries = StringTable::Entries;

// Every entry of every table, read back.
std::vector<Entries> contentsOf(const StringTable& table) {
  // The entries are copied into strings, so the result does not depend on the table staying alive.
  std::vector<Entries> tables(table.tableCount());
  for (std::size_t t = 0; t < table.tableCount(); ++t)
    for (std::size_t i = 0; i < table.size(t); ++i)
      tables[t].emplace_back(table.key(t, i), table.value(t, i));
  return tables;
}

const std::vector<Entries>& sample() {
  // The second table is empty, which checks that the next index may follow directly. The explicit
  // length 6 keeps the zero byte inside the key, where a plain literal would end at "nul".
  static const std::vector<Entries> tables = {
      {{"adn", "and"}, {"teh", "the"}, {"wiht", "with"}},
      {},
      {{"", ""}, {std::string("nul\0in", 6), "é"}, {"z", ""}},
      {{"b", "2"}, {"a", "1"}},  // not in order: listed as given
  };
  return tables;
}

TEST(StringTable, GivesBackEveryEntryFromBytesAndFromAMappedFile) {
  const std::string bytes = StringTable::build(sample());
  testing::TemporaryHome home;
  const auto path = home.path() / "sample.table";
  // The stream closes at the end of this statement, so the whole file is on disk before it is
  // mapped.
  std::ofstream(path, std::ios::binary) << bytes;
  for (const auto& table : {StringTable::fromBytes(bytes), StringTable::open(path)}) {
    ASSERT_TRUE(table);
    EXPECT_EQ(contentsOf(*table), sample());
  }
  // No tables at all is still a complete file: the magic and a count of zero.
  EXPECT_EQ(contentsOf(*StringTable::fromBytes(StringTable::build({}))), std::vector<Entries>{});
}

TEST(StringTable, FindsKeysOfAnOrderedTable) {
  const auto table = StringTable::fromBytes(
      StringTable::build({{{"ab", "1"}, {"abc", "2"}, {"abc", "3"}, {"b", "4"}, {"ba", ""}}}));
  ASSERT_TRUE(table);
  struct Case {
    std::string key;
    std::optional<std::string_view> value;
    std::size_t lowerBound;
  };
  // "abc" occurs at 1 and 2, and the first one answers. "ba" is present with an empty value, which
  // differs from being absent, and "c" lies past the last key, so its bound is the size 5.
  const Case cases[] = {
      {"", std::nullopt, 0},    {"a", std::nullopt, 0}, {"ab", "1", 0}, {"abc", "2", 1},
      {"abd", std::nullopt, 3}, {"b", "4", 3},          {"ba", "", 4},  {"c", std::nullopt, 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(table->find(0, c.key), c.value) << c.key;
    EXPECT_EQ(table->lowerBound(0, c.key), c.lowerBound) << c.key;
  }
  // One table without entries: the lower bound 0 equals the count, so the look-up must stop before
  // reading a key.
  const auto empty = StringTable::fromBytes(StringTable::build({{}}));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->find(0, "a"), std::nullopt);
}

TEST(StringTable, RefusesEveryTruncationAndAnythingThatIsNotATable) {
  const std::string bytes = StringTable::build(sample());
  for (std::size_t length = 0; length < bytes.size(); ++length)
    EXPECT_FALSE(StringTable::fromBytes(bytes.substr(0, length))) << length;
  // One extra byte leaves the last table ending before the end of the file.
  EXPECT_FALSE(StringTable::fromBytes(bytes + "x"));
  std::string magic = bytes;
  magic[0] = 'X';
  EXPECT_FALSE(StringTable::fromBytes(magic));
  testing::TemporaryHome home;
  EXPECT_FALSE(StringTable::open(home.path() / "absent.table"));
  // A folder exists but cannot be loaded as a table.
  EXPECT_FALSE(StringTable::open(home.path()));
  std::ofstream(home.path() / "empty.table").flush();
  EXPECT_FALSE(StringTable::open(home.path() / "empty.table"));
}

TEST(StringTable, AChangedByteIsRefusedOrReadWithinTheFile) {
  // Any byte set to any of these values: the file is refused, or every
  // string it gives is a piece of it.
  const std::string bytes = StringTable::build(sample());
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    for (unsigned char value : {0x00, 0x01, 0x07, 0x80, 0xFF}) {
      std::string changed = bytes;
      changed[at] = static_cast<char>(value);
      const auto table = StringTable::fromBytes(changed);
      // Refusal is an accepted outcome, so only files that still load are examined further.
      if (!table) continue;
      for (const auto& entries : contentsOf(*table))
        for (const auto& [key, text] : entries) {
          // An empty string is found in any text, so entries emptied by a damaged offset pass too.
          EXPECT_NE(changed.find(key), std::string::npos) << at;
          EXPECT_NE(changed.find(text), std::string::npos) << at;
        }
      // The result is ignored because damage may have put the keys out of order. The search still
      // has to end and stay inside the file.
      for (std::size_t t = 0; t < table->tableCount(); ++t) (void)table->find(t, "teh");
    }
  }
}

}  // namespace
}  // namespace platform::files
