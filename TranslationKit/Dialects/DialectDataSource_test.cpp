/*
 * Checks how DialectDataSource turns strings, locales, stored settings and country tables into
 * dialects, and what it writes and announces along the way. The fixture owns one settings object,
 * and the data sources built in a test share it, so a value saved through one is seen by the next.
 * Most checks compare raw key strings, made by the small helpers at the top. Expected values
 * depend on the locale's region, which picks among the dialects of a language. Notices are counted
 * from the moment a log is created, so the place where a test creates its log matters.
 */
#include "TranslationKit/Dialects/DialectDataSource.h"

#include <gtest/gtest.h>

#include <set>

#include "TranslationKit/Dialects/RegionalPriorities.h"
#include "TranslationKit/Dialects/testing/NotificationLog.h"
#include "platform/files/testing/TemporaryHome.h"

namespace translationkit {
namespace {

using platform::defaults::Value;
using platform::text::Locale;
using Feature = Dialect::Feature;
using Rule = DialectDataSource::PopolarityRule;
constexpr auto kSource = TranslationPosition::source;
constexpr auto kTarget = TranslationPosition::target;
constexpr auto kApp = TranslationApp::stilora;

// The string must be an exact raw key; value() has nothing to return for any other text, so a typo
// in a test shows up here and not as a wrong dialect later.
DialectKey key(std::string_view raw) { return fromString<DialectKey>(raw).value(); }

std::vector<std::string> raws(const std::vector<Dialect>& dialects) {
  std::vector<std::string> out;
  for (const Dialect& dialect : dialects) out.emplace_back(rawValue(dialect.key()));
  return out;
}

// Maps an empty result to "none", so tables of cases can state "no dialect" in the same string
// column as the keys.
std::string raw(const std::optional<Dialect>& dialect) {
  return dialect ? std::string(rawValue(dialect->key())) : "none";
}

// Joins each pair as "source>target", for example "en-US>de", so direction is part of the
// comparison and a swapped pair does not match.
std::vector<std::string> pairRaws(const std::vector<DialectPair>& pairs) {
  std::vector<std::string> out;
  for (const auto& pair : pairs)
    out.push_back(std::string(rawValue(pair.source.key())) + ">" +
                  std::string(rawValue(pair.target.key())));
  return out;
}

// Installs a small LanguageKey.prioritiesByCountry for the test's lifetime.
class AssignedPriorities {
 public:
  // The map is process-wide, not tied to a data source, so it also affects sources that already
  // exist. Creating a second object while the first is alive replaces the first map.
  explicit AssignedPriorities(LanguagePrioritiesByCountry map) {
    setLanguagePrioritiesByCountry(
        std::make_shared<const LanguagePrioritiesByCountry>(std::move(map)));
  }
  // Clears the map instead of restoring an earlier one. With two objects in one scope, the first
  // one's map is not back in force after the second is destroyed.
  ~AssignedPriorities() { setLanguagePrioritiesByCountry(nullptr); }
};

// The selection notices posted on the default centre.
struct SelectionNotices : testing::NotificationLog {
  // Tests create the log after their setup saves, so that posts holds just the notices of the
  // calls being checked.
  SelectionNotices() : NotificationLog(DialectDataSource::kSelectionChangedNotification()) {}
};

class DialectDataSourceTest : public ::testing::Test {
 protected:
  // Declared before settings, so it is constructed first and destroyed last; the settings live
  // entirely within the temporary home.
  platform::files::testing::TemporaryHome home;
  // Shared by the sources of a test. A test that needs a clean start halfway through must call
  // removeAll() itself.
  std::shared_ptr<DialectSettings> settings =
      std::make_shared<DialectSettings>(std::string_view("group.data-source"));

