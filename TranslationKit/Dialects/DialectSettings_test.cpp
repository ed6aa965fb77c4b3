/*
 * Checks how dialect choices are stored in a user-defaults suite and read back: recents,
 * selections, preferences and speech configurations. The fixture hands DialectSettings a counting
 * wrapper around a suite, while the tests use the bare suite to plant raw values and inspect what
 * was stored without touching the count. Table-driven tests rewrite the same key for each case, so
 * a case depends on its own planted value. The last two tests work as a pair: one starts this
 * binary twice as worker processes, and the other is the code those workers run, both opening the
 * suite by the same name.
 */
#include "TranslationKit/Dialects/DialectSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "platform/files/testing/Command.h"
#include "platform/files/testing/TemporaryHome.h"

namespace translationkit {
namespace {

using foundationkit::DefaultsStore;
using platform::defaults::Array;
using platform::defaults::Dictionary;
using platform::defaults::Value;
using platform::files::testing::commandOutput;
using platform::files::testing::TemporaryHome;

// Shared by the fixture and the worker processes. They have to open the same suite, or the
// concurrency test would read a store the workers never wrote.
constexpr const char* kSuite = "group.dialects.test";

// A text that is no dialect raw value makes value() throw, so a typo in a test table fails instead
// of being dropped the way stored values are.
DialectKey key(std::string_view raw) { return fromString<DialectKey>(raw).value(); }

// Keeps order and duplicates, since recents are compared position by position.
std::vector<DialectKey> keys(const std::vector<std::string>& raws) {
  std::vector<DialectKey> out;
  for (const auto& raw : raws) out.push_back(key(raw));
  return out;
}

// Builds the stored form of a recents list. It takes raw texts rather than DialectKey values so
// that tests can also plant texts which name no dialect.
Value texts(const std::vector<std::string>& raws) {
  Array values;
  for (const auto& raw : raws) values.emplace_back(raw);
  return Value(values);
}

// Counts the writes that reach the store, so that a test can tell "wrote the
// same value again" from "wrote nothing".
class CountingStore final : public DefaultsStore {
 public:
  // The wrapper shares the store with the fixture, so writes made directly on that store are
  // visible here but not counted.
  explicit CountingStore(std::shared_ptr<DefaultsStore> inner) : inner_(std::move(inner)) {}

  std::optional<Value> object(std::string_view key) const override { return inner_->object(key); }
  void set(std::string_view key, const Value& value) override {
    ++writes;
    inner_->set(key, value);
  }
  void removeObject(std::string_view key) override {
    ++writes;
    inner_->removeObject(key);
  }
  bool synchronize() override { return inner_->synchronize(); }
  std::optional<int64_t> increment(std::string_view key, int64_t by) override {
    ++writes;
    return inner_->increment(key, by);
  }
  // Counts one write before fn runs, whatever fn decides to do. Code that has to prove it wrote
  // nothing therefore needs a transaction, where the individual writes are counted.
  void update(std::string_view key, const Update& fn) override {
    ++writes;
    inner_->update(key, fn);
  }
  // Opening a transaction is not a write in itself. The callback receives a wrapper that forwards
  // to the real transaction and adds to the same counter, so a transaction that just reads leaves
  // the count unchanged, while one that sets two keys adds two.
  bool transaction(const std::function<bool(Transaction&)>& fn) override {
    return inner_->transaction([&](Transaction& t) {
      Counting counting(t, writes);
      return fn(counting);
    });
  }

  // Public so that a test can reset it to zero right before the call it measures.
  int writes = 0;

