/*
 * Checks the catalogue against the real eSpeak NG library and the bundled mapping, with the
 * espeak-ng program's own listing as a second source, and then against small mappings written to a
 * temporary folder. Many of the expectations need eSpeak NG's voices on the machine. Those that
 * compare current() with shared() also need no replacement catalogue to be left installed. The
 * last case covers putting a fake in force and getting the shared catalogue back.
 */
#include "platform/speech/VoiceCatalogue.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "platform/core/LazyLibrary.h"
#include "platform/files/Bundle.h"
#include "platform/files/testing/Command.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/speech/testing/FakeVoiceCatalogue.h"

namespace platform::speech {
namespace {

// A missing resource is recorded as a failure without stopping here. The empty path then makes
// load return nothing, and the caller's ASSERT_TRUE ends the test.
std::filesystem::path mappingPath() {
  auto path = files::Bundle::main().pathForResource("platform-voices", "json", "speech");
  EXPECT_TRUE(path) << "speech/platform-voices.json is not in the bundle";
  return path.value_or("");
}

// The voice files `espeak-ng --voices` lists (fifth column), or with
// "=variant" the variants.
std::set<std::string> espeakVoiceFiles(const std::string& option = "") {
  std::set<std::string> files;
  std::istringstream lines(files::testing::commandOutput("espeak-ng --voices" + option));
  std::string line;
  std::getline(lines, line);  // header
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string priority, language, ageGender, name, file;
    // Lines with fewer than five fields are passed over, and text after the fifth is ignored.
    if (fields >> priority >> language >> ageGender >> name >> file) files.insert(file);
  }
  return files;
}

TEST(EspeakVoiceCatalogue, EveryMappedVoiceIsAnEspeakVoice) {
  auto catalogue = EspeakVoiceCatalogue::load(mappingPath());
  ASSERT_TRUE(catalogue);
  // The size of the bundled mapping, expected again of the installed voices at the end; adding or
  // removing a voice there changes both numbers.
  EXPECT_EQ(catalogue->mappings().size(), 56u);
  const auto files = espeakVoiceFiles();
  ASSERT_FALSE(files.empty()) << "espeak-ng --voices listed nothing";
  // Compared as sets, because the catalogue keeps a sorted vector and does not remove repeats from
  // it.
  EXPECT_EQ(
      std::set<std::string>(catalogue->espeakVoices().begin(), catalogue->espeakVoices().end()),
      files)
      << "the library and the program see the same voices";
  std::set<std::string> names;
  for (const auto& mapping : catalogue->mappings()) {
    SCOPED_TRACE(mapping.voice.name);
    EXPECT_TRUE(files.contains(mapping.espeakVoice)) << mapping.espeakVoice;
    EXPECT_TRUE(names.insert(mapping.voice.name).second) << "listed twice";
    // "ll-RR": a language and a region.
    const std::string& tag = mapping.voice.language;
    // Has to stop the test on a mismatch, since the next check indexes tag[0] to tag[4].
    ASSERT_EQ(tag.size(), 5u) << tag;
    EXPECT_TRUE(std::islower(tag[0]) && std::islower(tag[1]) && tag[2] == '-' &&
                std::isupper(tag[3]) && std::isupper(tag[4]))
        << tag;
  }
  // With eSpeak NG installed, every mapped voice is.
  EXPECT_EQ(catalogue->installedVoices().size(), 56u);
}

TEST(EspeakVoiceCatalogue, EveryMappedVoiceHasAVariantAGenderAndOneDefaultPerLanguage) {
  auto catalogue = EspeakVoiceCatalogue::load(mappingPath());
  ASSERT_TRUE(catalogue);
  const auto variants = espeakVoiceFiles("=variant");
  ASSERT_FALSE(variants.empty());
  std::set<std::string> languages, defaults, identifiers;
  for (const auto& mapping : catalogue->mappings()) {
    SCOPED_TRACE(mapping.voice.name);
    // The program prints variants with the "!v/" that the catalogue cuts off, so it is put back
    // for the comparison.
    EXPECT_TRUE(variants.contains("!v/" + mapping.variant)) << mapping.variant;
    EXPECT_TRUE(mapping.gender.has_value());
    // Lookup by identifier stops at the first match, so a second voice with the same identifier
    // could not be reached.
    EXPECT_TRUE(identifiers.insert(mapping.identifier).second) << "identifier listed twice";
    languages.insert(mapping.voice.language);
    if (mapping.isDefault) {
      EXPECT_TRUE(defaults.insert(mapping.voice.language).second) << "second default";
    }
  }
  // Together with the check for a second default, equality means exactly one default for each
  // mapped language.
  EXPECT_EQ(defaults, languages);
  const auto voices = catalogue->speechVoices();
  // Sizes are compared first, so that an empty list cannot reach front() below unless the mapping
  // is empty too.
  ASSERT_EQ(voices.size(), catalogue->mappings().size());
  EXPECT_EQ(voices.front().identifier, catalogue->mappings().front().identifier);
}

TEST(EspeakVoiceCatalogue, VoicesByIdentifierAndLanguage) {
  const auto& catalogue = EspeakVoiceCatalogue::shared();
  auto samantha = catalogue.voiceWithIdentifier("com.apple.ttsbundle.Samantha-compact");
  ASSERT_TRUE(samantha);
  // All five fields are compared, including `installed`, so this also needs the eSpeak NG voice
  // and variant behind Samantha.
  EXPECT_EQ(*samantha, (SpeechVoice{"com.apple.ttsbundle.Samantha-compact", "Samantha", "en-US",
                                    VoiceGender::female, true}));
  EXPECT_EQ(catalogue.voiceForLanguage("en-us"), samantha);
  EXPECT_EQ(catalogue.voiceForLanguage("EN_US"), samantha);
  auto alex = catalogue.voiceWithIdentifier("com.apple.speech.voice.Alex");
  ASSERT_TRUE(alex);
  EXPECT_EQ(alex->gender, VoiceGender::male);
  // The name serves as an identifier only when the mapping gives none, and Samantha has one.
  EXPECT_FALSE(catalogue.voiceWithIdentifier("Samantha"));
  EXPECT_FALSE(catalogue.voiceForLanguage("xx-XX"));
  // eSpeak NG's own languages, for a voice this layer does not map.
  EXPECT_EQ(catalogue.espeakLanguage("en-US"), "en-us");
  // "de-de" is not among eSpeak NG's languages, so the answer comes from the second attempt, with
  // "de". For "xx-XX" both attempts fail.
  EXPECT_EQ(catalogue.espeakLanguage("de-DE"), "de");
  EXPECT_EQ(catalogue.espeakLanguage("xx-XX"), std::nullopt);
  EXPECT_EQ(catalogue.espeakLanguage(""), std::nullopt);
}

TEST(EspeakVoiceCatalogue, TheMachinesCatalogueSpeaksAmericanEnglish) {
  const VoiceCatalogue& catalogue = VoiceCatalogue::current();
  // Compares addresses, not contents: current() has to hand out the shared object itself.
  EXPECT_EQ(&catalogue, &EspeakVoiceCatalogue::shared());
  const auto voices = catalogue.installedVoices();
  EXPECT_TRUE(std::any_of(voices.begin(), voices.end(), [](const InstalledVoice& v) {
    return v.name == "Samantha" && v.language == "en-US";
  }));
  EXPECT_TRUE(catalogue.hasVoice("en-US"));
  EXPECT_TRUE(catalogue.hasVoice("uk- UA"));
  EXPECT_FALSE(catalogue.hasVoice("xx-XX"));
  // An empty tag is no wildcard; it could match only a voice whose own tag is empty.
  EXPECT_FALSE(catalogue.hasVoice(""));
}

// A fresh process (the death-test child re-runs only this test) maps eSpeak
// NG when it first lists voices, not at start: a keyboard that never speaks
// does not pay for it and the sound-server libraries it brings.
TEST(EspeakVoiceCatalogueDeathTest, EspeakIsMappedOnlyOnceVoicesAreListed) {
  // The "fast" style would fork this process, together with whatever libraries earlier tests had
  // already mapped.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child reads isLoaded() before and after the first listing and reports on stderr, which is
  // what the matcher reads. std::_Exit ends it without running static destructors, so the eSpeak
  // queue is not shut down.
  EXPECT_EXIT(
      {
        const LazyLibrary espeak("libespeak-ng.so.1");
        const bool atStart = espeak.isLoaded();
        const bool listed = !VoiceCatalogue::current().installedVoices().empty();
        std::fprintf(stderr, "start=%d listed=%d after=%d\n", atStart, listed, espeak.isLoaded());
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "start=0 listed=1 after=1");
}

TEST(EspeakVoiceCatalogue, OnlyVoicesWhoseEspeakVoiceIsPresentAreInstalled) {
  files::testing::TemporaryHome home;
  const auto dir = home.path();
  const auto write = [&](const char* name, const std::string& text) {
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // load opens the file.
    std::ofstream(dir / name) << text;
    return dir / name;
  };
  // One entry with both voice and variant present, one whose voice is missing, and one whose voice
  // exists but whose variant does not. The last shows that the voice alone is not enough.
  const auto mapping = write("map.json", R"({"voices": [
      {"name": "Alex", "language": "en-US", "espeak": "gmw/en-US", "variant": "m3"},
      {"name": "Nobody", "language": "xx-XX", "espeak": "none/xx"},
      {"name": "Hoarse", "language": "en-GB", "espeak": "gmw/en", "variant": "nonesuch"}]})");
  auto catalogue = EspeakVoiceCatalogue::load(mapping);
  ASSERT_TRUE(catalogue);
  EXPECT_EQ(catalogue->installedVoices(), (std::vector<InstalledVoice>{{"Alex", "en-US"}}));
  EXPECT_FALSE(catalogue->hasVoice("xx-XX"));
  EXPECT_FALSE(catalogue->hasVoice("en-GB"));
  // Listed, but not installed; known by name without an identifier.
  const auto voices = catalogue->speechVoices();
  ASSERT_EQ(voices.size(), 3u);
  EXPECT_EQ(voices[2], (SpeechVoice{"Hoarse", "Hoarse", "en-GB", std::nullopt, false}));
  EXPECT_FALSE(voices[1].installed);
  EXPECT_TRUE(voices[0].installed);

