/*
 * Checks the language list, the layout choice, the default source language and the offered
 * languages against expectations written out here. The first three need only plain arguments. The
 * last test sets up a temporary home and an environment, because it calls the overload that reads
 * the keyboard language from the shared settings.
 */
#include "StiloraKeyboard/Translate/TranslationLanguages.h"

#include <gtest/gtest.h>

#include <set>

#include "FoundationKit/Settings/SharedSettings.h"
#include "FoundationKit/Settings/UserSettings.h"
#include "SharedAppKit/Environment/testing/ScopedTestEnvironment.h"
#include "TranslationKit/Dialects/DialectDataSource.h"
#include "platform/files/testing/TemporaryHome.h"

namespace stilora {
namespace {

// The translation source languages, kept here apart from the code's list.
const std::vector<std::string> sixtyOneSourceLanguages = {
    "af", "ar", "az", "bg", "bs", "ca", "ceb", "cs", "cy",  "da", "de", "en", "eo",
    "es", "et", "eu", "fi", "fr", "ga", "gl",  "ha", "hmn", "hr", "ht", "hu", "id",
    "is", "it", "iw", "jw", "la", "lt", "lv",  "mg", "mi",  "mk", "ms", "mt", "nl",
    "no", "ny", "pl", "pt", "ro", "ru", "sk",  "sl", "so",  "sq", "sr", "st", "su",
    "sv", "sw", "tl", "tr", "uk", "uz", "yi",  "yo", "zu"};

TEST(TranslationLanguagesTest, TheCodeListIsTheSixtyOneSourceLanguagesInOrder) {
  // Stops the test on a size mismatch, since the loop indexes both lists with one counter.
  ASSERT_EQ(translationLanguageCodes.size(), sixtyOneSourceLanguages.size());
  for (size_t i = 0; i < sixtyOneSourceLanguages.size(); ++i)
    EXPECT_EQ(translationLanguageCodes[i], sixtyOneSourceLanguages[i]) << i;
}

TEST(TranslationLanguagesTest, EachLanguageTypesWithItsLayout) {
  struct Case {
    const char* code;
    const char* layout;
  };
  // "mk" and "is" belong together: the layout named "is" goes to Macedonian, while the language
  // "is" types on "qwerty".
  for (const Case& c : std::vector<Case>{{"tr", "Q"},
                                         {"mk", "is"},
                                         {"is", "qwerty"},
                                         {"de", "de"},
                                         {"ru", "ru"},
                                         {"iw", "iw"},
                                         {"yi", "yi"},
                                         {"fr", "qwerty"},
                                         {"hmn", "qwerty"}})
    EXPECT_EQ(keyboardLayoutForTranslation(c.code), c.layout) << c.code;
}

TEST(TranslationLanguagesTest, TheDefaultSourceLanguageNeverIsTheKeyboardsOrAnotherLanguage) {
  struct Case {
    std::vector<std::string> preferred;
    const char* keyboard;
    const char* expected;
  };
  // Both separators are covered, "de-DE" and "de_DE", and so is a code with none. With {"ceb-PH",
  // "de"} only the first entry counts, giving "ceb". An empty list goes straight to the fallback,
  // as does "he-IL", whose "he" is not a listed code.
  const std::vector<Case> cases = {
      {{"de-DE"}, "en", "de"},  {{"en-US"}, "en", "es"},
      {{"he-IL"}, "en", "es"},  {{"he-IL"}, "de", "en"},
      {{"he-IL"}, "es", "en"},  {{"fil-PH"}, "en", "es"},  // not Finnish
      {{"gsw-CH"}, "de", "en"},                            // not Swahili
      {{"haw-US"}, "en", "es"},                            // not Hausa
      {{"fil-PH"}, "de", "en"}, {{"de_DE"}, "en", "de"},
      {{"fr"}, "en", "fr"},     {{"ceb-PH", "de"}, "en", "ceb"},
      {{}, "en", "es"},         {{}, "ru", "en"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(defaultSourceLanguageCode(c.keyboard, c.preferred), c.expected)
        << (c.preferred.empty() ? "" : c.preferred[0]) << " / " << c.keyboard;
}

TEST(TranslationLanguagesTest, TheListKeepsTheDataSourcesOrderWithoutTheKeyboardLanguage) {
  platform::files::testing::TemporaryHome home;
  sharedappkit::testing::ScopedTestEnvironment scoped;
  auto& environment = scoped.environment();
  // One environment serves all three rounds, so the list must follow the setting on each call and
  // not keep an earlier result.
  for (const char* keyboard : {"en", "de", "ru"}) {
    environment.settings().shared().setKeyboardLanguage(keyboard,
                                                        foundationkit::TranslationApp::stilora);
    const auto languages = SupportedLanguageForTranslation::supportedLanguages();
    ASSERT_FALSE(languages.empty());
    std::vector<std::string> expectedOrder;
    for (const auto& dialect : environment.dialects().languages()) {
      const std::string code(translationkit::rawValue(dialect.language()));
      // Applies the same two conditions as the code but with this file's own list, so a wrong
      // entry in the code's list shows up here as well.
      if (code != keyboard &&
          std::find(sixtyOneSourceLanguages.begin(), sixtyOneSourceLanguages.end(), code) !=
              sixtyOneSourceLanguages.end())
        expectedOrder.push_back(code);
    }
    std::vector<std::string> codes;
    for (const auto& language : languages) {
      codes.push_back(language.key);
      EXPECT_EQ(std::string(translationkit::rawValue(language.dialect.language())), language.key);
      EXPECT_EQ(language.keyboardLayout, keyboardLayoutForTranslation(language.key));
    }
    // Comparing whole vectors catches a changed order and a repeated entry, not just a missing
    // language.
    EXPECT_EQ(codes, expectedOrder) << keyboard;
    EXPECT_EQ(std::count(codes.begin(), codes.end(), keyboard), 0) << keyboard;
    // Some languages other than the keyboard's are always offered.
    EXPECT_GT(codes.size(), 40u) << keyboard;
  }
}

}  // namespace
}  // namespace stilora