 private:
  // Holds references to the inner transaction and to the store's counter, so it is valid just for
  // the duration of the callback it is passed to.
  struct Counting final : Transaction {
    Counting(Transaction& inner, int& writes) : inner(inner), writes(writes) {}
    std::optional<Value> object(std::string_view key) const override { return inner.object(key); }
    void set(std::string_view key, const Value& value) override {
      ++writes;
      inner.set(key, value);
    }
    void removeObject(std::string_view key) override {
      ++writes;
      inner.removeObject(key);
    }
    Transaction& inner;
    int& writes;
  };
  std::shared_ptr<DefaultsStore> inner_;
};

// Members are built in declaration order: the temporary home exists before the suite is opened,
// the counter then wraps that suite, and the settings get the counter. Destruction runs in
// reverse, so the home outlives the fixture's handles on the suite.
class DialectSettingsTest : public ::testing::Test {
 protected:
  TemporaryHome home;
  std::shared_ptr<DefaultsStore> suite = foundationkit::UserDefaults::open(kSuite);
  std::shared_ptr<CountingStore> counting = std::make_shared<CountingStore>(suite);
  DialectSettings settings{counting};

  // The voice is the same for each dialect, so two configurations from here differ in dialect and
  // speed alone.
  static Dialect::Configuration configuration(DialectKey dialect, double speed = 0.5) {
    return {dialect,
            Voice{VoiceKey::anna, Voice::Gender::female,
                  Voice::Provider::apple(AppleVoiceLanguage::de_de)},
            speed};
  }
};

TEST_F(DialectSettingsTest, KeysPerAppThenConfigurationsThenPreferences) {
  EXPECT_EQ(DialectSettings::Key::position(TranslationPosition::source, TranslationApp::stilora),
            "dialect.source.stilora");
  EXPECT_EQ(
      DialectSettings::Key::position(TranslationPosition::target, TranslationApp::todayWidget),
      "dialect.target.widget");
  EXPECT_EQ(DialectSettings::Key::recent(TranslationApp::stilora), "dialect.recent.stilora");
  // Five app contexts with three keys each plus the two shared keys give seventeen. The app part
  // is the context's own text, not the enumerator name: todayWidget is written as "widget".
  const std::vector<std::string> expected = {
      "dialect.source.main",     "dialect.target.main",     "dialect.recent.main",
      "dialect.source.keyboard", "dialect.target.keyboard", "dialect.recent.keyboard",
      "dialect.source.widget",   "dialect.target.widget",   "dialect.recent.widget",
      "dialect.source.message",  "dialect.target.message",  "dialect.recent.message",
      "dialect.source.stilora",  "dialect.target.stilora",  "dialect.recent.stilora",
      "dialect.configurations",  "dialect.preferred"};
  EXPECT_EQ(DialectSettings::Key::all(), expected);
}

TEST_F(DialectSettingsTest, Recents) {
  struct Case {
    const char* name;
    std::vector<std::string> before;
    std::string appended;
    std::vector<std::string> after;
  };
  // In the first case fr-CA removes fr-FR, which has the same language, and goes to the front,
  // giving fr-CA, de, en-US. In the second no language matches, so ko makes six entries and the
  // last one, ja, is dropped.
  const std::vector<Case> cases = {
      {"same language replaced", {"de", "fr-FR", "en-US"}, "fr-CA", {"fr-CA", "de", "en-US"}},
      {"oldest dropped at six",
       {"de", "fr-FR", "en-US", "it", "ja"},
       "ko",
       {"ko", "de", "fr-FR", "en-US", "it"}},
      {"auto ignored", {"de", "it"}, "auto", {"de", "it"}},
      {"already first", {"de", "it"}, "de", {"de", "it"}},
      {"moved to the front", {"de", "it", "ja"}, "ja", {"ja", "de", "it"}},
      {"empty", {}, "pt-BR", {"pt-BR"}},
      {"Cantonese counts as traditional Chinese", {"zh-TW", "de"}, "zh-HK", {"zh-HK", "de"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Overwrites the list left by the previous case. The "empty" case stores an empty list here,
    // which is not the same as an absent key.
    suite->set("dialect.recent.stilora", texts(c.before));
    settings.appendRecentDialect(key(c.appended), TranslationApp::stilora);
    EXPECT_EQ(settings.recentlyUsedDialects(TranslationApp::stilora), keys(c.after));
    // The raw value is checked as well as the parsed one, because reading drops unknown texts and
    // could hide a bad stored entry.
    EXPECT_EQ(suite->object("dialect.recent.stilora"), texts(c.after));
  }
  EXPECT_TRUE(settings.recentlyUsedDialects(TranslationApp::main).empty()) << "per app context";
}

TEST_F(DialectSettingsTest, SelectionsAndTheirRecents) {
  EXPECT_FALSE(settings.dialectForPosition(TranslationPosition::source, TranslationApp::main));
  EXPECT_TRUE(
      settings.setDialect(DialectKey::de, TranslationPosition::target, TranslationApp::main));
  EXPECT_EQ(suite->object("dialect.target.main"), Value("de"));
  EXPECT_EQ(settings.dialectForPosition(TranslationPosition::target, TranslationApp::main),
            DialectKey::de);
  // Setting a selection also records it as recent, without a separate append call.
  EXPECT_EQ(settings.recentlyUsedDialects(TranslationApp::main), keys({"de"}));

  // Auto is stored as a selection but never enters the recents.
  EXPECT_TRUE(
      settings.setDialect(DialectKey::auto_, TranslationPosition::source, TranslationApp::main));
  EXPECT_EQ(suite->object("dialect.source.main"), Value("auto"));
  EXPECT_EQ(settings.recentlyUsedDialects(TranslationApp::main), keys({"de"}));
}

TEST_F(DialectSettingsTest, WrongTypedValuesReadAsMissingOrEmpty) {
  struct Case {
    const char* name;
    std::string key;
    Value stored;
    std::function<void()> check;
  };
  // The cases show two degrees of tolerance. An element of the wrong type empties the whole list
  // or map, as with the number 1 beside "de", while a text that names no dialect or language costs
  // just its own entry. Matching is case-sensitive, so "EN-US" is dropped. Configurations are more
  // lenient: "not a map" under "it" leaves the "de" entry readable.
  const std::vector<Case> cases = {
      {"recents with a number", "dialect.recent.main", Value(Array{Value("de"), Value(1)}),
       [&] { EXPECT_TRUE(settings.recentlyUsedDialects(TranslationApp::main).empty()); }},
      {"recents with an unknown text", "dialect.recent.main", texts({"de", "xx", "EN-US"}),
       [&] { EXPECT_EQ(settings.recentlyUsedDialects(TranslationApp::main), keys({"de"})); }},
      {"recents as a text", "dialect.recent.main", Value("de"),
       [&] { EXPECT_TRUE(settings.recentlyUsedDialects(TranslationApp::main).empty()); }},
      {"selection as a number", "dialect.source.main", Value(3),
       [&] {
         EXPECT_FALSE(
             settings.dialectForPosition(TranslationPosition::source, TranslationApp::main));
       }},
      {"selection no key", "dialect.source.main", Value("xx"),
       [&] {
         EXPECT_FALSE(
             settings.dialectForPosition(TranslationPosition::source, TranslationApp::main));
       }},
      {"preferences with a number", "dialect.preferred",
       Value(Dictionary{{"en", Value("en-US")}, {"de", Value(1)}}),
       [&] { EXPECT_TRUE(settings.preferredDialects().empty()); }},
      {"preferences with an unknown language", "dialect.preferred",
       Value(Dictionary{{"en", Value("en-US")}, {"xx", Value("de")}, {"de", Value("yy")}}),
       [&] {
         EXPECT_EQ(settings.preferredDialects(),
                   (std::map<LanguageKey, DialectKey>{{LanguageKey::en, DialectKey::en_us}}));
       }},
      {"preferences as a list", "dialect.preferred", texts({"en"}),
       [&] { EXPECT_TRUE(settings.preferredDialects().empty()); }},
      {"configurations skipped entry by entry", "dialect.configurations",
       Value(Dictionary{
           {"de", Value(DialectConfigurationParser::serialize(configuration(DialectKey::de)))},
           {"xx", Value(DialectConfigurationParser::serialize(configuration(DialectKey::it)))},
           {"it", Value("not a map")},
           {"fr-FR", Value(Dictionary{{"dialect", Value("fr-FR")}})}}),
       [&] {
         const auto read = settings.dialectConfigurations();
         // A failed ASSERT returns from this lambda alone, which is enough to keep at() below from
         // running on a map of unexpected size.
         ASSERT_EQ(read.size(), 1u);
         EXPECT_EQ(read.at(DialectKey::de), configuration(DialectKey::de));
       }},
      {"configurations as a text", "dialect.configurations", Value("x"),
       [&] { EXPECT_TRUE(settings.dialectConfigurations().empty()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    suite->set(c.key, c.stored);
    c.check();
    // Several cases plant values under the same key, and removing it keeps a case from seeing the
    // previous one's value.
    suite->removeObject(c.key);
  }
}

TEST_F(DialectSettingsTest, PreferredDialects) {
  EXPECT_TRUE(settings.savePreferredDialect(DialectKey::en_uk));
  EXPECT_EQ(settings.preferredDialetForLanguageKey(LanguageKey::en), DialectKey::en_uk);
  EXPECT_TRUE(settings.savePreferredDialect(DialectKey::pt_br));
  // Replaces en-UK under "en" and has to leave the pt entry written in between untouched.
  EXPECT_TRUE(settings.savePreferredDialect(DialectKey::en_us));
  EXPECT_EQ(settings.preferredDialects(),
            (std::map<LanguageKey, DialectKey>{{LanguageKey::en, DialectKey::en_us},
                                               {LanguageKey::pt, DialectKey::pt_br}}));
  EXPECT_EQ(suite->object("dialect.preferred"),
            Value(Dictionary{{"en", Value("en-US")}, {"pt", Value("pt-BR")}}));
  EXPECT_FALSE(settings.preferredDialetForLanguageKey(LanguageKey::de));
  // A stored value of another type is replaced by a map.
  suite->set("dialect.preferred", Value(2));
  settings.savePreferredDialect(DialectKey::zh_hk);
  // The entry is filed under the language, and the language of zh-HK has the raw value "zh-TW", so
  // key and value name different dialects here.
  EXPECT_EQ(suite->object("dialect.preferred"), Value(Dictionary{{"zh-TW", Value("zh-HK")}}));
}

TEST_F(DialectSettingsTest, Configurations) {
  const auto german = configuration(DialectKey::de, 0.8);
  EXPECT_TRUE(settings.saveDialectConfiguration(german));
  EXPECT_TRUE(settings.saveDialectConfiguration(configuration(DialectKey::it)));
  EXPECT_EQ(settings.configurationForDialect(DialectKey::de), german);
  EXPECT_EQ(settings.dialectConfigurations().size(), 2u);

  EXPECT_EQ(settings.removeDialectConfiguration(DialectKey::de), german);
  EXPECT_FALSE(settings.configurationForDialect(DialectKey::de));
  EXPECT_EQ(settings.dialectConfigurations().size(), 1u);

  // An entry that does not parse is removed all the same; nothing comes back.
  auto stored = suite->object("dialect.configurations")->asDictionary().value();
  // A map holding just the dialect does not parse as a configuration, yet it counts as a stored
  // entry.
  stored["fr-FR"] = Value(Dictionary{{"dialect", Value("fr-FR")}});
  suite->set("dialect.configurations", Value(stored));
  EXPECT_FALSE(settings.removeDialectConfiguration(DialectKey::fr_fr));
  EXPECT_FALSE(suite->object("dialect.configurations")->asDictionary()->contains("fr-FR"));
}

TEST_F(DialectSettingsTest, RemovingAnAbsentConfigurationWritesNothing) {
  struct Case {
    const char* name;
    std::optional<Value> stored;
  };
  // An entry that is no map is treated as nothing stored: {"de": 1} stays as it is. A map that
  // fails to parse is different and does get removed, as the Configurations test shows.
  const std::vector<Case> cases = {
      {"nothing stored", std::nullopt},
      {"no entry for the dialect",
       Value(Dictionary{
           {"it", Value(DialectConfigurationParser::serialize(configuration(DialectKey::it)))}})},
      {"entry is no map", Value(Dictionary{{"de", Value(1)}})},
      {"not a map", Value("x")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.stored) {
      suite->set("dialect.configurations", *c.stored);
    } else {
      suite->removeObject("dialect.configurations");
    }
    counting->writes = 0;
    EXPECT_FALSE(settings.removeDialectConfiguration(DialectKey::de));
    // Comparing the stored value alone would not be enough, since writing the same map back would
    // leave it equal too. The counter tells the two apart.
    EXPECT_EQ(counting->writes, 0);
    EXPECT_EQ(suite->object("dialect.configurations"), c.stored);
  }
}

TEST_F(DialectSettingsTest, RemoveAllExportAndRegister) {
  settings.setDialect(DialectKey::de, TranslationPosition::source, TranslationApp::stilora);
  settings.setDialect(DialectKey::fr_fr, TranslationPosition::target, TranslationApp::main);
  settings.savePreferredDialect(DialectKey::en_au);
  settings.saveDialectConfiguration(configuration(DialectKey::de));
  // A key outside Key::all(), planted to show that removeAll() deletes by key and does not clear
  // the suite.
  suite->set("settings.other", Value(true));

  const Dictionary exported = settings.export_();
  EXPECT_EQ(exported.size(), 6u);  // two selections, two recents, preferences, configurations
  EXPECT_EQ(exported.at("dialect.source.stilora"), Value("de"));

  EXPECT_TRUE(settings.removeAll());
  EXPECT_TRUE(settings.export_().empty());
  EXPECT_EQ(suite->object("settings.other"), Value(true)) << "other keys stay";

  settings.register_(exported);
  // Export, removal and registration form a round trip: the second export has to equal the first,
  // including the recents that setDialect added.
  EXPECT_EQ(settings.export_(), exported);
  EXPECT_EQ(settings.preferredDialetForLanguageKey(LanguageKey::en), DialectKey::en_au);
  // register_ replaces what is stored.
  settings.register_({{"dialect.source.stilora", Value("it")}});
  EXPECT_EQ(settings.dialectForPosition(TranslationPosition::source, TranslationApp::stilora),
            DialectKey::it);
  EXPECT_TRUE(settings.saveChanges());
}

TEST_F(DialectSettingsTest, RefusedSuiteFallsBackToTheStandardOne) {
  DialectSettings refused(std::string_view("../outside"));
  refused.setDialect(DialectKey::de, TranslationPosition::source, TranslationApp::stilora);
  EXPECT_EQ(refused.dialectForPosition(TranslationPosition::source, TranslationApp::stilora),
            DialectKey::de);

  const auto standard = *platform::files::preferences() / "org.stilora.tests.sqlite";
  ASSERT_TRUE(std::filesystem::exists(standard));
  // Reads the database with the sqlite3 command-line tool, so the check does not depend on the
  // store's own code and needs that tool installed. One setDialect call leaves exactly two dialect
  // keys, the selection and its recents.
  EXPECT_EQ(commandOutput("sqlite3 '" + standard.string() +
                          "' \"SELECT key FROM defaults WHERE key LIKE 'dialect.%' ORDER BY key\""),
            "dialect.recent.stilora\ndialect.source.stilora");
  EXPECT_FALSE(std::filesystem::exists(home.path() / "outside.sqlite"));
  EXPECT_FALSE(settings.dialectForPosition(TranslationPosition::source, TranslationApp::stilora))
      << "the group suite is another file";
}

// Two processes write disjoint preferences and configurations, and recents,
// at the same moment. The worker runs only when the test below starts this
// binary with DIALECT_SETTINGS_WORKER set.
constexpr int kRounds = 200;

// The worker number indexes the two lists directly, so it must be 0 or 1. Disjoint languages make
// the expected preferences and configurations independent of how the two processes interleave.
std::vector<DialectKey> workerDialects(int worker) {
  // Disjoint languages per worker, several dialects each.
  static const std::vector<std::vector<std::string>> sets = {
      {"en-US", "en-UK", "en-AU", "es-ES", "es-MX", "es-US", "de", "it"},
      {"fr-FR", "fr-CA", "pt-BR", "pt-PT", "ar-SA", "ar-EG", "ja", "ko"}};
  return keys(sets[static_cast<size_t>(worker)]);
}

// A plain TEST without the fixture, so no TemporaryHome of its own is created: what it writes has
// to land in the suite that the starting test reads.
TEST(DialectSettingsWorker, WritesItsShare) {
  const char* worker = std::getenv("DIALECT_SETTINGS_WORKER");
  // In an ordinary run of the whole binary the variable is unset, and the test skips instead of
  // writing.
  if (worker == nullptr) GTEST_SKIP() << "started by ConcurrentProcessesLoseNoUpdate";
  const int id = std::atoi(worker);
  DialectSettings settings{std::string_view(kSuite)};
  const auto dialects = workerDialects(id);
  // 200 rounds over eight dialects write each one 25 times. The round number serves as the speed,
  // so the stored speed tells which write came last: rounds 192 to 199 leave the final values.
  for (int i = 0; i < kRounds; ++i) {
    const DialectKey dialect = dialects[static_cast<size_t>(i) % dialects.size()];
    settings.savePreferredDialect(dialect);
    settings.saveDialectConfiguration(
        {dialect, Voice{VoiceKey::alex, Voice::Gender::male, Voice::Provider::quorvex()},
         static_cast<double>(i)});
    settings.appendRecentDialect(dialect, TranslationApp::stilora);
  }
}

TEST_F(DialectSettingsTest, ConcurrentProcessesLoseNoUpdate) {
  // The link is resolved here because inside the shell command /proc/self would refer to another
  // process.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string run = "'" + self + "' --gtest_filter=DialectSettingsWorker.WritesItsShare";
  // Both workers run in the background at once. Waiting for each job by number passes on its exit
  // status, so "ok" is printed just when both succeeded; a bare wait would hide a failed worker.
  // Their own output is discarded to keep the result to that one word.
  const auto result = platform::files::testing::runCommand(
      "(DIALECT_SETTINGS_WORKER=0 " + run + " >/dev/null & DIALECT_SETTINGS_WORKER=1 " + run +
      " >/dev/null & wait %1 && wait %2) && echo ok");
  ASSERT_EQ(result.output, "ok\n");

  const auto preferred = settings.preferredDialects();
  const auto configurations = settings.dialectConfigurations();
  for (int worker = 0; worker < 2; ++worker) {
    const auto dialects = workerDialects(worker);
    // The last write of each language and dialect, as the worker made them.
    std::map<LanguageKey, DialectKey> lastPreferred;
    std::map<DialectKey, double> lastSpeed;
    // Replays a worker's loop without the store. For worker 0, "en" ends as en-AU from round 194,
    // while en-UK keeps its own configuration with speed 193.
    for (int i = 0; i < kRounds; ++i) {
      const DialectKey dialect = dialects[static_cast<size_t>(i) % dialects.size()];
      lastPreferred[languageKey(dialect)] = dialect;
      lastSpeed[dialect] = i;
    }
    for (const auto& [language, dialect] : lastPreferred) {
      ASSERT_TRUE(preferred.contains(language)) << rawValue(language);
      EXPECT_EQ(preferred.at(language), dialect) << rawValue(language);
    }
    for (const auto& [dialect, speed] : lastSpeed) {
      ASSERT_TRUE(configurations.contains(dialect)) << rawValue(dialect);
      EXPECT_EQ(configurations.at(dialect).speed, speed) << rawValue(dialect);
    }
  }
  // Worker 0 covers four languages and worker 1 five, with eight dialects each. The exact sizes
  // also rule out stray entries.
  EXPECT_EQ(preferred.size(), 9u);
  EXPECT_EQ(configurations.size(), 16u);

  // The order of recents depends on how the processes interleaved, so just the rules are checked:
  // nine languages were appended, hence the limit of five is reached.
  const auto recents = settings.recentlyUsedDialects(TranslationApp::stilora);
  EXPECT_EQ(recents.size(), 5u);
  std::set<LanguageKey> languages;
  for (DialectKey dialect : recents) {
    EXPECT_NE(dialect, DialectKey::auto_);
    // insert() reports false for a language already in the set, which would mean two recents share
    // it.
    EXPECT_TRUE(languages.insert(languageKey(dialect)).second) << "one per language";
  }
}

}  // namespace
}  // namespace translationkit
