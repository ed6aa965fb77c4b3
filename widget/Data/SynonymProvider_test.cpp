/*
 * Runs the provider against small databases written by each test. The parameterised tests run once
 * with the side table and once without, so both ways of drawing a word must meet the same
 * expectations. A test writes its file before it constructs a provider, because the constructor
 * opens the file at once. Injected random sources steer the draws just where the side table
 * exists; the fallback leaves the choice to SQLite's random(). The last test stands apart and
 * counts open file descriptors.
 */
#include "widget/Data/SynonymProvider.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "widget/Data/testing/FixtureBundle.h"

namespace widget {
namespace {

using Row = testing::FixtureBundle::Row;

// No index: with the shipped one SQLite walks the rows best first, which
// would hide whether the provider sorts on its own.
constexpr const char* kTable =
    "CREATE TABLE synonyms (word TEXT, synonym TEXT, pos TEXT, score REAL);";
// What the build adds to the widget's copy: the last rowid of each headword
// length, for rows stored shortest headword first.
constexpr const char* kLengthTable =
    "CREATE TABLE word_length_rows (max_length INTEGER PRIMARY KEY, last_rowid INTEGER NOT NULL);"
    "INSERT INTO word_length_rows SELECT n.n, coalesce((SELECT max(rowid) FROM synonyms WHERE "
    "length(word) <= n.n), 0) FROM (WITH RECURSIVE n(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM "
    "n WHERE n < 20) SELECT n FROM n) AS n;";

// Keeps the order of the rows, so comparing the result also checks the order.
std::vector<std::string> texts(const std::vector<Synonym>& synonyms) {
  std::vector<std::string> out;
  for (const Synonym& s : synonyms) out.push_back(s.synonym);
  return out;
}

// Runs each test on a file with the side table and on one without it.
class WidgetSynonymProviderTest : public ::testing::TestWithParam<bool> {
 protected:
  // The side table goes in second, because its INSERT computes each last rowid from the rows
  // already stored. Callers must pass the rows shortest headword first, or a rowid range would
  // take in words that are too long.
  void write(const std::vector<Row>& rows) {
    bundle_.clear();
    bundle_.writeDatabase("synonyms-filtered.sqlite", kTable, "synonyms", rows);
    if (GetParam()) bundle_.writeDatabase("synonyms-filtered.sqlite", kLengthTable);
  }

