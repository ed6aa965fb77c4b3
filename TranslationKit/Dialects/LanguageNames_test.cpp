/*
 * Checks the embedded name table from two sides: as JSON text, for its columns, keys and form, and
 * through the lookup functions, for the names they return. Expected columns and English names come
 * from test data files, and a few names in other languages are written out here. The last test
 * runs lookups from several threads at once.
 */
#include "TranslationKit/Dialects/LanguageNames.h"

#include <gtest/gtest.h>

#include <barrier>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "TranslationKit/Dialects/DialectKey.h"
#include "TranslationKit/Dialects/testing/TestData.h"
#include "platform/text/Normalize.h"

namespace translationkit {
namespace {

using testing::quotedTexts;
using testing::readTestData;

// Parses the text afresh on each call, apart from the table the lookups decode. The ordered type
// keeps members in the order of the text, which the check of the column order needs.
nlohmann::ordered_json namesTable() { return nlohmann::ordered_json::parse(languageNamesJson()); }

TEST(LanguageNamesTable, ColumnsInOrderWithEveryNameKey) {
  const auto table = namesTable();
  std::vector<std::string> columns;
  for (const auto& [language, names] : table.items()) columns.push_back(language);
  EXPECT_EQ(columns, quotedTexts(readTestData("interface-languages.txt")));
  ASSERT_EQ(columns.size(), 25u);

  // A set, because both vocabularies hold raw values such as "zh-TW"; shared ones collapse, and
  // 111 distinct keys remain with these four extra names.
  std::set<std::string> keys = {"zh-CN_short", "zh-TW_short", "metadata_title_0",
                                "metadata_title_1"};
  for (LanguageKey key : allCases<LanguageKey>()) keys.emplace(rawValue(key));
  for (DialectKey key : allCases<DialectKey>()) keys.emplace(rawValue(key));
  ASSERT_EQ(keys.size(), 111u);

  for (const auto& [language, names] : table.items()) {
    std::set<std::string> expected = keys;
    // Only the English column has a name for "gd"; the other 24 must hold exactly the remaining
    // 110 keys.
    if (language != "en") expected.erase("gd");
    std::set<std::string> present;
    for (const auto& [key, name] : names.items()) present.insert(key);
    EXPECT_EQ(present, expected) << language;
  }
}

TEST(LanguageNamesTable, EnglishColumnAsShipped) {
  const std::vector<std::string> pairs = quotedTexts(readTestData("english-language-names.txt"));
  ASSERT_EQ(pairs.size(), 2 * 111u);
  nlohmann::ordered_json expected = nlohmann::ordered_json::object();
  // The file alternates key and name, so even positions are keys and the 222 texts make 111
  // members.
  for (std::size_t i = 0; i < pairs.size(); i += 2) expected[pairs[i]] = pairs[i + 1];
  EXPECT_EQ(namesTable().at("en"), expected);
  for (std::size_t i = 0; i < pairs.size(); i += 2)
    EXPECT_EQ(languageLocalizationForKey(pairs[i], "en"), pairs[i + 1]);
}

TEST(LanguageNamesTable, GivenNames) {
  struct Case {
    const char* language;
    const char* key;
    const char* name;
  };
  const Case cases[] = {
      {"de", "auto", "Sprache erkennen"},      {"de", "en-UK", "Englisch (GB)"},
      {"de", "zh-CN_short", "Chinesisch (M)"}, {"de", "zh-TW_short", "Chinesisch (trad.)"},
      {"fr", "auto", "Détecter la langue"},    {"fr", "zh-HK", "Chinois (cantonais)"},
  };
  for (const Case& c : cases) EXPECT_EQ(languageLocalizationForKey(c.key, c.language), c.name);
}

TEST(LanguageNamesTable, GeneratedNamesAreRealNames) {
  const auto table = namesTable();
  for (const auto& [language, names] : table.items()) {
    for (const auto& [key, value] : names.items()) {
      const std::string name = value.get<std::string>();
      EXPECT_FALSE(name.empty()) << language << " " << key;
      // A name equal to its key could not be told from the lookup's fallback for a missing entry.
      EXPECT_NE(name, key) << language;
      // NFC leaves composed text unchanged, so this fails for a name that stores a letter and its
      // accent apart where one composed character exists.
      EXPECT_EQ(platform::text::nfc(name), name) << language << " " << key;
    }
  }
  // Written in the column's own language, with a capital where it has one.
  EXPECT_EQ(languageLocalizationForKey("de", "fr"), "Allemand");
  EXPECT_EQ(languageLocalizationForKey("ja", "es"), "Japonés");
  EXPECT_EQ(languageLocalizationForKey("iw", "de"), "Hebräisch");
  EXPECT_EQ(languageLocalizationForKey("fr-FR", "it"), "Francese");
  EXPECT_EQ(languageLocalizationForKey("en-US", "nb"), "Engelsk (USA)");
  EXPECT_EQ(languageLocalizationForKey("zh-TW", "zh-Hant"), "中文（繁體）");
}

TEST(LanguageNamesTable, ConcurrentFirstLookupsAgree) {
  constexpr int kThreads = 8;
  std::barrier start(kThreads);
  std::vector<std::string> names(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      // Holds each thread until all 8 have arrived, so that the lookups start together.
      start.arrive_and_wait();
      // Each thread writes only its own element of a vector sized beforehand, so no lock is
      // needed; the joins come before the reads.
      names[static_cast<std::size_t>(i)] = languageLocalizationForKey("ko", "sv");
    });
  for (std::thread& thread : threads) thread.join();
  for (const std::string& name : names) EXPECT_EQ(name, "Koreanska");
}

}  // namespace
}  // namespace translationkit
