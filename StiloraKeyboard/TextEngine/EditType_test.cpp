/*
 * Checks how type strings such as "R:NOUN:NUM" become a category and a group, and what the parsed
 * value then answers: its display text, whether its word may be added to the dictionary, and
 * whether a replacement record counts as punctuation. Two parallel tables drive the parsing test,
 * with three consecutive strings for one category in the group order missing, replacement,
 * unneccessary. The other tests use short lists of literal cases. Text that does not parse is
 * expected to give the unknown category with the undefined group.
 */
#include "StiloraKeyboard/TextEngine/EditType.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "StiloraKeyboard/TextEngine/TextReplacement.h"

namespace stilora {
namespace {

using Type = EditType::Type;
using Group = EditType::Group;

// The type strings in table order, as the text-checking API writes them.
const std::vector<std::string> kKeys = {
    "M:ADJ",        "R:ADJ",        "U:ADJ",        "M:ADJ:FORM",  "R:ADJ:FORM",  "U:ADJ:FORM",
    "M:ADV",        "R:ADV",        "U:ADV",        "M:CONJ",      "R:CONJ",      "U:CONJ",
    "M:CONTR",      "R:CONTR",      "U:CONTR",      "M:DET",       "R:DET",       "U:DET",
    "M:MORPH",      "R:MORPH",      "U:MORPH",      "M:NOUN",      "R:NOUN",      "U:NOUN",
    "M:NOUN:INFL",  "R:NOUN:INFL",  "U:NOUN:INFL",  "M:NOUN:NUM",  "R:NOUN:NUM",  "U:NOUN:NUM",
    "M:NOUN:POSS",  "R:NOUN:POSS",  "U:NOUN:POSS",  "M:ORTH",      "R:ORTH",      "U:ORTH",
    "M:OTHER",      "R:OTHER",      "U:OTHER",      "M:PART",      "R:PART",      "U:PART",
    "M:PREP",       "R:PREP",       "U:PREP",       "M:PRON",      "R:PRON",      "U:PRON",
    "M:PUNCT",      "R:PUNCT",      "U:PUNCT",      "M:SPACE",     "R:SPACE",     "U:SPACE",
    "M:SPELL",      "R:SPELL",      "U:SPELL",      "M:UNK",       "R:UNK",       "U:UNK",
    "M:VERB",       "R:VERB",       "U:VERB",       "M:VERB:FORM", "R:VERB:FORM", "U:VERB:FORM",
    "M:VERB:INFL",  "R:VERB:INFL",  "U:VERB:INFL",  "M:VERB:SVA",  "R:VERB:SVA",  "U:VERB:SVA",
    "M:VERB:TENSE", "R:VERB:TENSE", "U:VERB:TENSE", "M:WO",        "R:WO",        "U:WO",
};

// The categories in the order of their codes above.
const std::vector<Type> kTypes = {
    Type::adjective,      Type::adjectiveForm, Type::adverb,         Type::conjunction,
    Type::contraction,    Type::determiner,    Type::morphology,     Type::noun,
    Type::nounInflection, Type::nounNumber,    Type::nounPossessive, Type::orthography,
    Type::other,          Type::particle,      Type::preposition,    Type::pronoun,
    Type::punctuation,    Type::space,         Type::spelling,       Type::unknown,
    Type::verb,           Type::verbForm,      Type::verbInflection, Type::subjectVerbAgreement,
    Type::verbTense,      Type::wordOrder,
};

// The tables are tied by position: string i belongs to category i / 3 and group i % 3. String 28,
// "R:NOUN:NUM", thus expects category 9, nounNumber, and group 1, replacement. An entry added to
// one table needs its counterpart at the matching place in the other.
TEST(EditTypeTest, EveryTableKeyMapsToItsCategoryAndGroup) {
  // The loop indexes kTypes with i / 3, so a size mismatch has to stop the test before it reads
  // past the end.
  ASSERT_EQ(kKeys.size(), 3 * kTypes.size());
  const auto all = EditType::allTypes();
  EXPECT_EQ(std::vector<Type>(all.begin(), all.end()), kTypes);
  const Group groups[] = {Group::missing, Group::replacement, Group::unneccessary};
  std::set<std::pair<int, int>> seen;
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    SCOPED_TRACE(kKeys[i]);
    const EditType expected{kTypes[i / 3], groups[i % 3]};
    EXPECT_EQ(editType(kKeys[i]), expected);
    // Dropping the two characters of the group prefix leaves the category's code. A code may hold
    // a colon of its own: "M:VERB:SVA" leaves "VERB:SVA".
    EXPECT_EQ(kKeys[i].substr(2), code(expected.type));
    seen.emplace(static_cast<int>(expected.type), static_cast<int>(expected.group));
  }
  // 26 categories times 3 groups make 78 distinct pairs. A category listed twice in kTypes would
  // lower this number even if each single comparison passed.
  EXPECT_EQ(seen.size(), 78u);
}

TEST(EditTypeTest, AnythingElseIsUnknownAndUndefined) {
  const EditType none{Type::unknown, Group::undefined};
  // Near misses: wrong case, outer spaces, no group, an empty code, an unknown group letter, an
  // extra part and a doubled colon. Matching is exact, with no trimming or case folding.
  for (const char* text : {"r:spell", "R:Spell", " R:SPELL", "R:SPELL ", "SPELL", "",
                           "R:", "X:SPELL", "R:SPELL:X", "R::SPELL"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(editType(text), none);
  }
  // A valid string can also name the unknown category; its group is then what tells it from text
  // that did not parse.
  EXPECT_EQ(editType("R:UNK"), (EditType{Type::unknown, Group::replacement}));
  EXPECT_EQ(editType("R:ADJ"), (EditType{Type::adjective, Group::replacement}));
  EXPECT_EQ(editType("R:NOUN:NUM"), (EditType{Type::nounNumber, Group::replacement}));
}

TEST(EditTypeTest, DisplayTexts) {
  const std::pair<Type, const char*> cases[] = {
      {Type::adjective, "Adjective"},    {Type::adjectiveForm, "Adjective Form"},
      {Type::nounNumber, "Noun-Number"}, {Type::other, "General Error"},
      {Type::unknown, "General Error"},  {Type::subjectVerbAgreement, "Subject-Verb Agreement"},
      {Type::verbTense, "Verb Tense"},   {Type::wordOrder, "Word Order"},
  };
  for (const auto& [type, text] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(description(type), text);
    // The text depends on the category alone, so each group, even undefined, has to give the same
    // one.
    for (Group group : {Group::replacement, Group::missing, Group::unneccessary, Group::undefined})
      EXPECT_EQ((EditType{type, group}.typeDescription()), text);
  }
  for (Type type : EditType::allTypes()) EXPECT_TRUE(description(type).has_value());
}

TEST(EditTypeTest, AddToDictionaryOnlyForSpellingThatStandsInTheText) {
  EXPECT_TRUE(editType("R:SPELL").canBeUsedForAddToDictionary());
  EXPECT_TRUE(editType("U:SPELL").canBeUsedForAddToDictionary());
  // The missing group is the one spelling case refused here: it marks something absent from the
  // text, so no written word is there to add.
  EXPECT_FALSE(editType("M:SPELL").canBeUsedForAddToDictionary());
  EXPECT_FALSE(editType("R:VERB").canBeUsedForAddToDictionary());
  EXPECT_FALSE(editType("spell").canBeUsedForAddToDictionary());
}

TEST(EditTypeTest, RecordsSplitIntoPunctuationAndOtherCorrections) {
  const Range<CharacterPosition> range(0, 1);
  // Builds records that differ in nothing but their type, so differing answers below can come from
  // nothing else.
  auto record = [&](std::optional<TextReplacementType> type) {
    return TextReplacement(range, TextReplacementAnchor::relativeToKnownText, "a", "b",
                           std::move(type), std::nullopt);
  };
  struct Case {
    const char* name;
    std::optional<TextReplacementType> type;
    // An empty initializer in the table means a default-constructed EditType, expected when the
    // record has no type, a local type, or a server string that does not parse.
    EditType editType;
    bool punctuation;
  };
  const Case cases[] = {
      {"M:PUNCT",
       TextReplacementType::serverCorrection("M:PUNCT"),
       {Type::punctuation, Group::missing},
       true},
      {"R:PUNCT",
       TextReplacementType::serverCorrection("R:PUNCT"),
       {Type::punctuation, Group::replacement},
       true},
      {"U:PUNCT",
       TextReplacementType::serverCorrection("U:PUNCT"),
       {Type::punctuation, Group::unneccessary},
       true},
      {"R:SPELL",
       TextReplacementType::serverCorrection("R:SPELL"),
       {Type::spelling, Group::replacement},
       false},
      {"PUNCT", TextReplacementType::serverCorrection("PUNCT"), {}, false},
      {"server without type", TextReplacementType::serverCorrection(), {}, false},
      {"local correction", TextReplacementType::localCorrection(), {}, false},
      {"prediction", TextReplacementType::localPrediction(), {}, false},
      {"no type", std::nullopt, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TextReplacement r = record(c.type);
    EXPECT_EQ(r.editType(), c.editType);
    // The category decides and the group does not: all three punctuation groups count, while
    // "PUNCT" without a group does not parse and so does not count.
    EXPECT_EQ(r.isPunctuationCorrection(), c.punctuation);
  }
}

}  // namespace
}  // namespace stilora
