// Speech configurations: their dictionary form, the voice a copy picks, the
// platform-voice mapping behind the catalogue, and the configuration data
// source's effective configuration and change notice.

#include "TranslationKit/Dialects/DialectConfiguration.h"

#include <gtest/gtest.h>

#include <set>

#include "TranslationKit/Dialects/DialectConfigurationDataSource.h"
#include "TranslationKit/Dialects/DialectTable.h"
#include "TranslationKit/Dialects/testing/NotificationLog.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/speech/testing/FakeVoiceCatalogue.h"

namespace translationkit {
namespace {

using platform::defaults::Dictionary;
using platform::defaults::Value;
using platform::speech::EspeakVoiceCatalogue;
using platform::speech::InstalledVoice;
using platform::speech::testing::FakeVoiceCatalogue;
using Configuration = Dialect::Configuration;
using Gender = Voice::Gender;

// In the cases below this provider marks the online voices and carries no language, while a
// platform voice's provider always needs one.
const Voice::Provider kQuorvex = Voice::Provider::quorvex();
Voice::Provider apple(AppleVoiceLanguage language) { return Voice::Provider::apple(language); }

// Builds a dialect by hand, so that a test fixes which voices exist and in what order. No voices
// at all (nullopt) and an empty list are different inputs, and the copy test below expects
// different results for them.
Dialect dialectWithVoices(std::optional<std::vector<Voice>> voices,
                          DialectKey key = DialectKey::de) {
  return Dialect(key, std::nullopt, std::move(voices), std::nullopt, 0, "name", "name", {}, "en");
}

// Serialising and parsing again must give back an equal configuration for each voice in the
// built-in table, so a new row whose voice or provider lacks a stored form fails here.
TEST(DialectConfigurationParser, EveryVoiceOfEveryRowRoundTrips) {
  int voices = 0;
  for (const Dialect& dialect : Dialect::dialects()) {
    if (!dialect.voices()) continue;
    for (const Voice& voice : *dialect.voices()) {
      // The speed cycles through eighths from 0 to 1: the first voice gets 0, the ninth 0.125 * 8
      // = 1.0, the tenth 0 again. Eighths are exact in binary, so comparing with == is sound.
      const Configuration configuration{dialect.key(), voice, 0.125 * (voices % 9)};
      const Dictionary values = DialectConfigurationParser::serialize(configuration);
      EXPECT_EQ(DialectConfigurationParser::parse(values), configuration)
          << rawValue(dialect.key()) << " " << rawValue(voice.key);
      // The language is written for platform voices only; an online voice's dictionary must not
      // hold the key at all.
      EXPECT_EQ(values.contains("language"), voice.provider.isApple());
      ++voices;
    }
  }

  // A round trip would also pass if both directions changed together, so this one case pins the
  // stored texts themselves.
  const Configuration ukrainian{
      DialectKey::uk, Voice{VoiceKey::lesya, Gender::female, apple(AppleVoiceLanguage::uk_ua)},
      0.7};
  const Dictionary values = DialectConfigurationParser::serialize(ukrainian);
  // The language text has a space after its hyphen. It is stored that way, and the parser test
  // below rejects the same tag without the space, so changing it would make dictionaries already
  // saved unreadable.
  EXPECT_EQ(values, (Dictionary{{"dialect", Value("uk")},
                                {"speed", Value(0.7)},
                                {"gender", Value("female")},
                                {"provider", Value("apple")},
                                {"language", Value("uk- UA")},
                                {"voice", Value("Lesya")}}));
}

// Only the speed is optional: missing or not a number it becomes 0.5, while a bad dialect, gender,
// voice or provider rejects the whole dictionary.
TEST(DialectConfigurationParser, WhatParsesAndWhatDoesNot) {
  const Dictionary good = {{"dialect", Value("de")},     {"speed", Value(0.25)},
                           {"gender", Value("female")},  {"provider", Value("apple")},
                           {"language", Value("de-DE")}, {"voice", Value("Anna")}};
  const Voice anna{VoiceKey::anna, Gender::female, apple(AppleVoiceLanguage::de_de)};
  // The same voice key as `anna` with another provider. The two compare unequal, which lets the
  // provider cases show which one was parsed.
  const Voice annaOnline{VoiceKey::anna, Gender::female, kQuorvex};
  struct Case {
    const char* name;
    // Edits made to `good` before parsing: a value replaces or adds a key, an absent one removes
    // it.
    std::map<std::string, std::optional<Value>> changes;  // absent: remove the key
    std::optional<Configuration> expected;
  };
  // Texts match exactly, capitals included, so "Female" and "Apple" fail. The language matters
  // only for the apple provider: there a missing, unknown or non-text one rejects the dictionary,
  // while the two legacy provider names and the current online one ignore it, be it "whatever",
  // absent or a valid "de-DE".
  const std::vector<Case> cases = {
      {"as stored", {}, Configuration{DialectKey::de, anna, 0.25}},
      {"other keys ignored", {{"extra", Value(1)}}, Configuration{DialectKey::de, anna, 0.25}},
      {"no speed", {{"speed", std::nullopt}}, Configuration{DialectKey::de, anna, 0.5}},
      {"speed no number", {{"speed", Value("fast")}}, Configuration{DialectKey::de, anna, 0.5}},
      {"speed an integer", {{"speed", Value(1)}}, Configuration{DialectKey::de, anna, 1.0}},
      {"no dialect", {{"dialect", std::nullopt}}, std::nullopt},
      {"dialect no key", {{"dialect", Value("xx")}}, std::nullopt},
      {"dialect a number", {{"dialect", Value(3)}}, std::nullopt},
      {"gender capitalised", {{"gender", Value("Female")}}, std::nullopt},
      {"no gender", {{"gender", std::nullopt}}, std::nullopt},
      {"voice no key", {{"voice", Value("Bob")}}, std::nullopt},
      {"no voice", {{"voice", std::nullopt}}, std::nullopt},
      {"no provider", {{"provider", std::nullopt}}, std::nullopt},
      {"provider capitalised", {{"provider", Value("Apple")}}, std::nullopt},
      {"apple without a language", {{"language", std::nullopt}}, std::nullopt},
      {"apple with a language no tag", {{"language", Value("uk-UA")}}, std::nullopt},
      {"apple with a language no text", {{"language", Value(1)}}, std::nullopt},
      {"legacy ispeech",
       {{"provider", Value("ispeech")}, {"language", Value("whatever")}},
       Configuration{DialectKey::de, annaOnline, 0.25}},
      {"legacy qv_online",
       {{"provider", Value("qv_online")}, {"language", std::nullopt}},
       Configuration{DialectKey::de, annaOnline, 0.25}},
      {"quorvex",
       {{"provider", Value("quorvex")}},
       Configuration{DialectKey::de, annaOnline, 0.25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case keeps one case's edits out of the next.
    Dictionary values = good;
    for (const auto& [key, value] : c.changes) {
      if (value) {
        values[key] = *value;
      } else {
        values.erase(key);
      }
    }
    EXPECT_EQ(DialectConfigurationParser::parse(values), c.expected);
  }
}

// With a gender given, copy looks among the dialect's voices of that gender: an installed platform
// voice first, then an online one, then the first listed. Key and speed are replaced only when
// they are given.
TEST(DialectConfigurationCopy, PicksAnInstalledVoiceThenAnOnlineOneThenTheFirst) {
  const Dialect& english = Dialect::dialects().at(DialectKey::en_us);
  const Configuration start{
      DialectKey::en_us, Voice{VoiceKey::tom, Gender::male, apple(AppleVoiceLanguage::en_us)}, 0.3};
  const Voice susan{VoiceKey::susan, Gender::female, apple(AppleVoiceLanguage::en_us)};
  const Voice onlineFemale{VoiceKey::usenglishfemale, Gender::female, kQuorvex};
  const Voice samantha{VoiceKey::samantha, Gender::female, apple(AppleVoiceLanguage::en_us)};

  {
    // The fake is never passed to copy, so it takes effect just by being alive. The braces end its
    // life before the next one is made.
    FakeVoiceCatalogue catalogue(std::vector<InstalledVoice>{{"Susan", "en-US"}, {"Tom", "en-US"}});
    // Tom is installed too but has the wrong gender, and Samantha has the right one but is not
    // installed, so Susan is chosen. The absent key and speed keep en_us and 0.3.
    EXPECT_EQ(start.copy(english, std::nullopt, Gender::female, std::nullopt),
              (Configuration{DialectKey::en_us, susan, 0.3}));
    // Without a gender the voice stays; key and speed follow the arguments.
    EXPECT_EQ(start.copy(english, DialectKey::en_uk, std::nullopt, 0.9),
              (Configuration{DialectKey::en_uk, start.voice, 0.9}));
  }
  {
    FakeVoiceCatalogue nothing(std::vector<InstalledVoice>{});
    // With nothing installed the online female voice wins, and the speed given replaces 0.3.
    EXPECT_EQ(start.copy(english, std::nullopt, Gender::female, 0.6),
              (Configuration{DialectKey::en_us, onlineFemale, 0.6}));
    // A dialect whose female voices are all platform voices, none installed.
    const Dialect platformOnly = dialectWithVoices(
        std::vector<Voice>{Voice{VoiceKey::tom, Gender::male, kQuorvex}, samantha, susan});
    // Tom is online here but male, so gender is settled before the source is considered. Samantha
    // beats Susan only by standing earlier in the list.
    EXPECT_EQ(start.copy(platformOnly, std::nullopt, Gender::female, std::nullopt).voice, samantha);
    // No voice of that gender: the voice stays.
    const Dialect femaleOnly = dialectWithVoices(std::vector<Voice>{samantha});
    // Only the voice search fails here: the new key is still applied, and the result pairs `de`
    // with the English voice.
    EXPECT_EQ(start.copy(femaleOnly, DialectKey::de, Gender::male, std::nullopt),
              (Configuration{DialectKey::de, start.voice, 0.3}));
    // A dialect without voices leaves everything as it is.
    EXPECT_EQ(start.copy(dialectWithVoices(std::nullopt), DialectKey::de, Gender::female, 0.9),
              start);
    // An empty list is a list: only the arguments apply.
    EXPECT_EQ(
        start.copy(dialectWithVoices(std::vector<Voice>{}), std::nullopt, Gender::female, 0.9),
        (Configuration{DialectKey::en_us, start.voice, 0.9}));
  }
}

// Both spellings of the Ukrainian tag find the installed voice, so the stored form with its space
// can be asked about directly.
TEST(DialectConfiguration, VoiceAvailabilityAsksTheCatalogue) {
  FakeVoiceCatalogue catalogue(std::vector<InstalledVoice>{{"Lesya", "uk-UA"}});
  EXPECT_TRUE(Configuration::voiceIsAvailableOnDevice("uk-UA"));
  EXPECT_TRUE(Configuration::voiceIsAvailableOnDevice("uk- UA"));
  EXPECT_FALSE(Configuration::voiceIsAvailableOnDevice("en-US"));
}

// The catalogue's mapping names exactly the platform voices, each with the
// language its dialect rows give it.
TEST(PlatformVoiceMapping, NamesEveryPlatformVoiceInItsLanguage) {
  std::set<std::string> withIdentifier;
  for (VoiceKey voice : allCases<VoiceKey>())
    if (appleIdentifier(voice)) withIdentifier.emplace(rawValue(voice));
  // Adding or removing a voice key that has a platform identifier means changing this number and
  // the catalogue's mapping together.
  EXPECT_EQ(withIdentifier.size(), 56u);

  // Keyed by voice name; emplace keeps the first language when a name is mapped more than once.
  std::map<std::string, std::string> mapped;
  for (const auto& mapping : EspeakVoiceCatalogue::shared().mappings())
    mapped.emplace(mapping.voice.name, mapping.voice.language);
  std::set<std::string> names;
  for (const auto& [name, language] : mapped) names.insert(name);
  // Equal sets check both directions: a voice with an identifier but no mapping fails, and so does
  // a mapping for a voice without an identifier.
  EXPECT_EQ(names, withIdentifier);

  for (const Dialect& dialect : Dialect::dialects()) {
    if (!dialect.voices()) continue;
    for (const Voice& voice : *dialect.voices()) {
      auto language = voice.provider.appleLanguage();
      auto it = mapped.find(std::string(rawValue(voice.key)));
      // Online voices have no platform language to compare, and a name absent from the mapping has
      // already failed the set comparison above.
      if (!language || it == mapped.end()) continue;
      // Tags agree when their comparable forms are equal or when their first two letters are, so a
      // regional difference within one language passes and a different language fails.
      const std::string tag = std::string(rawValue(*language));
      // A row may speak through another region's voices (ca through es-ES).
      EXPECT_TRUE(platform::speech::VoiceCatalogue::comparableTag(it->second) ==
                      platform::speech::VoiceCatalogue::comparableTag(tag) ||
                  it->second.substr(0, 2) == tag.substr(0, 2))
          << it->first << " " << it->second << " in " << rawValue(dialect.key());
    }
  }
}

// Each test gets its own temporary home, settings and data source. Members are built in the order
// declared, so the home has to stay above the settings, which open their suite after it exists.
class ConfigurationDataSourceTest : public ::testing::Test {
 protected:
  platform::files::testing::TemporaryHome home;
  std::shared_ptr<DialectSettings> settings =
      std::make_shared<DialectSettings>(std::string_view("group.configurations"));
  DialectConfigurationDataSource source{settings};

  const Voice femaleOnline{VoiceKey::anna_ml, Gender::female, kQuorvex};
  const Voice femaleApple{VoiceKey::anna, Gender::female, apple(AppleVoiceLanguage::de_de)};
  const Voice maleApple{VoiceKey::markus, Gender::male, apple(AppleVoiceLanguage::de_de)};
  const Voice maleOnline{VoiceKey::markus, Gender::male, kQuorvex};
  // The order is what the cases rely on: the online voice comes first, so asking for no source
  // gives it, while asking for offline skips to the platform voice. There is no male online voice.
  const Dialect threeVoices =
      dialectWithVoices(std::vector<Voice>{femaleOnline, femaleApple, maleApple});
  // The same list with a male online voice added, so that a stored male voice can be swapped for
  // one of the other source.
  const Dialect fourVoices =
      dialectWithVoices(std::vector<Voice>{femaleOnline, femaleApple, maleApple, maleOnline});
};

TEST_F(ConfigurationDataSourceTest, EffectiveConfiguration) {
  using Source = Voice::Source;
  const auto none = std::optional<Configuration>();
  struct Case {
    const char* name;
    std::optional<Configuration> stored;
    const Dialect* dialect;
    std::optional<Source> source;
    std::optional<Configuration> expected;
  };
  const Configuration storedMale{DialectKey::de, maleApple, 0.8};
  // A Japanese voice stored for `de`, found in neither list. It shows that a stored voice is
  // checked against the source asked for, not against the dialect's voices.
  const Configuration foreign{
      DialectKey::de, Voice{VoiceKey::kyoko, Gender::female, apple(AppleVoiceLanguage::ja_jp)},
      0.4};
  // The stored gender is binding when a replacement is sought. A stored male voice with online
  // asked for gives nothing from `threeVoices`, although a female online voice is there; from
  // `fourVoices` it gives the male online voice and keeps the stored 0.8. With nothing stored, any
  // gender will do and the speed is 0.5.
  const std::vector<Case> cases = {
      {"nothing stored, online", none, &threeVoices, Source::online,
       Configuration{DialectKey::de, femaleOnline, 0.5}},
      {"nothing stored, offline", none, &threeVoices, Source::offline,
       Configuration{DialectKey::de, femaleApple, 0.5}},
      {"nothing stored, any source", none, &threeVoices, std::nullopt,
       Configuration{DialectKey::de, femaleOnline, 0.5}},
      {"stored fits the source", storedMale, &threeVoices, Source::offline, storedMale},
      {"stored, any source", storedMale, &threeVoices, std::nullopt, storedMale},
      {"stored male, no male online voice", storedMale, &threeVoices, Source::online, none},
      {"stored male, a male online voice", storedMale, &fourVoices, Source::online,
       Configuration{DialectKey::de, maleOnline, 0.8}},
      {"stored voice not in the list", foreign, &threeVoices, Source::offline, foreign},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case stored, or the cases with nothing stored would see it.
    settings->removeAll();
    if (c.stored) settings->saveDialectConfiguration(*c.stored);
    EXPECT_EQ(source.configurationForDialect(*c.dialect, c.source), c.expected);
  }

  // The male voice is stored for `de`, the key of both dialects below, so an absent result comes
  // from their lack of voices and not from a lack of a stored entry.
  settings->removeAll();
  settings->saveDialectConfiguration(storedMale);
  EXPECT_FALSE(source.configurationForDialect(dialectWithVoices(std::nullopt), std::nullopt));
  EXPECT_FALSE(
      source.configurationForDialect(dialectWithVoices(std::vector<Voice>{}), std::nullopt));

  // A stored entry that does not parse counts as none.
  settings->defaults()->set(
      "dialect.configurations",
      Value(
          Dictionary{{"de", Value(Dictionary{{"dialect", Value("de")}, {"voice", Value("x")}})}}));
  // The entry has an unknown voice and no gender or provider. Nothing of it is used, so the result
  // is the first offline voice at the default speed.
  EXPECT_EQ(source.configurationForDialect(threeVoices, Source::offline),
            (Configuration{DialectKey::de, femaleApple, 0.5}));
}

TEST_F(ConfigurationDataSourceTest, EverySaveIsAnnounced) {
  // The log has to exist before the first save, or it would miss that post.
  testing::NotificationLog notices(DialectConfigurationDataSource::didChangeNotification());
  // The configuration names `it` while `threeVoices` is `de`, so the storage key and the announced
  // key can be told apart.
  const Configuration configuration{DialectKey::it, femaleApple, 0.6};
  // Filed under the configuration's own dialect, announced for the dialect given.
  source.saveConfigurationForDialect(threeVoices, configuration);
  EXPECT_EQ(source.dialectConfigurations(),
            (std::map<DialectKey, Configuration>{{DialectKey::it, configuration}}));
  // A removal has no configuration to take a key from, so the dialect passed in decides which
  // entry goes.
  source.saveConfigurationForDialect(Dialect::dialects().at(DialectKey::it), std::nullopt);
  EXPECT_TRUE(source.dialectConfigurations().empty());
  // Nothing stored: nothing written, still announced.
  source.saveConfigurationForDialect(Dialect::dialects().at(DialectKey::pt_br), std::nullopt);
  // Both dereferences need the stored dictionary to exist, so this also shows that removing the
  // last entry leaves an empty dictionary behind rather than no value.
  EXPECT_FALSE(
      settings->defaults()->object("dialect.configurations")->asDictionary()->contains("pt-BR"));
  // One post for each call, in call order: the save, the removal, and the removal that found
  // nothing.
  const std::vector<testing::NotificationLog::Post> expected = {{&source, {{"dialect", "de"}}},
                                                                {&source, {{"dialect", "it"}}},
                                                                {&source, {{"dialect", "pt-BR"}}}};
  EXPECT_EQ(notices.posts, expected);
  // The text is pinned because observers subscribe by it.
  EXPECT_EQ(DialectConfigurationDataSource::didChangeNotification(),
            "DialectConfigurationDataSourceDidChange");
}

// Written through one store and read through another: `source` finds the entry because both use
// the same suite name and it reads the suite at the time of the call.
TEST_F(ConfigurationDataSourceTest, OwnStoreOnANamedSuite) {
  DialectConfigurationDataSource own(std::string_view("group.configurations"));
  own.saveConfigurationForDialect(threeVoices, Configuration{DialectKey::de, maleApple, 0.2});
  EXPECT_EQ(source.dialectConfigurations().size(), 1u) << "one suite, two stores";
}

}  // namespace
}  // namespace translationkit