  // An eSpeak NG data folder without voices: nothing is installed.
  std::filesystem::create_directories(dir / "empty-data");
  // Loading still succeeds: voices that are absent from the data affect only what counts as
  // installed.
  auto bare = EspeakVoiceCatalogue::load(mapping, dir / "empty-data");
  ASSERT_TRUE(bare);
  EXPECT_TRUE(bare->installedVoices().empty());
  EXPECT_FALSE(bare->hasVoice("en-US"));

  // In turn: text that does not parse, a root that is no object, "voices" that is no array,
  // missing required fields, and a language that is not a string. Each pass overwrites the same
  // file.
  for (const std::string bad : {"", "[]", R"({"voices": 1})", R"({"voices": [{"name": "A"}]})",
                                R"({"voices": [{"name": "A", "language": 1, "espeak": "x"}]})"})
    EXPECT_FALSE(EspeakVoiceCatalogue::load(write("bad.json", bad))) << bad;
  EXPECT_FALSE(EspeakVoiceCatalogue::load(dir / "missing.json"));
}

TEST(VoiceCatalogue, FakeStandsInWhileItLives) {
  {
    // Its constructor puts it in force and its destructor, at the end of this block, takes it out
    // again.
    testing::FakeVoiceCatalogue fake(std::vector<InstalledVoice>{{"Lesya", "uk-UA"}});
    EXPECT_EQ(&VoiceCatalogue::current(), &fake);
    for (const char* tag : {"uk-UA", "uk- UA", "uk_ua", "UK-ua"}) EXPECT_TRUE(fake.hasVoice(tag));
    // hasVoice does not fall back between a language and its regions, unlike espeakLanguage.
    EXPECT_FALSE(fake.hasVoice("uk"));
    EXPECT_FALSE(fake.hasVoice("ru-RU"));
  }
  EXPECT_EQ(&VoiceCatalogue::current(), &EspeakVoiceCatalogue::shared());
}

}  // namespace
}  // namespace platform::speech
