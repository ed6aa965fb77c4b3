// The tagger over the lexicons the build generated into the bundle: common
// words of each language get their class, and the generator's guards keep
// function words, participles and German verbs out.

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files/Bundle.h"
#include "platform/files/testing/ScopedEnvironment.h"
#include "platform/text/LexicalTagger.h"

namespace stilora {
namespace {

TEST(ShippedLexicons, ClassCommonWordsOfEachLanguage) {
  platform::files::testing::ScopedEnvironment noOverride{"STILORA_BUNDLE", std::nullopt};
  auto english = platform::files::Bundle::main().pathForResource("en", "tsv", "lexicon");
  ASSERT_TRUE(english) << "the build writes the lexicons into the bundle";
  platform::text::LexicalTagger tagger(english->parent_path());

  struct Case {
    const char* text;
    const char* language;
    std::size_t token;
    const char* tag;
  } cases[] = {
      {"a happy day", "en", 1, "Adjective"},
      {"he ran quickly", "en", 2, "Adverb"},
      {"the house", "en", 1, "OtherWord"},
      {"a bigger house", "en", 1, "Adjective"},  // regular comparative
      {"a better plan", "en", 1, "Adjective"},   // WordNet's exceptions
      {"the happiest child", "en", 1, "Adjective"},
      {"we talked about it", "en", 2, "OtherWord"},  // a preposition
      {"she wanted tea", "en", 1, "OtherWord"},      // a participle of a verb
      {"a well-known fact", "en", 1, "Adjective"},
      {"soy feliz", "es", 1, "Adjective"},
      {"somos felices", "es", 1, "Adjective"},  // the word list holds singulars only
      {"corre rápidamente", "es", 1, "Adverb"},
      {"la casa", "es", 1, "OtherWord"},
      {"muy bien", "es", 0, "Adverb"},
      {"Ich bin glücklich", "de", 2, "Adjective"},
      {"die glücklichen Kinder", "de", 1, "Adjective"},
      {"Er läuft schnell", "de", 2, "Adjective"},
      {"Er kommt oft", "de", 2, "Adverb"},
      {"Der Arm tut weh", "de", 1, "OtherWord"},
      {"Wir bestätigen das", "de", 1, "OtherWord"},  // a verb the suffix rule must not take
      {"Sie fischen gern", "de", 1, "OtherWord"},
  };
  for (const auto& c : cases) {
    auto tokens = tagger.tag(c.text, c.language);
    ASSERT_LT(c.token, tokens.size()) << c.text;
    EXPECT_EQ(tokens[c.token].tag, c.tag) << c.text << " (" << c.language << ")";
  }
}

}  // namespace
}  // namespace stilora
