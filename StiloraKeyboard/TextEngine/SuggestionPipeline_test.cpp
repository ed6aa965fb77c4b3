#include "StiloraKeyboard/TextEngine/SuggestionPipeline.h"

#include <gtest/gtest.h>

#include <memory>

namespace stilora {
namespace {

using platform::host::AutocorrectionType;
using platform::host::Lexicon;
using platform::host::SpellCheckingType;

LexiconShortcutInput input(std::optional<std::string> word) {
  LexiconShortcutInput in;
  in.word = std::move(word);
  in.range = keyboardkit::Range<keyboardkit::CharacterPosition>(-3, 0);
  in.autocorrectionType = AutocorrectionType::defaultType;
  in.spellCheckingType = SpellCheckingType::defaultType;
  in.characterLayout = true;
  in.lexicon = std::make_shared<const Lexicon>(Lexicon{{
      {"omw", "omw"},
      {"omw", "On my way!"},
      {"brb", "be right back"},
  }});
  return in;
}

TEST(SystemLexiconReplacementTest, TheFirstEntryTypedAsTheWordAndNotMappedToItself) {
  const auto found = systemLexiconReplacement(input("omw"));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->newString, "On my way!");
  EXPECT_EQ(found->previousString, "omw");
  EXPECT_EQ(found->previousRange, (keyboardkit::Range<keyboardkit::CharacterPosition>(-3, 0)));
  EXPECT_EQ(found->replacementAnchor, TextReplacementAnchor::relativeToCursor);
  EXPECT_EQ(found->type, TextReplacementType::systemPrediction());
  EXPECT_EQ(found->score, 0.5f);
  EXPECT_FALSE(found->context);
}

TEST(SystemLexiconReplacementTest, EveryMissingPreconditionGivesNone) {
  const struct {
    const char* name;
    void (*change)(LexiconShortcutInput&);
  } cases[] = {
      {"letter case differs", [](LexiconShortcutInput& in) { in.word = "OMW"; }},
      {"no word", [](LexiconShortcutInput& in) { in.word.reset(); }},
      {"no range", [](LexiconShortcutInput& in) { in.range.reset(); }},
      {"autocorrection off",
       [](LexiconShortcutInput& in) { in.autocorrectionType = AutocorrectionType::no; }},
      {"spell checking off",
       [](LexiconShortcutInput& in) { in.spellCheckingType = SpellCheckingType::no; }},
      {"number pad", [](LexiconShortcutInput& in) { in.characterLayout = false; }},
      {"no lexicon yet", [](LexiconShortcutInput& in) { in.lexicon.reset(); }},
      {"no entry", [](LexiconShortcutInput& in) { in.word = "idk"; }},
  };
  for (const auto& c : cases) {
    LexiconShortcutInput in = input("omw");
    c.change(in);
    EXPECT_FALSE(systemLexiconReplacement(in)) << c.name;
  }
  // Traits the host does not answer allow the shortcut.
  LexiconShortcutInput unanswered = input("brb");
  unanswered.autocorrectionType.reset();
  unanswered.spellCheckingType.reset();
  EXPECT_TRUE(systemLexiconReplacement(unanswered));
}

}  // namespace
}  // namespace stilora
