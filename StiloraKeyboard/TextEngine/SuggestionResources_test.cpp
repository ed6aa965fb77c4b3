/*
 * Tests the resource caches against files written to a temporary bundle, changing a file between
 * calls to tell a cached answer from a fresh read. The fixture gives each test its own bundle root
 * and its own instance, so no cache carries over from one test to the next. The last test instead
 * reads the main bundle and checks the correction tables found there.
 */
#include "StiloraKeyboard/TextEngine/SuggestionResources.h"

#include <gtest/gtest.h>

#include <fstream>

#include "StiloraKeyboard/TextEngine/testing/FakeTextEngineContext.h"
#include "platform/files/testing/TemporaryHome.h"

namespace stilora {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;
using Shift = testing::FakeTextEngineContext::Shift;

class SuggestionResourcesTest : public ::testing::Test {
 public:
  // Declaration order matters: the root is built from the home and the resources from the root,
  // and members are initialised from top to bottom.
  platform::files::testing::TemporaryHome home{"org.stilora.resources-tests"};
  fs::path root = home.path() / "bundle";
  SuggestionResources resources{platform::files::Bundle({root}, {})};
  testing::FakeTextEngineContext context;

  void write(const std::string& name, const std::string& contents) {
    fs::create_directories((root / name).parent_path());
    // The stream is a temporary that closes at the end of the statement, so the contents are in
    // the file before the next call reads it. Binary mode keeps line ends as given.
    std::ofstream(root / name, std::ios::binary) << contents;
  }
  static Words newStrings(const std::vector<TextReplacement>& records) {
    Words out;
    for (const auto& r : records) out.push_back(r.newString);
    return out;
  }
};

TEST_F(SuggestionResourcesTest, InitialPredictionsFollowTheLanguage) {
  write("en/initial_predictions.txt", "I\nThe\n");
  write("de/initial_predictions.txt", "Ich\n");
  context.shift = Shift::caps;  // not applied to initial predictions

  auto records = resources.initialPredictions(context);
  // The order of the file is kept, and "The" and "I" come out as listed although caps is on.
  ASSERT_EQ(newStrings(records), (Words{"I", "The"}));
  for (const auto& r : records) {
    EXPECT_EQ(r.previousRange, Range<CharacterPosition>(0, 0));
    EXPECT_EQ(r.replacementAnchor, TextReplacementAnchor::relativeToCursor);
    EXPECT_EQ(r.previousString, "");
    EXPECT_EQ(r.type, TextReplacementType::localPrediction());
    EXPECT_EQ(r.score, -1.0f);
    EXPECT_EQ(r.context, std::nullopt);
  }

  // Cached: a changed file is not read again...
  write("en/initial_predictions.txt", "Hello\n");
  EXPECT_EQ(newStrings(resources.initialPredictions(context)), (Words{"I", "The"}));
  // ...until the language changes,
  context.languageCode = "de";
  EXPECT_EQ(newStrings(resources.initialPredictions(context)), (Words{"Ich"}));
  // Only one language's initial predictions are held at a time. Reading German displaced the
  // English list, so coming back reads the file again and finds "Hello".
  context.languageCode = "en";
  EXPECT_EQ(newStrings(resources.initialPredictions(context)), (Words{"Hello"}));
  // ...or the change flag is set, which reading clears.
  write("en/initial_predictions.txt", "Hi\n");
  // The language stays "en" here, so the flag alone must cause the new read.
  context.languageDidChange = true;
  EXPECT_EQ(newStrings(resources.initialPredictions(context)), (Words{"Hi"}));
  EXPECT_FALSE(context.languageDidChange.load());
}

TEST_F(SuggestionResourcesTest, PlaceholdersFollowTheLanguage) {
  write("en/prediction_placeholders.txt", "the\nI\n");
  write("de/prediction_placeholders.txt", "und\n");
  const Range<CharacterPosition> range(-2, 0);

  // Each of the two reasons for giving nothing is tried on its own: first no previous string, then
  // suppression with a string present.
  EXPECT_TRUE(resources.predictionPlaceholders(context, std::nullopt, range, false).empty());
  EXPECT_TRUE(resources.predictionPlaceholders(context, std::string("ab"), range, true).empty());

  context.shift = Shift::shift;
  auto records = resources.predictionPlaceholders(context, std::string("ab"), range, false);
  // Shift turns "the" into "The" and leaves "I" as it is, unlike the initial predictions, which
  // ignore the shift state.
  ASSERT_EQ(newStrings(records), (Words{"The", "I"}));
  for (const auto& r : records) {
    EXPECT_EQ(r.previousRange, range);
    EXPECT_EQ(r.replacementAnchor, TextReplacementAnchor::relativeToCursor);
    EXPECT_EQ(r.previousString, "ab");
    EXPECT_EQ(r.type, TextReplacementType::predictionPlaceholder());
    EXPECT_EQ(r.score, -1.0f);
  }
  context.shift = Shift::none;
  // After a change to German the German placeholders come, not the English
  // ones read first.
  context.languageCode = "de";
  // The previous string is empty but present, so placeholders are still given.
  EXPECT_EQ(newStrings(resources.predictionPlaceholders(context, "", range, false)),
            (Words{"und"}));
  // An empty list is read again at the next call.
  context.languageCode = "es";
  // No Spanish file exists yet, so this call leaves an empty entry in the cache, which must not
  // block the read after the file is written.
  EXPECT_TRUE(resources.predictionPlaceholders(context, "", range, false).empty());
  write("es/prediction_placeholders.txt", "  de  \n");
  EXPECT_EQ(newStrings(resources.predictionPlaceholders(context, "", range, false)),
            (Words{"  de  "}));  // not trimmed
}

TEST_F(SuggestionResourcesTest, CorrectionsPerLanguageAndRetriedWhileUnusable) {
  // Valid JSON but an array, not an object of word pairs, so no table comes of it.
  write("en/corrections.json", R"(["teh", "the"])");
  write("de/corrections.json", R"({"vieleicht": "vielleicht"})");
  resources.loadCorrections("en");
  EXPECT_EQ(resources.corrections("en"), nullptr);
  // The spaces around "the" are there to show the trimming further down.
  write("en/corrections.json", R"({"teh": " the ", "Adn": "And"})");
  resources.loadCorrections("en");
  ASSERT_NE(resources.corrections("en"), nullptr);
  EXPECT_EQ(resources.corrections("en")->size(), 2u);
  // A filled table stays.
  write("en/corrections.json", "{}");
  resources.loadCorrections("en");
  EXPECT_EQ(resources.corrections("en")->size(), 2u);
  // Unsafe codes and missing files stay absent.
  resources.loadCorrections("../en");
  resources.loadCorrections("fr");
  EXPECT_EQ(resources.corrections("../en"), nullptr);
  EXPECT_EQ(resources.corrections("fr"), nullptr);

  const Range<CharacterPosition> range(-3, 0);
  context.shift = Shift::shift;
  auto correction = resources.commonCorrection(context, "teh", range);
  ASSERT_TRUE(correction);
  EXPECT_EQ(correction->previousRange, range);
  EXPECT_EQ(correction->replacementAnchor, TextReplacementAnchor::relativeToCursor);
  EXPECT_EQ(correction->previousString, "teh");
  EXPECT_EQ(correction->newString, "The");  // trimmed, then the shift state
  EXPECT_EQ(correction->type, TextReplacementType::localCorrection());
  EXPECT_EQ(correction->score, 1.0f);
  EXPECT_EQ(correction->context, std::nullopt);
  // Exact, case-sensitive look-up.
  EXPECT_FALSE(resources.commonCorrection(context, "Teh", range));
  EXPECT_FALSE(resources.commonCorrection(context, "adn", range));

  // After a change to German, English corrections no longer apply.
  context.languageCode = "de";
  // The German file exists but has not been loaded, so there is no table to search until the next
  // line loads it.
  EXPECT_FALSE(resources.commonCorrection(context, "teh", range));
  resources.loadCorrections("de");
  EXPECT_TRUE(resources.commonCorrection(context, "vieleicht", range));
}

TEST(SuggestionResources, ShippedCorrections) {
  // Without a bundle argument the lists come from the main bundle.
  SuggestionResources resources;
  testing::FakeTextEngineContext context;
  for (const char* code : {"en", "de", "es"}) {
    resources.loadCorrections(code);
    // A null table ends the test here, before the next line would dereference it; the code in the
    // message tells which language failed.
    ASSERT_NE(resources.corrections(code), nullptr) << code;
    EXPECT_FALSE(resources.corrections(code)->empty()) << code;
  }
  auto correction = resources.commonCorrection(context, "teh", Range<CharacterPosition>(-3, 0));
  ASSERT_TRUE(correction);
  EXPECT_EQ(correction->newString, "the");
}

}  // namespace
}  // namespace stilora
