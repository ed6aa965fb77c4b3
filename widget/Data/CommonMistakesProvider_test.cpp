/*
 * Checks the provider against databases that each test writes into a fixture bundle: random draws,
 * lists cut short by a NULL, repaired text, failed opens and released connections. The provider
 * opens its database in the constructor, so a test has to put the file in place first and create
 * the provider afterwards. The last test needs no bundle and covers the type names and the pair's
 * equality and hash.
 */
#include "widget/Data/CommonMistakesProvider.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <set>
#include <unordered_set>

#include "widget/Data/testing/FixtureBundle.h"

namespace widget {
namespace {

using Row = testing::FixtureBundle::Row;

// The column order matters: the provider selects * and reads column 0 as the correct form and
// column 1 as the wrong one. Neither table declares a key, so SQLite numbers the rows by its own
// rowid.
constexpr const char* kSchema =
    "CREATE TABLE words (correct TEXT, wrong TEXT); CREATE TABLE phrases (correct TEXT, wrong "
    "TEXT)";

// Row i lands at rowid i + 1 of a fresh table, so "right3" has rowid 4.
std::vector<Row> numberedRows(int count) {
  std::vector<Row> rows;
  for (int i = 0; i < count; ++i)
    rows.push_back({"right" + std::to_string(i), "wrong" + std::to_string(i)});
  return rows;
}

class CommonMistakesProviderTest : public ::testing::Test {
 protected:
  testing::FixtureBundle bundle_;
};

TEST_F(CommonMistakesProviderTest, DrawsAtMostTheLimitAtRandom) {
  bundle_.writeDatabase("common-mistakes.sqlite", kSchema, "words", numberedRows(20));
  CommonMistakesProvider provider;
  ASSERT_NE(provider.pointer(), nullptr);
  std::set<std::string> seen;
  // With 20 equally likely rows, 200 draws that all give the same one have a chance of (1/20)^199,
  // so the check below does not fail by bad luck.
  for (int i = 0; i < 200; ++i) {
    const auto one = provider.fetchCommonMistakesFromDB(CommonMistakeType::words, 1);
    ASSERT_EQ(one.size(), 1u);
    seen.insert(one[0].correct);
  }
  EXPECT_GT(seen.size(), 1u);
  EXPECT_TRUE(provider.fetchCommonMistakesFromDB(CommonMistakeType::words, 0).empty());
  // The schema creates both tables but the rows went into "words" only, so this query runs on an
  // empty table.
  EXPECT_TRUE(provider.fetchCommonMistakesFromDB(CommonMistakeType::phrases, 5).empty());

  // SQLite takes a negative LIMIT as no limit. Twenty distinct joined pairs then show that no row
  // comes twice.
  const auto all = provider.fetchCommonMistakesFromDB(CommonMistakeType::words, -1);
  const std::set<std::string> distinct = [&] {
    std::set<std::string> out;
    for (const auto& m : all) out.insert(m.correct + "/" + m.wrong);
    return out;
  }();
  EXPECT_EQ(all.size(), 20u);
  EXPECT_EQ(distinct.size(), 20u);
  EXPECT_TRUE(distinct.contains("right7/wrong7"));
}

TEST_F(CommonMistakesProviderTest, OneRowIsDrawnUniformlyAlsoAcrossGapsInTheRowids) {
  // Rowids 1, 4, 9 and 10 of ten, one row with a NULL: a draw of one row
  // hits each row a quarter of the time; the NULL row gives nothing.
  std::vector<Row> rows = numberedRows(10);
  // Index 8 is rowid 9, one of the four rows that stay.
  rows[8] = Row{std::nullopt, "wrong8"};
  bundle_.writeDatabase("common-mistakes.sqlite", kSchema, "words", rows);
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((bundle_.path() / "common-mistakes.sqlite").c_str(), &db), SQLITE_OK);
    // Deleting does not renumber the rest, so the largest rowid stays 10. A direct draw hits a
    // given row with 1/10 and a gap with 6/10; the fallback then picks among four, and 1/10 + 6/10
    // · 1/4 = 1/4.
    sqlite3_exec(db, "DELETE FROM words WHERE rowid IN (2, 3, 5, 6, 7, 8)", nullptr, nullptr,
                 nullptr);
    sqlite3_close(db);
  }
  CommonMistakesProvider provider;
  std::map<std::string, int> counts;
  constexpr int kDraws = 20000;
  for (int i = 0; i < kDraws; ++i) {
    const auto one = provider.fetchCommonMistakesFromDB(CommonMistakeType::words, 1);
    ASSERT_LE(one.size(), 1u);
    ++counts[one.empty() ? "none" : one[0].correct];
  }
  // Checked before the loop, because counts[key] would insert a missing key. The standard
  // deviation of a share is about 0.31 percentage points at 20000 draws, so the tolerance of 1.5
  // is nearly five of them.
  ASSERT_EQ(counts.size(), 4u);
  for (const char* key : {"right0", "right3", "none", "right9"})
    EXPECT_NEAR(counts[key] * 100.0 / kDraws, 25, 1.5) << key;
}

TEST_F(CommonMistakesProviderTest, ANullEndsTheListAndNeverComesBack) {
  std::vector<Row> rows = numberedRows(9);
  // The list is as long as the number of rows shuffled ahead of the NULL, from 0 to 9. Each length
  // has a chance of 1/10, so 500 rounds practically always meet both ends.
  rows.insert(rows.begin() + 4, Row{std::nullopt, "wrong"});
  bundle_.writeDatabase("common-mistakes.sqlite", kSchema, "phrases", rows);
  CommonMistakesProvider provider;
  std::set<std::size_t> lengths;
  for (int i = 0; i < 500; ++i) {
    const auto list = provider.fetchCommonMistakesFromDB(CommonMistakeType::phrases, -1);
    for (const auto& mistake : list) ASSERT_FALSE(mistake.correct.empty());
    lengths.insert(list.size());
  }
  EXPECT_EQ(*lengths.begin(), 0u);
  EXPECT_EQ(*lengths.rbegin(), 9u);
}