  testing::FixtureBundle bundle_;
};

// Stored in the order the build writes: headword length, headword, score
// descending; the score column is not what orders the answers.
const std::vector<Row> kRows = {
    {"big", "large", "adj", "3"},      {"big", "colossal", "adj", "9"},
    {"big", "huge", "adj", "1"},       {"happy", "glad", "adj", "2"},
    {"happy", "cheerful", "adj", "1"}, {"o'clock", "hour", "noun", "1"},
};

// The provider is built with its default, `filtered` true, which is why the fixture writes
// "synonyms-filtered.sqlite".
TEST_P(WidgetSynonymProviderTest, LooksUpInTheFilesOrder) {
  write(kRows);
  SynonymProvider provider;
  const struct {
    const char* word;
    int64_t limit;
    std::optional<int64_t> maxLength;
    std::vector<std::string> expected;
  } cases[] = {
      {"happy", 5, {}, {"glad", "cheerful"}},
      {"Happy", 5, {}, {"Glad", "Cheerful"}},
      {"o'clock", 5, {}, {"hour"}},
      {"big", 5, {}, {"large", "colossal", "huge"}},  // file order, not by score
      {"big", 5, 6, {"large", "huge"}},               // "colossal" has seven characters
      {"big", 0, {}, {}},
      {"big", -1, {}, {"large", "colossal", "huge"}},
      {"sad", 5, {}, {}},
      {"", 5, {}, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(texts(provider.fetchSynonyms(c.word, c.limit, c.maxLength)), c.expected) << c.word;
  // The stored scores of "big" are 3, 9 and 1, so a score of 1.0 on each row shows that the
  // provider fills it in and does not read the column.
  for (const Synonym& s : provider.fetchSynonyms("big", -1)) {
    EXPECT_EQ(s.pos, "adj");
    EXPECT_EQ(s.score, 1.0);
    EXPECT_EQ(s.word, "big");
  }
}

TEST_P(WidgetSynonymProviderTest, ANullStopsTheReading) {
  // The null sits in the middle: "large" is kept, and "huge" is not reached although its row
  // matches.
  write({{"big", "large", "adj", "1"},
         {"big", std::nullopt, "adj", "1"},
         {"big", "huge", "adj", "1"}});
  SynonymProvider provider;
  EXPECT_EQ(texts(provider.fetchSynonyms("big", -1)), std::vector<std::string>{"large"});
}

TEST_P(WidgetSynonymProviderTest, MissingOrCorruptFilesAnswerNothingSilently) {
  // The first pass has no file, so opening fails; the second has one that SQLite opens but cannot
  // read as a database, so it fails at the first query.
  for (const bool corrupt : {false, true}) {
    bundle_.clear();
    if (corrupt) bundle_.writeFile("synonyms-filtered.sqlite", "not a database at all");
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    {
      SynonymProvider provider;
      EXPECT_EQ(provider.pointer(), nullptr);
      EXPECT_TRUE(provider.fetchSynonyms("big", 5).empty());
      EXPECT_EQ(provider.fetchRandomWord(6, 3), std::nullopt);
    }
    // Checked after the provider's scope has closed, so output from its destructor would count
    // too.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  }
}

TEST_P(WidgetSynonymProviderTest, RandomWordsStayWithinTheirBound) {
  // "𝒶𝒷" is two characters and four UTF-16 units.
  write({{"ox", "bull", "noun", "1"},
         {"\xF0\x9D\x92\xB6\xF0\x9D\x92\xB7", "script", "noun", "1"},
         {"cat", "feline", "noun", "1"},
         {"bird", "fowl", "noun", "1"},
         {"horse", "steed", "noun", "1"}});
  // With the side table the counter yields 0, 1, 2, 0 and so on for a count of 3, so three draws
  // reach each qualifying row. The fallback draws at random, and 60 draws miss a given row of
  // three with a chance of (2/3)^60, about 3 in 10^11.
  uint64_t next = 0;
  SynonymProvider provider(true, [&](uint64_t count) { return next++ % count; });
  // No headword has one character, so the side table holds 0 for that length and the provider
  // returns before it asks the random source; `next` is still 0 afterwards.
  EXPECT_EQ(provider.fetchRandomWord(1, 3), std::nullopt);
  std::map<std::string, Word> seen;
  for (int i = 0; i < 60; ++i) {
    const auto word = provider.fetchRandomWord(3, 3);
    ASSERT_TRUE(word);
    seen[word->text] = *word;
  }
  // Every row of at most three characters comes up, and nothing longer.
  EXPECT_EQ(seen.size(), 3u);
  ASSERT_TRUE(seen.contains("\xF0\x9D\x92\xB6\xF0\x9D\x92\xB7"));
  const Word& astral = seen["\xF0\x9D\x92\xB6\xF0\x9D\x92\xB7"];
  // Bound and range count differently: four UTF-16 units would exceed the bound of 3, while two
  // characters fit, so this word comes up only if the bound counts characters.
  EXPECT_EQ(astral.range, (Utf16Range{0, 4}));
  EXPECT_EQ(astral.tag, "adj");
  EXPECT_EQ(texts(astral.synonyms), std::vector<std::string>{"script"});
  EXPECT_TRUE(seen.contains("ox"));
  EXPECT_TRUE(seen.contains("cat"));
  EXPECT_TRUE(provider.fetchRandomWord(std::nullopt, 3));
}

// The words fill 1, 2, 3 and 4 of ten rows, so a uniform draw over rows gives them 10, 20, 30 and
// 40 percent.
TEST_P(WidgetSynonymProviderTest, WordsComeUpInProportionToTheirRows) {
  std::vector<Row> rows;
  const std::vector<std::pair<std::string, int>> words = {
      {"aa", 1}, {"bb", 2}, {"cc", 3}, {"dd", 4}};
  for (const auto& [word, count] : words)
    for (int i = 0; i < count; ++i) rows.push_back({word, "s" + std::to_string(i), "adj", "1"});
  write(rows);
  // A fixed seed repeats the same draws on each run with the side table.
  auto engine = std::make_shared<std::mt19937_64>(15102);
  SynonymProvider provider(true, [engine](uint64_t count) {
    return std::uniform_int_distribution<uint64_t>(0, count - 1)(*engine);
  });
  std::map<std::string, int> counts;
  const int draws = GetParam() ? 40000 : 4000;  // the sorting fallback is slow
  // A synonym limit of 0 still returns the word, which is what is counted here.
  for (int i = 0; i < draws; ++i) ++counts[provider.fetchRandomWord(std::nullopt, 0)->text];
  // In percentage points. For the 40 percent word the standard deviation is about 0.24 at 40,000
  // draws and 0.77 at 4,000, so the tolerances leave roughly six and nearly four deviations.
  const double tolerance = GetParam() ? 1.5 : 3.0;
  for (const auto& [word, rowsOfWord] : words)
    EXPECT_NEAR(100.0 * counts[word] / draws, rowsOfWord * 10.0, tolerance) << word;
}

INSTANTIATE_TEST_SUITE_P(LengthTable, WidgetSynonymProviderTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Indexed" : "Fallback"; });

// Needs /proc, as on Linux. Listing the directory takes a descriptor of its own, which both calls
// include, so it cancels out in the comparison.
std::size_t openDescriptors() {
  return static_cast<std::size_t>(std::distance(
      std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator()));
}

TEST(WidgetSynonymProviderLifetime, ReleasedProvidersCloseTheirConnections) {
  testing::FixtureBundle bundle;
  bundle.writeDatabase("synonyms-filtered.sqlite", kTable, "synonyms",
                       {{"big", "large", "adj", "1"}});
  const std::size_t before = openDescriptors();
  // One descriptor lost per provider would add up to 10,000 or run into the process limit, where
  // the lookup fails. The lookup also gives each provider a prepared statement to release before
  // its connection.
  for (int i = 0; i < 10000; ++i) {
    SynonymProvider provider;
    ASSERT_EQ(provider.fetchSynonyms("big", 1).size(), 1u);
  }
  EXPECT_EQ(openDescriptors(), before);
}

}  // namespace
}  // namespace widget