  // Locales by region: "US", "DE", … ; "" for a locale without a region.
  DialectDataSource source(const std::string& region) {
    // The language part is "en" in both branches, so differences between two sources come from the
    // region alone.
    return DialectDataSource(settings, region.empty() ? Locale::fromIdentifier("en")
                                                      : Locale::fromIdentifier("en_" + region));
  }
  // Reads the raw stored value without going through a data source. Asking dialectForPosition
  // instead would write a default when nothing is stored and so hide a missing value.
  std::optional<Value> stored(const std::string& key) { return settings->defaults()->object(key); }
};

// Guards the assumption behind source(): a bare "en" really has no region, and the part after the
// underscore becomes the region. The tests with an empty region rely on it.
TEST_F(DialectDataSourceTest, LocalesOfTheTests) {
  EXPECT_FALSE(Locale::fromIdentifier("en").region);
  EXPECT_EQ(Locale::fromIdentifier("en_MX").region, "MX");
}

TEST_F(DialectDataSourceTest, LookupsByStringAndKey) {
  struct Case {
    const char* region;
    const char* text;
    std::vector<std::string> expected;
  };
  // A bare language lists its dialects with the locale's own region in front: "en" starts with
  // en-UK for DE but with en-US for US, and the others keep their order. "en-GB" is no dialect
  // key, the British one being en-UK, so it falls back to the language and yields one dialect
  // chosen by region. "gb" and "MR" have no language in front and resolve as regions.
  const std::vector<Case> cases = {
      {"US", "en-US", {"en-US"}},
      {"US", "EN-US", {"en-US"}},
      {"US", "en", {"en-US", "en-UK", "en-AU"}},
      {"DE", "en", {"en-UK", "en-US", "en-AU"}},
      {"", "en", {"en-UK", "en-US", "en-AU"}},
      {"MX", "es", {"es-MX", "es-ES", "es-US"}},
      {"DE", "zh-TW", {"zh-TW"}},
      {"US", "he", {"iw"}},
      {"US", "zh_Hant_HK", {"zh-TW"}},
      {"US", "nb-NO", {"no"}},
      {"US", "gb", {"en-UK"}},
      {"US", "MR", {"ar-AE"}},
      {"US", "de_AT", {"de"}},
      {"US", "xx_YY", {}},
      {"US", "", {}},
      {"US", "en-GB", {"en-US"}},
      {"DE", "en-GB", {"en-UK"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.region) + " " + c.text);
    auto data = source(c.region);
    EXPECT_EQ(raws(data.dialectsForString(c.text)), c.expected);
    // The single lookup must agree with the head of the list, and must be empty exactly when the
    // list is empty.
    EXPECT_EQ(raw(data.dialectForString(c.text)), c.expected.empty() ? "none" : c.expected[0]);
    // Calls through the base interface to make sure it gives the same answer as the concrete
    // class.
    DialectProvider& provider = data;
    EXPECT_EQ(raw(provider.dialectForString(c.text)), raw(data.dialectForString(c.text)));
  }
  auto data = source("US");
  EXPECT_EQ(raw(data.dialectForKey(DialectKey::pt_pt)), "pt-PT");
  EXPECT_EQ(raws(data.dialectsForLanguage(LanguageKey::fr)),
            (std::vector<std::string>{"fr-FR", "fr-CA"}));
  // Traditional Chinese is a language key with two dialects of its own, so zh-HK appears under
  // zh_tw and not under a common Chinese language.
  EXPECT_EQ(raws(source("DE").dialectsForLanguage(LanguageKey::zh_tw)),
            (std::vector<std::string>{"zh-TW", "zh-HK"}));
}

TEST_F(DialectDataSourceTest, LookupsByLocaleIdentifier) {
  struct Case {
    const char* region;
    const char* identifier;
    const char* expected;
  };
  // Several codes here name both a language and a region: "ca", "be" and "vi" are also Canada,
  // Belgium and the US Virgin Islands. In front they must be read as languages. When the region
  // part fits no dialect, the locale's region decides: es_AR gives es-US in the US and es-MX in
  // Mexico. An empty region, as in "en_", acts like the bare language.
  const std::vector<Case> cases = {
      // The identifier forms a locale gives.
      {"US", "pt_BR", "pt-BR"},
      {"US", "de_AT", "de"},
      {"US", "EN-US", "en-US"},
      {"US", "en_UK", "en-UK"},
      {"US", "fr_CA", "fr-CA"},
      {"US", "he", "iw"},
      {"US", "zh_Hant_HK", "zh-TW"},
      {"US", "zh_Hans_CN", "zh-CN"},
      {"US", "nb-NO", "no"},
      {"US", "nb_NO", "no"},
      {"US", "xx_YY", "none"},
      {"US", "", "none"},
      {"US", "en_", "en-US"},
      {"DE", "en_", "en-UK"},
      {"US", "en_GB", "en-US"},
      {"DE", "en_GB", "en-UK"},
      // A language key in front names the language, whatever follows.
      {"US", "en_CA", "en-US"},
      {"US", "es_AR", "es-US"},
      {"MX", "es_AR", "es-MX"},
      {"US", "fr_BE", "fr-FR"},
      {"US", "ms_MY", "ms"},
      {"US", "ca_ES", "ca"},
      {"US", "sl_SI", "sl"},
      {"US", "sv_FI", "sv"},
      {"US", "el_CY", "el"},
      {"US", "be", "be"},
      {"US", "ca", "ca"},
      {"US", "uk", "uk"},
      {"US", "uk_UA", "uk"},
      {"US", "vi", "vi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.region) + " " + c.identifier);
    auto data = source(c.region);
    EXPECT_EQ(raw(data.dialectForLocaleIdentifier(c.identifier)), c.expected);
  }
  auto data = source("US");
  // The Locale overload has to accept both separators and fall back from an unmatched region just
  // as the string form does: de_CH ends at de.
  EXPECT_EQ(raw(data.dialectForLocale(Locale::fromIdentifier("pt-BR"))), "pt-BR");
  EXPECT_EQ(raw(data.dialectForLocale(Locale::fromIdentifier("de_CH"))), "de");
}

TEST_F(DialectDataSourceTest, EveryBareLanguageKeyGivesItsOwnLanguage) {
  // The region may change which dialect of a language comes first but not the language itself, so
  // the check runs with a matching region, another region and none.
  for (const char* region : {"US", "DE", ""}) {
    auto data = source(region);
    for (LanguageKey language : allCases<LanguageKey>()) {
      SCOPED_TRACE(std::string(region) + " " + std::string(rawValue(language)));
      auto dialect = data.dialectForLocaleIdentifier(rawValue(language));
      // Stops the test before the dereference below when a key finds no dialect.
      ASSERT_TRUE(dialect);
      EXPECT_EQ(dialect->language(), language);
      // Any region after it keeps the language. (The two Chinese keys hold
      // a "-" themselves, so their first piece is no language key.)
      if (rawValue(language).find('-') != std::string_view::npos) continue;
      // MR makes a strong suffix, because on its own it resolves to Arabic in the string lookup.
      // Keeping the language here shows that the first piece wins over the region.
      auto regional = data.dialectForLocaleIdentifier(std::string(rawValue(language)) + "_MR");
      ASSERT_TRUE(regional);
      EXPECT_EQ(regional->language(), language);
    }
  }
}

TEST_F(DialectDataSourceTest, LanguagesByNameAndPreference) {
  auto data = source("US");
  const auto languages = data.languages();
  // One dialect per language, with auto counted as a language of its own.
  ASSERT_EQ(languages.size(), 93u);
  EXPECT_EQ(languages.front().key(), DialectKey::auto_);
  std::set<LanguageKey> seen;
  // insert() reports false for a language already seen, so a second dialect of the same language
  // fails here.
  for (const Dialect& dialect : languages) EXPECT_TRUE(seen.insert(dialect.language()).second);
  // Starts at 2 because entry 0 is auto, which is pinned to the front and takes no part in the
  // name order. The first comparison is between entries 1 and 2.
  for (size_t i = 2; i < languages.size(); ++i)
    EXPECT_LE(languages[i - 1].localizedDialectName(), languages[i].localizedDialectName());
  // Picks the dialect that represents English in a list. The list must contain one, since the
  // result of the search is dereferenced directly.
  auto english = [](const std::vector<Dialect>& list) {
    return raw(*std::find_if(list.begin(), list.end(),
                             [](const Dialect& d) { return d.language() == LanguageKey::en; }));
  };
  EXPECT_EQ(english(languages), "en-US");
  EXPECT_EQ(data.languagesByPriority(), languages);

  const auto letters = data.languagesByIndexLetter();
  EXPECT_EQ(english(letters.at("E")), "en-US");
  // Counting the groups' members shows that no language is lost or filed twice: 93 languages less
  // auto leaves 92.
  size_t grouped = 0;
  for (const auto& [letter, group] : letters) {
    grouped += group.size();
    for (const Dialect& dialect : group) EXPECT_EQ(dialect.letterIndex(), letter);
  }
  EXPECT_EQ(grouped, 92u) << "every language but auto";

  // The saved preference beats the region's choice of en-US. It reaches languages() at once, while
  // the letter index has already been built and keeps its old content.
  data.savePreferredDialectForLanguage(data.dialectForKey(DialectKey::en_au).value());
  EXPECT_EQ(english(data.languages()), "en-AU");
  EXPECT_EQ(english(data.languagesByIndexLetter().at("E")), "en-US") << "kept until replaced";
  // An empty index counts as a real value: the next read returns it empty and does not build a new
  // one.
  data.setLanguagesByIndexLetter({});
  EXPECT_TRUE(data.languagesByIndexLetter().empty());

  // Preferences of dialects the table lacks are ignored.
  const DialectTable& full = Dialect::dialects();
  std::vector<Dialect> rows;
  for (const Dialect& dialect : full)
    if (dialect.key() != DialectKey::en_au) rows.push_back(dialect);
  const DialectTable partial(rows);
  // Uses the same settings, so the en-AU preference saved above is still stored. The table has no
  // such row, and English goes back to the region's en-US.
  DialectDataSource partialData(settings, Locale::fromIdentifier("en_US"), partial);
  EXPECT_EQ(english(partialData.languages()), "en-US");

  // English shows as en-AU because the preference is still in force. Order is by name, so Chinese
  // comes first and Spanish last, and auto drops out because it lacks the feature.
  const auto offline = data.languagesByFeature(Feature::offline);
  EXPECT_EQ(raws(offline),
            (std::vector<std::string>{"zh-CN", "en-AU", "fr-FR", "de", "it", "pt-PT", "es-US"}));
  const auto text = data.languagesByFeature(Feature::text);
  EXPECT_EQ(text.size(), 93u);
  EXPECT_EQ(text.front().key(), DialectKey::auto_);
}

TEST_F(DialectDataSourceTest, DialectListsByName) {
  auto data = source("US");
  const auto all = data.dialectsByPriority();
  ASSERT_EQ(all.size(), 102u);
  EXPECT_EQ(all.front().key(), DialectKey::auto_);
  // Entry 0 is the pinned auto, so the name order is checked from entry 1 onward.
  for (size_t i = 2; i < all.size(); ++i)
    EXPECT_LE(all[i - 1].localizedDialectName(), all[i].localizedDialectName());
  // By name, not by priority: en-AU (2) before en-UK (0).
  const auto offline = raws(data.dialectsByFeature(Feature::offline));
  // Unlike languagesByFeature, every dialect with the feature is listed, so English, French,
  // Portuguese and Spanish appear more than once.
  EXPECT_EQ(offline,
            (std::vector<std::string>{"zh-CN", "en-AU", "en-UK", "en-US", "fr-FR", "fr-CA", "de",
                                      "it", "pt-BR", "pt-PT", "es-MX", "es-ES", "es-US"}));
  const auto text = raws(data.dialectsByFeature(Feature::text));
  EXPECT_NE(text.front(), "auto") << "auto is not moved here";
  EXPECT_NE(std::find(text.begin(), text.end(), "auto"), text.end());
}

TEST_F(DialectDataSourceTest, ByNameComparesCodePointsOfTheNfcForm) {
  auto named = [](DialectKey key, std::string name) {
    return Dialect(key, std::nullopt, std::nullopt, std::nullopt, 0, name, name, {Feature::text},
                   "en");
  };
  // "É" decomposed sorts as U+00C9, after every ASCII letter; "a" after "Z".
  const DialectTable table({named(DialectKey::de, "E\u0301mile"), named(DialectKey::it, "alpha"),
                            named(DialectKey::fr_fr, "Zulu"), named(DialectKey::ja, "Eagle"),
                            named(DialectKey::auto_, "Detect")});
  // In code points "Eagle" < "Zulu" < "alpha" < "Émile". If the decomposed form were compared, its
  // plain E would put "Émile" right after "Eagle" and ahead of "Zulu".
  DialectDataSource data(settings, Locale::fromIdentifier("en_US"), table);
  EXPECT_EQ(raws(data.dialectsByPriority()),
            (std::vector<std::string>{"auto", "ja", "fr-FR", "it", "de"}));
  // Auto leads here too, but by its name: "Detect" sorts before "Eagle". No pinning is involved.
  EXPECT_EQ(raws(data.dialectsByFeature(Feature::text)),
            (std::vector<std::string>{"auto", "ja", "fr-FR", "it", "de"}));
}

TEST_F(DialectDataSourceTest, PopularPairs) {
  auto us = source("US");
  const auto pairs = pairRaws(us.popularDialectPairs(std::nullopt));
  // Without an argument the locale's region selects the country list; the country code may be
  // given in either case.
  ASSERT_EQ(pairs.size(), 12u);
  EXPECT_EQ(pairs[0], "en-US>es-US");
  EXPECT_EQ(pairs[1], "es-US>en-US");
  EXPECT_EQ(pairs[4], "en-US>en-US") << "same-language pairs stay";
  EXPECT_EQ(pairRaws(us.popularDialectPairs("us")), pairs);
  EXPECT_EQ(pairRaws(us.popularDialectPairs("US")), pairs);
  // The argument selects the country list, while the locale still turns languages into dialects.
  // With no region, English and Spanish become en-UK and es-ES even though the US list is used.
  EXPECT_EQ(pairRaws(source("").popularDialectPairs("us"))[0], "en-UK>es-ES")
      << "the dialects follow the locale's region, not the one asked for";
  EXPECT_TRUE(source("").popularDialectPairs(std::nullopt).empty());
  // The list for zz exists and can be asked for by name, as the next check shows, but an unknown
  // country does not fall back to it.
  EXPECT_TRUE(source("MF").popularDialectPairs("QQ").empty()) << "no fallback to zz";
  EXPECT_EQ(pairRaws(us.popularDialectPairs("zz"))[0], "en-US>id");
  EXPECT_EQ(pairRaws(source("DE").popularDialectPairs(std::nullopt))[0], "en-UK>de");

  // Assigned after us was created, yet us must see it, so the country lists have to be read at
  // call time. The row with a single language forms no pair, which is why four rows give three
  // pairs.
  AssignedPriorities assigned({{"us",
                                {{LanguageKey::en, LanguageKey::es},
                                 {LanguageKey::es, LanguageKey::en},
                                 {LanguageKey::en},
                                 {LanguageKey::en, LanguageKey::fr}}}});
  EXPECT_EQ(pairRaws(us.popularDialectPairs(std::nullopt)),
            (std::vector<std::string>{"en-US>es-US", "es-US>en-US", "en-US>fr-FR"}));
  struct Case {
    Rule rule;
    std::vector<std::string> expected;
  };
  // With these rows the two source rules give the same result, and so do the two target rules. The
  // map assigned further down has less overlap between its rows.
  for (const Case& c : std::vector<Case>{
           {Rule::sourceFirst, {"en-US", "es-US", "fr-FR"}},
           {Rule::targetFirst, {"es-US", "en-US", "fr-FR"}},
           {Rule::targetFollowedBySource, {"es-US", "en-US", "fr-FR"}},
           {Rule::sourceFollowedByTarget, {"en-US", "es-US", "fr-FR"}},
       })
    EXPECT_EQ(raws(us.popularDialects(c.rule)), c.expected);

  // The pairs are de>it and ja>de. sourceFollowedByTarget takes the sources de and ja first and
  // then the targets, of which de is a repeat, giving de, ja, it. Going pair by pair would give
  // de, it, ja instead.
  AssignedPriorities other(
      {{"us", {{LanguageKey::de, LanguageKey::it}, {LanguageKey::ja, LanguageKey::de}}}});
  EXPECT_EQ(raws(us.popularDialects(Rule::targetFollowedBySource)),
            (std::vector<std::string>{"it", "de", "ja"}));
  EXPECT_EQ(raws(us.popularDialects(Rule::sourceFollowedByTarget)),
            (std::vector<std::string>{"de", "ja", "it"}));
  EXPECT_EQ(raws(us.popularDialects(Rule::targetFirst)),
            (std::vector<std::string>{"it", "de", "ja"}));
  // Without a region there are no popular pairs, and so no popular dialects under this rule.
  EXPECT_TRUE(source("").popularDialects(Rule::sourceFirst).empty());
}

TEST_F(DialectDataSourceTest, DefaultsFollowTheRegionAndAreStoredAndAnnounced) {
  struct Case {
    const char* region;
    const char* source;
    const char* target;
  };
  // The rows with no region and with the unknown QQ share one fixed fallback, en-US and es-US. It
  // is not the regionless choice for the language, which would be en-UK and es-ES.
  for (const Case& c : std::vector<Case>{{"US", "en-US", "es-US"},
                                         {"DE", "en-UK", "de"},
                                         {"", "en-US", "es-US"},
                                         {"QQ", "en-US", "es-US"},
                                         {"MX", "en-UK", "es-MX"}}) {
    SCOPED_TRACE(c.region);
    // The cases share one settings object; without this, later rows would read the selection
    // stored by the first row instead of their own default.
    settings->removeAll();
    auto data = source(c.region);
    SelectionNotices notices;
    const std::string expectedSource = c.source;
    EXPECT_EQ(raw(data.dialectForPosition(kSource, kApp)), expectedSource);
    EXPECT_EQ(raw(data.dialectForPosition(kTarget, kApp)), c.target);
    // The second read must find the stored value. The exact list of two notices below shows that
    // it announces nothing again.
    EXPECT_EQ(raw(data.dialectForPosition(kSource, kApp)), expectedSource) << "now stored";
    EXPECT_EQ(stored("dialect.source.stilora"), Value(expectedSource));
    EXPECT_EQ(stored("dialect.target.stilora"), Value(std::string(c.target)));
    const std::vector<std::map<std::string, std::string>> expected = {
        {{"source", expectedSource}, {"app", "stilora"}},
        {{"target", c.target}, {"app", "stilora"}}};
    EXPECT_EQ(notices.userInfos(), expected);
    // The sender is the data source object itself, so an observer can tell several sources apart
    // by address.
    for (const auto& post : notices.posts) EXPECT_EQ(post.sender, &data);
  }
}

// "xx" is no dialect key, so reading it is treated like finding nothing stored. The single notice
// shows that just the position asked for is repaired; the source, also unset, is left alone.
TEST_F(DialectDataSourceTest, AnUnusableStoredValueIsReplacedByTheDefault) {
  auto data = source("DE");
  settings->defaults()->set("dialect.target.stilora", Value("xx"));
  SelectionNotices notices;
  EXPECT_EQ(raw(data.dialectForPosition(kTarget, kApp)), "de");
  EXPECT_EQ(stored("dialect.target.stilora"), Value("de"));
  EXPECT_EQ(notices.posts.size(), 1u);
}

TEST_F(DialectDataSourceTest, SavingSelections) {
  auto data = source("US");
  auto dialect = [&](const char* raw) { return data.dialectForKey(key(raw)).value(); };
  SelectionNotices notices;

  EXPECT_TRUE(data.saveDialectSelection(dialect("de"), kSource, kApp));
  // Returns false for an unchanged selection and posts nothing, so callers can use the result to
  // tell whether something changed.
  EXPECT_FALSE(data.saveDialectSelection(dialect("de"), kSource, kApp)) << "already stored";
  EXPECT_EQ(notices.posts.size(), 1u);

  // Auto as target swaps with the source.
  EXPECT_TRUE(data.saveDialectSelection(Dialect::auto_(), kTarget, kApp));
  EXPECT_EQ(stored("dialect.source.stilora"), Value("auto"));
  EXPECT_EQ(stored("dialect.target.stilora"), Value("de"));
  EXPECT_EQ(notices.posts.back().userInfo,
            (std::map<std::string, std::string>{
                {"target", "de"}, {"source", "auto"}, {"app", "stilora"}}));
  EXPECT_EQ(raws(data.recentlyUsedDialects(kApp)), (std::vector<std::string>{"de"}));

  const size_t posted = notices.posts.size();
  // A swap would put auto on both sides here, so the call is refused. The count and the stored
  // target below confirm that a refused save leaves no trace.
  EXPECT_FALSE(data.saveDialectSelection(Dialect::auto_(), kTarget, kApp)) << "source is auto";
  EXPECT_FALSE(data.saveDialectSelection(Dialect::auto_(), Dialect::auto_(), kApp));
  EXPECT_FALSE(data.saveDialectSelection(std::nullopt, std::nullopt, kApp));
  EXPECT_EQ(notices.posts.size(), posted);
  EXPECT_EQ(stored("dialect.target.stilora"), Value("de"));

  // Auto as source is stored like any other dialect and stays out of the recents.
  EXPECT_TRUE(data.saveDialectSelection(dialect("it"), kSource, kApp));
  EXPECT_TRUE(data.saveDialectSelection(Dialect::auto_(), kSource, kApp));
  EXPECT_EQ(raws(data.recentlyUsedDialects(kApp)), (std::vector<std::string>{"it", "de"}));

  // The pair form stores both and announces them at once.
  EXPECT_TRUE(data.saveDialectSelection(dialect("en-US"), Dialect::auto_(), TranslationApp::main));
  EXPECT_EQ(stored("dialect.source.main"), Value("auto"));
  EXPECT_EQ(stored("dialect.target.main"), Value("en-US"));
  EXPECT_EQ(notices.posts.back().userInfo,
            (std::map<std::string, std::string>{
                {"source", "auto"}, {"target", "en-US"}, {"app", "main"}}));
}

// The swap needs a source to move. With none stored, the region's default en-US is stored and
// announced first, then becomes the target, which explains the two notices and their order.
TEST_F(DialectDataSourceTest, AutoAsTargetWithNoStoredSourceDefaultsItFirst) {
  auto data = source("US");
  SelectionNotices notices;
  EXPECT_TRUE(data.saveDialectSelection(Dialect::auto_(), kTarget, kApp));
  EXPECT_EQ(stored("dialect.source.stilora"), Value("auto"));
  EXPECT_EQ(stored("dialect.target.stilora"), Value("en-US"));
  const std::vector<std::map<std::string, std::string>> expected = {
      {{"source", "en-US"}, {"app", "stilora"}},
      {{"target", "en-US"}, {"source", "auto"}, {"app", "stilora"}}};
  EXPECT_EQ(notices.userInfos(), expected);
}

TEST_F(DialectDataSourceTest, PairWithAutoReplacedLeavesTheStoredSource) {
  auto data = source("US");
  auto dialect = [&](const char* raw) { return data.dialectForKey(key(raw)).value(); };
  data.saveDialectSelection(dialect("fr-FR"), kSource, kApp);
  data.saveDialectSelection(dialect("de"), kSource, kApp);
  data.saveDialectSelection(Dialect::auto_(), kTarget, kApp);  // source auto, target de
  // Newest first. The next checks depend on this order, because de is both the newest recent and
  // the current target.
  ASSERT_EQ(raws(data.recentlyUsedDialects(kApp)), (std::vector<std::string>{"de", "fr-FR"}));

  SelectionNotices notices;
  EXPECT_EQ(pairRaws({data.dialectPair(kApp, false)}), (std::vector<std::string>{"auto>de"}));
  // Auto gives way to the newest recent that is not the target: de is skipped, since it would make
  // de>de, and fr-FR is taken. The stored auto stays.
  EXPECT_EQ(pairRaws({data.dialectPair(kApp, true)}), (std::vector<std::string>{"fr-FR>de"}));
  EXPECT_EQ(stored("dialect.source.stilora"), Value("auto"));

  // No usable recent: the default source stands in.
  settings->defaults()->set("dialect.recent.stilora",
                            Value(platform::defaults::Array{Value("de")}));
  // The one recent is the target itself, so the search finds nothing and the default source for
  // the US is used, again without storing or posting.
  EXPECT_EQ(pairRaws({data.dialectPair(kApp, true)}), (std::vector<std::string>{"en-US>de"}));
  EXPECT_EQ(stored("dialect.source.stilora"), Value("auto"));
  EXPECT_TRUE(notices.posts.empty());
}

TEST_F(DialectDataSourceTest, ComputedDialectReplacesWithoutStoring) {
  auto data = source("US");
  auto dialect = [&](const char* raw) { return data.dialectForKey(key(raw)).value(); };
  // Adds to the recents without touching the selection, so fr-FR is a candidate that is on neither
  // side of the current pair.
  settings->appendRecentDialect(DialectKey::fr_fr, kApp);
  data.saveDialectSelection(dialect("en-US"), kSource, kApp);
  data.saveDialectSelection(dialect("ur"), kTarget, kApp);  // ur has no voice
  ASSERT_EQ(raws(data.recentlyUsedDialects(kApp)),
            (std::vector<std::string>{"ur", "en-US", "fr-FR"}));

  SelectionNotices notices;
  // The candidates are tried from the newest: ur has no voice, en-US is the dialect on the other
  // side, and fr-FR passes both tests.
  auto computed = data.computedDialect(kTarget, kApp, Feature::voice, false);
  EXPECT_EQ(raw(computed.dialect), "ur");
  EXPECT_EQ(raw(computed.replacement), "fr-FR") << "the newest voice dialect other than the source";
  EXPECT_EQ(raw(computed.effective()), "fr-FR");

  // Without a suitable recent the default target stands in; the stored one stays.
  settings->defaults()->set("dialect.recent.stilora",
                            Value(platform::defaults::Array{Value("ur"), Value("en-US")}));
  // With fr-FR gone, ur and en-US fail for the same reasons as before, and the region's default
  // target es-US takes over.
  computed = data.computedDialect(kTarget, kApp, Feature::voice, false);
  EXPECT_EQ(raw(computed.dialect), "ur");
  EXPECT_EQ(raw(computed.replacement), "es-US");
  EXPECT_EQ(stored("dialect.target.stilora"), Value("ur"));
  EXPECT_EQ(raws(data.recentlyUsedDialects(kApp)), (std::vector<std::string>{"ur", "en-US"}));
  EXPECT_TRUE(notices.posts.empty());

  // Flag clear and no feature: never a replacement, auto included.
  data.saveDialectSelection(Dialect::auto_(), kSource, kApp);
  EXPECT_FALSE(data.computedDialect(kSource, kApp, std::nullopt, false).replacement);
  // Here the flag asks for auto to be replaced. The newest recent, ur, is the target and is passed
  // over, so en-US is next. The target is not auto and no feature is required, so it keeps its
  // stored dialect.
  auto pair = data.computedDialectsPair(kApp, std::nullopt, true);
  EXPECT_EQ(raw(pair.source.dialect), "auto");
  EXPECT_EQ(raw(pair.source.replacement), "en-US") << "the recents hold en-US, not the target ur";
  EXPECT_FALSE(pair.target.replacement);
  EXPECT_EQ(stored("dialect.source.stilora"), Value("auto"));
  // Filtering by feature removes ur from the returned list.
  EXPECT_EQ(raws(data.recentlyUsedDialects(kApp, Feature::voice)),
            (std::vector<std::string>{"en-US"}));
}

TEST_F(DialectDataSourceTest, ResetToDefaults) {
  auto data = source("DE");
  auto dialect = [&](const char* raw) { return data.dialectForKey(key(raw)).value(); };
  // Fills both apps, a preferred dialect and a voice configuration, so that the exact comparison
  // at the end can show each of them gone.
  data.saveDialectSelection(dialect("it"), dialect("ja"), kApp);
  data.saveDialectSelection(dialect("it"), dialect("ja"), TranslationApp::main);
  data.savePreferredDialectForLanguage(dialect("en-AU"));
  settings->saveDialectConfiguration(
      {DialectKey::de, Voice{VoiceKey::anna, Voice::Gender::female, Voice::Provider::quorvex()},
       0.5});

  SelectionNotices notices;
  data.resetToDefaults();
  // Defaults are written again for main alone, source before target. The other app gets no entry
  // and no notice.
  const std::vector<std::map<std::string, std::string>> expected = {
      {{"source", "en-UK"}, {"app", "main"}}, {{"target", "de"}, {"app", "main"}}};
  EXPECT_EQ(notices.userInfos(), expected);
  // Comparing the whole export catches leftovers that single lookups would miss. The recents read
  // de, en-UK because the target was stored last and the newest comes first.
  EXPECT_EQ(
      settings->export_(),
      (platform::defaults::Dictionary{
          {"dialect.source.main", Value("en-UK")},
          {"dialect.target.main", Value("de")},
          {"dialect.recent.main", Value(platform::defaults::Array{Value("de"), Value("en-UK")})}}));
}

TEST_F(DialectDataSourceTest, LanguagePacks) {
  auto pack = [](LanguagePack::LanguageIdentifier first, LanguagePack::LanguageIdentifier second) {
    LanguagePack p;
    p.packName = "test";
    p.firstIdentifier = first;
    p.secondIdentifier = second;
    return p;
  };
  using Id = LanguagePack::LanguageIdentifier;
  struct Case {
    const char* region;
    LanguagePack pack;
    const char* expected;
  };
  // An identifier holding a language is resolved through the locale's region, so English becomes
  // en-US or en-UK. One holding a dialect is taken as it is: pt-BR stays even in the US.
  const std::vector<Case> cases = {
      {"US", pack(Id::language(LanguageKey::en), Id::language(LanguageKey::de)), "en-US>de"},
      {"DE", pack(Id::language(LanguageKey::en), Id::language(LanguageKey::de)), "en-UK>de"},
      {"US", pack(Id::dialect(DialectKey::pt_br), Id::language(LanguageKey::en)), "pt-BR>en-US"},
      {"PT", pack(Id::language(LanguageKey::en), Id::language(LanguageKey::pt)), "en-UK>pt-PT"},
  };
  for (const Case& c : cases) {
    auto data = source(c.region);
    auto pair = data.dialectPairForLanguagePack(c.pack);
    ASSERT_TRUE(pair);
    EXPECT_EQ(pairRaws({*pair})[0], c.expected);
  }
  // A language without dialects gives none.
  const DialectTable table({Dialect::dialects().at(DialectKey::en_us)});
  // German cannot be resolved from a table holding just en-US, and one failing side is enough to
  // make the whole pair empty.
  DialectDataSource data(settings, Locale::fromIdentifier("en_US"), table);
  EXPECT_FALSE(data.dialectPairForLanguagePack(
      pack(Id::language(LanguageKey::en), Id::language(LanguageKey::de))));
  // A dialect identifier must also be present in the table; a valid key alone is not enough.
  EXPECT_FALSE(data.lookupLanguagePackDialect(Id::dialect(DialectKey::pt_br)));
  EXPECT_EQ(raw(data.lookupLanguagePackDialect(Id::language(LanguageKey::en))), "en-US");
  EXPECT_EQ(Id::dialect(DialectKey::pt_br).language(), LanguageKey::pt);
  EXPECT_EQ(Id::dialect(DialectKey::pt_br).string(), "pt-BR");
  EXPECT_EQ(Id::language(LanguageKey::zh_cn).string(), "zh-CN");
}

TEST_F(DialectDataSourceTest, FallbackDialectsOfATableWithoutThem) {
  const DialectTable table({Dialect::dialects().at(DialectKey::de)});
  DialectDataSource data(settings, Locale::fromIdentifier("en"), table);
  // The fallback en-US is missing from this table, so a bare dialect is returned that carries the
  // key but no features and no voices. Callers get a dialect in any case, but must not assume it
  // can do anything.
  const Dialect source = data.dialectForPosition(kSource, kApp);
  EXPECT_EQ(source.key(), DialectKey::en_us);
  EXPECT_TRUE(source.features().empty());
  EXPECT_FALSE(source.voices());
  EXPECT_EQ(data.dialectForPosition(kTarget, kApp).key(), DialectKey::es_us);
  EXPECT_FALSE(data.dialectForLocaleIdentifier("en_US")) << "no English dialect in this table";
  const DialectTable empty;
  // With no rows at all, neither piece of "xx_de" can lead to a dialect, and the lookup must end
  // empty.
  DialectDataSource nothing(settings, Locale::fromIdentifier("en"), empty);
  EXPECT_FALSE(nothing.dialectForLocaleIdentifier("xx_de"));
}

TEST_F(DialectDataSourceTest, LikelyDialectsForTheWidget) {
  AssignedPriorities assigned({{"us", {{LanguageKey::en, LanguageKey::es}}}});
  auto data = source("US");
  auto dialect = [&](const char* raw) { return data.dialectForKey(key(raw)).value(); };
  data.saveDialectSelection(dialect("fr-FR"), kTarget, TranslationApp::todayWidget);
  settings->appendRecentDialect(DialectKey::de, TranslationApp::main);
  // Appended last, so en-US is the newest recent of main and comes ahead of de.
  settings->appendRecentDialect(DialectKey::en_us, TranslationApp::main);
  // The widget's own target fr-FR is combined with the recents of main and the popular dialects.
  // English is both recent and popular but appears once, and es-US comes from the popular pair
  // alone.
  EXPECT_EQ(raws(data.likelyDialectsForTodayWidget()),
            (std::vector<std::string>{"en-US", "fr-FR", "de", "es-US"}));

  // Five entries: the target moves to the middle; two stay as they are.
  settings->appendRecentDialect(DialectKey::it, TranslationApp::main);
  settings->appendRecentDialect(DialectKey::ja, TranslationApp::main);
  // The recents are now ja, it, en-US, de. With the target that makes five, so the popular es-US
  // no longer gets a place.
  EXPECT_EQ(raws(data.likelyDialectsForTodayWidget()),
            (std::vector<std::string>{"ja", "it", "fr-FR", "en-US", "de"}));
  settings->removeAll();
  // An empty map removes the popular dialects as a source of entries, leaving the target and one
  // recent. The selection has to be saved again because removeAll() cleared it.
  AssignedPriorities none({});
  data.saveDialectSelection(dialect("fr-FR"), kTarget, TranslationApp::todayWidget);
  settings->appendRecentDialect(DialectKey::de, TranslationApp::main);
  EXPECT_EQ(raws(data.likelyDialectsForTodayWidget()), (std::vector<std::string>{"fr-FR", "de"}));
}

}  // namespace
}  // namespace translationkit
