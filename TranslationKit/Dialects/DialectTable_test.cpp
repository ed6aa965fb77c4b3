// The built-in table row by row against verbatim copies of the dialect rows
// and voices tables in testdata/.

#include "TranslationKit/Dialects/DialectTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <map>
#include <set>
#include <thread>

#include "TranslationKit/Dialects/testing/TestData.h"

namespace translationkit {
namespace {

using testing::readTestData;
using testing::split;
using testing::tableRows;

// Scans allCases for a matching identifier, because the data files write asr, voice and voice
// language cells as case names, not raw values. An unknown name records a failure without stopping
// the test, so the E{} returned after it is only a filler.
template <typename E>
E byCaseName(std::string_view name) {
  for (E value : allCases<E>())
    if (caseName(value) == name) return value;
  ADD_FAILURE() << "no case named " << name;
  return E{};
}

// The map is built once, on the first call. An unlisted letter makes at() throw std::out_of_range,
// which ends the calling test instead of dropping the feature.
DialectFeature featureOfLetter(const std::string& letter) {
  static const std::map<std::string, DialectFeature> letters = {
      {"t", DialectFeature::text},        {"w", DialectFeature::web},
      {"o", DialectFeature::offline},     {"v", DialectFeature::voice},
      {"c", DialectFeature::conjugation}, {"p", DialectFeature::phrasebook},
      {"f", DialectFeature::flashCards},  {"l", DialectFeature::lens}};
  return letters.at(letter);
}

const std::string kNone = "\u2013";  // the en dash of an empty cell

TEST(DialectTable, EveryRowAsListed) {
  const auto rows = tableRows(readTestData("dialect-rows.md"));
  ASSERT_EQ(rows.size(), 102u);
  const DialectTable& table = Dialect::dialects();
  ASSERT_EQ(table.size(), 102u);

  // A second cursor walks the table in step with the file, so the test covers the construction
  // order as well as the lookup by key.
  auto stored = table.begin();
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 6u);
    SCOPED_TRACE(row[0]);
    const auto key = fromString<DialectKey>(row[0]);
    ASSERT_TRUE(key);
    // Has to come before the dereference below: with more file rows than table rows the cursor
    // would already be at the end.
    ASSERT_NE(stored, table.end());
    EXPECT_EQ(stored->key(), *key) << "rows in construction order";
    ++stored;

    const Dialect& dialect = table.at(*key);
    EXPECT_EQ(dialect.key(), *key);
    EXPECT_EQ(dialect.translationKey(), *key);
    EXPECT_EQ(dialect.priority(), std::stoll(row[1]));

    // Sets make the comparison independent of the order in which the features are listed.
    std::set<DialectFeature> features;
    for (const std::string& letter : split(row[2], " ")) features.insert(featureOfLetter(letter));
    EXPECT_EQ(std::set<DialectFeature>(dialect.features().begin(), dialect.features().end()),
              features);
    // A set hides repeats: features {text, text} would equal the expected {text} above, but here 2
    // is compared with 1 and fails.
    EXPECT_EQ(dialect.features().size(), features.size());

    // Columns 3 to 5 hold one recognition key per provider. The pairs refer to the strings in
    // `row` without copying them, so they may not outlive this iteration.
    const std::pair<Asr::Provider, const std::string&> cells[] = {
        {Asr::Provider::apple, row[3]},
        {Asr::Provider::quorvexOnline, row[4]},
        {Asr::Provider::quorvexOffline, row[5]}};
    // Only filled cells become entries: a row with one key and two dashes expects a map of size 1.
    AsrMap expected;
    for (const auto& [provider, cell] : cells)
      if (cell != kNone) expected.emplace(provider, Asr{byCaseName<AsrKey>(cell), provider});
    if (expected.empty()) {
      EXPECT_FALSE(dialect.asr()) << "no recognition map at all, not an empty one";
    } else {
      ASSERT_TRUE(dialect.asr());
      EXPECT_EQ(*dialect.asr(), expected);
    }
  }
}

TEST(DialectTable, VoicesAsListed) {
  const auto rows = tableRows(readTestData("dialect-voices.md"));
  ASSERT_EQ(rows.size(), 54u);
  const DialectTable& table = Dialect::dialects();
  std::set<DialectKey> withVoices;
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 3u);
    SCOPED_TRACE(row[0]);
    const auto key = fromString<DialectKey>(row[0]);
    ASSERT_TRUE(key);
    withVoices.insert(*key);
    std::vector<Voice> expected;
    // Each entry reads name/gender/provider. With "de_de" in column 1, "anna/f/A" becomes the
    // voice anna, female, from Apple with the language de_de.
    for (const std::string& entry : split(row[2], ",")) {
      const std::vector<std::string> parts = split(entry, "/");
      ASSERT_EQ(parts.size(), 3u) << entry;
      // Only "f" selects female and only "A" selects Apple; any other text takes the second
      // branch. Column 1 is read for Apple voices alone.
      const auto gender = parts[1] == "f" ? Voice::Gender::female : Voice::Gender::male;
      const auto provider = parts[2] == "A"
                                ? Voice::Provider::apple(byCaseName<AppleVoiceLanguage>(row[1]))
                                : Voice::Provider::quorvex();
      expected.push_back({byCaseName<VoiceKey>(parts[0]), gender, provider});
    }
    const Dialect& dialect = table.at(*key);
    ASSERT_TRUE(dialect.voices());
    // Vectors compare element by element, so the order of the voices counts too.
    EXPECT_EQ(*dialect.voices(), expected);
  }
  // The other direction: a dialect that the file does not list must have no voices at all, not
  // even an empty list.
  for (const Dialect& dialect : table) {
    if (!withVoices.contains(dialect.key())) {
      EXPECT_FALSE(dialect.voices()) << caseName(dialect.key());
    }
  }
}