TEST_F(CommonMistakesProviderTest, TextsAreCutAtNulAndRepaired) {
  // The explicit length 5 keeps the bytes after the NUL in the stored text. The lone 0xFF is not
  // valid UTF-8 and comes back as U+FFFD, the bytes EF BF BD.
  bundle_.writeDatabase("common-mistakes.sqlite", kSchema, "words",
                        {{std::string("ab\0cd", 5), std::string("x\xff", 2) + "y"}});
  CommonMistakesProvider provider;
  const auto list = provider.fetchCommonMistakesFromDB(CommonMistakeType::words, 5);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].correct, "ab");
  EXPECT_EQ(list[0].wrong, "x\xEF\xBF\xBDy");
}

TEST_F(CommonMistakesProviderTest, AFileThatIsNoDatabaseSaysSoOnceAndAnswersNothing) {
  const struct {
    const char* name;
    std::function<void()> write;
  } cases[] = {
      {"corrupt",
       [&] {
         bundle_.writeDatabase("common-mistakes.sqlite", kSchema, "words", numberedRows(50));
         const auto file = bundle_.path() / "common-mistakes.sqlite";
         std::string bytes(std::filesystem::file_size(file), '\0');
         std::ifstream(file, std::ios::binary).read(bytes.data(), bytes.size());
         // The 16 bytes before these, SQLite's signature, stay intact, so the file still looks
         // like a database at its start.
         for (std::size_t i = 16; i < 100; ++i) bytes[i] = '\x77';  // the header's fields
         bundle_.writeFile("common-mistakes.sqlite", bytes);
       }},
      {"text",
       [&] { bundle_.writeFile("common-mistakes.sqlite", "correct,wrong\nrhythm,rythm\n"); }},
      {"folder",
       [&] { std::filesystem::create_directories(bundle_.path() / "common-mistakes.sqlite"); }},
  };
  for (const auto& c : cases) {
    // The cases share one path, and a folder cannot be created where the previous case left a
    // file.
    bundle_.clear();
    c.write();
    ::testing::internal::CaptureStdout();
    // Declared outside the inner block so that the provider is gone before the captured output is
    // compared: one message has to cover opening, both queries and closing.
    std::vector<CommonMistake> words, phrases;
    {
      const auto made = CommonMistakesProvider::create();
      ASSERT_TRUE(made.isSuccess()) << c.name;
      const auto provider = *made.value();
      EXPECT_EQ(provider->pointer(), nullptr) << c.name;
      words = provider->fetchCommonMistakesFromDB(CommonMistakeType::words, 5);
      phrases = provider->fetchCommonMistakesFromDB(CommonMistakeType::phrases, -1);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\"error opening database\"\n") << c.name;
    EXPECT_TRUE(words.empty()) << c.name;
    EXPECT_TRUE(phrases.empty()) << c.name;
  }
}

TEST_F(CommonMistakesProviderTest, AMissingResourceStopsTheProcessNamingIt) {
  // Nothing was written to the bundle. The pattern is matched against standard error of the child
  // process that dies.
  EXPECT_DEATH(CommonMistakesProvider(), "common-mistakes");
}

// Listing the folder opens a descriptor of its own, which counts equally in both calls and cancels
// out.
std::size_t openDescriptors() {
  return static_cast<std::size_t>(std::distance(
      std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator()));
}

TEST_F(CommonMistakesProviderTest, ReleasedProvidersCloseTheirConnections) {
  bundle_.writeDatabase("common-mistakes.sqlite", kSchema, "words", numberedRows(3));
  const std::size_t before = openDescriptors();
  for (int i = 0; i < 10000; ++i) {
    auto provider = *CommonMistakesProvider::create().value();
    ASSERT_EQ(provider->fetchCommonMistakesFromDB(CommonMistakeType::words, 1).size(), 1u);
  }
  EXPECT_EQ(openDescriptors(), before);
}

TEST(CommonMistakeValues, TypesAndPairs) {
  EXPECT_EQ(commonMistakeTypeFromString("words"), CommonMistakeType::words);
  EXPECT_EQ(commonMistakeTypeFromString("phrases"), CommonMistakeType::phrases);
  for (const char* raw : {"Words", "PHRASES", "", "words "})
    EXPECT_EQ(commonMistakeTypeFromString(raw), std::nullopt) << raw;
  EXPECT_EQ(toString(CommonMistakeType::phrases), "phrases");

  const CommonMistake pair{"rhythm", "rythm"};
  EXPECT_EQ(pair, (CommonMistake{"rhythm", "rythm"}));
  EXPECT_EQ(std::hash<CommonMistake>{}(pair), std::hash<CommonMistake>{}({"rhythm", "rythm"}));
  const CommonMistake swapped{"rythm", "rhythm"};
  EXPECT_NE(pair, swapped);
  // The hash mixes shifted bits of the first text's hash into the second's; a plain XOR of the two
  // would give a swapped pair the same value.
  EXPECT_NE(std::hash<CommonMistake>{}(pair), std::hash<CommonMistake>{}(swapped));
  std::unordered_set<CommonMistake> set{pair};
  EXPECT_FALSE(set.contains(swapped));
}

}  // namespace
}  // namespace widget