// Starts from the enum instead of the data file, so a key added without a row fails here.
// Comparing addresses shows that at() and find() lead to the same stored object.
TEST(DialectTable, EveryKeyHasItsOwnRow) {
  const DialectTable& table = Dialect::dialects();
  for (DialectKey key : allCases<DialectKey>()) {
    const Dialect* dialect = table.find(key);
    ASSERT_NE(dialect, nullptr) << rawValue(key);
    EXPECT_EQ(dialect->key(), key);
    EXPECT_EQ(&table.at(key), dialect);
  }
}

// Copies the dialects of one language in table order, then sorts them. The sort has to be stable,
// since priorityLess treats equal priorities as equivalent and the zh_tw case expects those to
// stay in table order.
std::vector<std::string> byPriority(LanguageKey language) {
  std::vector<Dialect> rows;
  for (const Dialect& dialect : Dialect::dialects())
    if (dialect.language() == language) rows.push_back(dialect);
  std::stable_sort(rows.begin(), rows.end(), Dialect::priorityLess);
  std::vector<std::string> keys;
  for (const Dialect& dialect : rows) keys.emplace_back(rawValue(dialect.key()));
  return keys;
}

TEST(DialectTable, PriorityOrdersWithinALanguage) {
  EXPECT_EQ(byPriority(LanguageKey::en), (std::vector<std::string>{"en-UK", "en-US", "en-AU"}));
  EXPECT_EQ(byPriority(LanguageKey::es), (std::vector<std::string>{"es-ES", "es-US", "es-MX"}));
  EXPECT_EQ(byPriority(LanguageKey::ar), (std::vector<std::string>{"ar-SA", "ar-AE", "ar-EG"}));
  EXPECT_EQ(byPriority(LanguageKey::fr), (std::vector<std::string>{"fr-FR", "fr-CA"}));
  EXPECT_EQ(byPriority(LanguageKey::pt), (std::vector<std::string>{"pt-PT", "pt-BR"}));
  // Equal priorities keep the table's order.
  EXPECT_EQ(byPriority(LanguageKey::zh_tw), (std::vector<std::string>{"zh-TW", "zh-HK"}));
}

// The name is compared with the table's own row and not with a literal, because it depends on the
// interface language in which the shared table was built.
TEST(DialectTable, AutoIsTheTableRow) {
  const Dialect automatic = Dialect::auto_();
  EXPECT_EQ(automatic.key(), DialectKey::auto_);
  EXPECT_EQ(automatic.translationKey(), DialectKey::auto_);
  EXPECT_EQ(automatic.priority(), 0);
  EXPECT_EQ(automatic.features(), std::vector<DialectFeature>{DialectFeature::text});
  EXPECT_FALSE(automatic.asr());
  EXPECT_FALSE(automatic.voices());
  EXPECT_EQ(automatic.localizedDialectName(),
            Dialect::dialects().at(DialectKey::auto_).localizedDialectName());
}

TEST(DialectTable, RejectsTwoRowsUnderOneKey) {
  const Dialect german = Dialect::dialects().at(DialectKey::de);
  // Row 0 puts 0 into the slot for de. Row 1 then finds 0 there instead of kAbsent, and the
  // constructor throws.
  EXPECT_THROW(DialectTable({german, german}), std::invalid_argument);
  const DialectTable one({german});
  EXPECT_EQ(one.size(), 1u);
  EXPECT_FALSE(one.contains(DialectKey::en_us));
  EXPECT_THROW((void)one.at(DialectKey::en_us), std::out_of_range);
}

// The barrier lets all 8 threads go at once, so they reach the function-local static together.
// They race for the first build only in a process where no earlier test has read the table.
TEST(DialectTableConcurrency, FirstReadersShareOneTable) {
  constexpr int kThreads = 8;
  std::barrier start(kThreads);
  std::vector<const DialectTable*> seen(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      // `i` is captured by value because the loop goes on changing it. Each thread writes its own
      // element of a vector sized beforehand, so no lock is needed, and the joins below make the
      // writes visible to the checks.
      start.arrive_and_wait();
      seen[static_cast<std::size_t>(i)] = &Dialect::dialects();
    });
  for (std::thread& thread : threads) thread.join();
  for (const DialectTable* table : seen) {
    EXPECT_EQ(table, seen.front());
    EXPECT_EQ(table->size(), 102u);
  }
}

}  // namespace
}  // namespace translationkit
