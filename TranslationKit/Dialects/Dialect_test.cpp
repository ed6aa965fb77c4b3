/*
 * Checks how a Dialect derives its names, compares, hashes and sorts, and how pairs, positions and
 * the interface language behave around it. The helpers plain() and german() build dialects
 * directly, with the interface language as an argument, so their names do not depend on the
 * machine. Tests that leave that argument out first create a ShippedLocalizations, which changes
 * process-wide settings and puts them back in its destructor. Such an object therefore has to stay
 * in scope for as long as names are being built.
 */
#include "TranslationKit/Dialects/Dialect.h"

#include <gtest/gtest.h>

#include <concepts>
#include <filesystem>
#include <random>
#include <unordered_set>

#include "TranslationKit/Dialects/DialectPair.h"
#include "TranslationKit/Dialects/DialectTable.h"
#include "TranslationKit/Dialects/LanguageNames.h"
#include "TranslationKit/Dialects/TranslationPosition.h"
#include "platform/files/Bundle.h"
#include "platform/files/testing/ScopedEnvironment.h"

namespace translationkit {
namespace {

namespace fs = std::filesystem;
using platform::files::Bundle;
using platform::files::testing::ScopedEnvironment;

// Dialects are ordered only through the named comparisons, so no ordered
// container or sort can merge two dialects of equal priority by accident.
static_assert(!std::totally_ordered<Dialect>);
// Asks only whether `a < b` compiles. std::totally_ordered needs all the comparison operators, so
// its negation above would still hold if Dialect gained operator< alone; this concept closes that
// gap.
template <typename T>
concept LessComparable = requires(const T& a, const T& b) {
  a < b;
};
static_assert(!LessComparable<Dialect>);
// The counterpart that must succeed: it shows that the concept can be met, so the negated
// assertion above it says something.
static_assert(LessComparable<DialectKey>);
static_assert(std::equality_comparable<Dialect>);

// A bundle that ships the given localizations (none: an empty list), with the
// user preferring the first, for one test.
class ShippedLocalizations {
 public:
  // The random suffix keeps test processes running at the same time out of each other's folders.
  explicit ShippedLocalizations(std::vector<std::string> localizations)
      : folder_(fs::temp_directory_path() /
                ("dialect-bundle-" + std::to_string(std::random_device{}()))),
        bundle_("STILORA_BUNDLE", folder_.string()) {
    // Created separately because with an empty list the loop below creates nothing, and the bundle
    // path should still exist.
    fs::create_directories(folder_);
    for (const std::string& localization : localizations)
      fs::create_directories(folder_ / (localization + ".lproj"));
    // The same list serves as shipped and as preferred languages. An empty list is still passed as
    // an override, unlike the std::nullopt with which the destructor ends it.
    Bundle::setPreferredLanguagesOverride(localizations);
  }
  // The body runs before the members are destroyed, so the folder is deleted while bundle_ is
  // still alive.
  ~ShippedLocalizations() {
    Bundle::setPreferredLanguagesOverride(std::nullopt);
    fs::remove_all(folder_);
  }

 private:
  // Must stay declared before bundle_: members are initialized in declaration order, and bundle_
  // is built from folder_.string().
  fs::path folder_;
  ScopedEnvironment bundle_;
};

// A dialect with nothing but a key, a priority and the text feature. The empty arguments are, in
// order, the translation key, voices, recognition map, dialect name and language name, so each
// name is derived from the key.
Dialect plain(DialectKey key, std::string_view interfaceLanguage, int64_t priority = 0) {
  return Dialect(key, std::nullopt, std::nullopt, std::nullopt, priority, std::nullopt,
                 std::nullopt, {DialectFeature::text}, interfaceLanguage);
}

TEST(DialectNames, DerivedFromTheKeyInTheInterfaceLanguage) {
  const Dialect english = plain(DialectKey::en_us, "en");
  EXPECT_EQ(english.localizedDialectName(), "English (USA)");
  EXPECT_EQ(english.localizedLanguageName(), "English (USA)");
  EXPECT_EQ(english.englishLanguageName(), "English (USA)");
  // The short name belongs to the language and drops the region that the full name keeps.
  EXPECT_EQ(english.localizedLanguageNameShort(), "English");
  EXPECT_EQ(english.letterIndex(), "E");
  EXPECT_EQ(english.language(), LanguageKey::en);
  EXPECT_EQ(english.languageCode3(), Iso6392Code::eng);
  EXPECT_EQ(english.writingDirection(), WritingDirection::leftToRight);
  // With no translation key given, the dialect's own key takes its place.
  EXPECT_EQ(english.translationKey(), DialectKey::en_us);

  // The interface language changes the localized names only; englishLanguageName stays English.
  const Dialect german = plain(DialectKey::en_uk, "de");
  EXPECT_EQ(german.localizedDialectName(), "Englisch (GB)");
  EXPECT_EQ(german.englishLanguageName(), "English (GB)");
  EXPECT_EQ(german.letterIndex(), "E");
}

// The keys cover a regional name, a Chinese dialect, the automatic entry and a language named only
// in English. Both spellings are compared with each other, so a reworded name does not break the
// test.
TEST(DialectNames, EnglishSpelledOutCountsAsEn) {
  for (DialectKey key : {DialectKey::en_us, DialectKey::zh_hk, DialectKey::auto_, DialectKey::gd}) {
    const Dialect en = plain(key, "en");
    const Dialect spelledOut = plain(key, "English");
    EXPECT_EQ(spelledOut.localizedDialectName(), en.localizedDialectName());
    EXPECT_EQ(spelledOut.localizedLanguageNameShort(), en.localizedLanguageNameShort());
  }
  EXPECT_EQ(languageLocalizationForKey("zh-HK", "English"), "Chinese (Cantonese)");
}

// With no names for "cs", the localized names become the raw key "de", while the English name is
// still found.
TEST(DialectNames, MissingLanguageOrKeyFallsBackToTheKey) {
  const Dialect czech = plain(DialectKey::de, "cs");
  EXPECT_EQ(czech.localizedDialectName(), "de");
  EXPECT_EQ(czech.localizedLanguageName(), "de");
  EXPECT_EQ(czech.localizedLanguageNameShort(), "de");
  EXPECT_EQ(czech.englishLanguageName(), "German");
  // Taken from the fallback text: the first character of "de" in upper case.
  EXPECT_EQ(czech.letterIndex(), "D");

  // Scottish Gaelic is named only in English.
  for (const char* language : {"en", "de", "ja", "pt-BR"}) {
    const Dialect gaelic = plain(DialectKey::gd, language);
    EXPECT_EQ(gaelic.englishLanguageName(), "Scottish Gaelic");
    EXPECT_EQ(gaelic.localizedDialectName(),
              std::string_view(language) == "en" ? "Scottish Gaelic" : "gd");
  }
  EXPECT_EQ(languageLocalizationForKey("no-such-key", "de"), "no-such-key");
  // The language is matched with regard to case: "EN" does not count as "en", so the key comes
  // back.
  EXPECT_EQ(languageLocalizationForKey("de", "EN"), "de");
}

// Short names go by LanguageKey, and zh_hk belongs to the language zh_tw. It is therefore "Chinese
// (T)" here, although its full English name is "Chinese (Cantonese)".
TEST(DialectNames, ShortChineseNames) {
  EXPECT_EQ(shortLanguageLocalization(LanguageKey::zh_tw, "en"), "Chinese (T)");
  EXPECT_EQ(shortLanguageLocalization(LanguageKey::zh_cn, "en"), "Chinese (S)");
  EXPECT_EQ(shortLanguageLocalization(LanguageKey::zh_cn, "de"), "Chinesisch (M)");
  EXPECT_EQ(shortLanguageLocalization(LanguageKey::zh_tw, "de"), "Chinesisch (trad.)");
  EXPECT_EQ(shortLanguageLocalization(LanguageKey::fr, "en"), "French");
  EXPECT_EQ(plain(DialectKey::zh_hk, "en").localizedLanguageNameShort(), "Chinese (T)");
}

// Given names replace only the localized ones; the English name is still derived from pt_br. The
// index letter follows the language name: "P" from "Português", not "B" from "Brasileiro".
TEST(DialectNames, GivenNamesWinAndTheLanguageNameFallsBackToTheDialectName) {
  const Dialect named(DialectKey::pt_br, DialectKey::pt_pt, std::nullopt, std::nullopt, 3,
                      "Brasileiro", "Português", {}, "en");
  EXPECT_EQ(named.localizedDialectName(), "Brasileiro");
  EXPECT_EQ(named.localizedLanguageName(), "Português");
  EXPECT_EQ(named.englishLanguageName(), "Portuguese (Brazil)");
  EXPECT_EQ(named.letterIndex(), "P");
  EXPECT_EQ(named.translationKey(), DialectKey::pt_pt);

  const Dialect onlyDialectName(DialectKey::pt_br, std::nullopt, std::nullopt, std::nullopt, 0,
                                "Brasileiro", std::nullopt, {}, "en");
  // The fallback is the name derived from the key, not the "Brasileiro" passed in as the dialect
  // name.
  EXPECT_EQ(onlyDialectName.localizedLanguageName(), "Portuguese (Brazil)");
}

// The letter is a whole user-perceived character in upper case, which may span several code
// points: e plus a combining accent stays together, and so do the two halves of a flag. Taking the
// first byte or code point would split them. An empty name gives an empty letter.
TEST(DialectNames, IndexLetterIsOneWholeCharacter) {
  struct Case {
    const char* languageName;
    const char* letter;
  };
  const Case cases[] = {
      {"e\u0301tude", "E\u0301"},                                // decomposed accent
      {"\u00e9tude", "\u00c9"},                                  // precomposed
      {"\U0001F1E9\U0001F1EA Deutsch", "\U0001F1E9\U0001F1EA"},  // a flag
      {"\u4e2d\u6587", "\u4e2d"},
      {"", ""},
  };
  for (const Case& c : cases) {
    const Dialect dialect(DialectKey::fr_fr, std::nullopt, std::nullopt, std::nullopt, 0,
                          std::nullopt, std::string(c.languageName), {}, "en");
    EXPECT_EQ(dialect.letterIndex(), c.letter) << c.languageName;
  }
}

// An empty recognition map is stored as no map, which is why the table test expects none when all
// three cells of a row are empty. An empty voice list keeps its own meaning, apart from having no
// list.
TEST(DialectRecord, EmptyRecognitionIsNoneButEmptyVoicesStay) {
  const Dialect dialect(DialectKey::de, std::nullopt, std::vector<Voice>{}, AsrMap{}, 0,
                        std::nullopt, std::nullopt, {}, "en");
  EXPECT_FALSE(dialect.asr());
  ASSERT_TRUE(dialect.voices());
  EXPECT_TRUE(dialect.voices()->empty());
}

// Passing an empty table forces auto_ to build the dialect itself. Its name then depends on the
// current interface language, so the bundle without localizations is set up first to make that
// "en".
TEST(DialectRecord, AutoWithoutATableRow) {
  const ShippedLocalizations english({});
  const Dialect automatic = Dialect::auto_(DialectTable());
  EXPECT_EQ(automatic.key(), DialectKey::auto_);
  EXPECT_EQ(automatic.translationKey(), DialectKey::auto_);
  EXPECT_EQ(automatic.priority(), 0);
  EXPECT_EQ(automatic.features(), std::vector<DialectFeature>{DialectFeature::text});
  EXPECT_FALSE(automatic.asr());
  EXPECT_FALSE(automatic.voices());
  EXPECT_EQ(automatic.localizedDialectName(), "Detect Language");
}

// The loop ties the answer to the language and not to single keys, so any further English dialect
// is covered without a change here.
TEST(DialectRecord, OnlyEnglishCannotBeRemoved) {
  for (DialectKey key : allCases<DialectKey>())
    EXPECT_EQ(plain(key, "en").isRemovable(), languageKey(key) != LanguageKey::en) << rawValue(key);
  EXPECT_FALSE(plain(DialectKey::en_au, "en").isRemovable());
  EXPECT_TRUE(plain(DialectKey::auto_, "en").isRemovable());
}

const AsrMap kRecognition = {{Asr::Provider::apple, {AsrKey::de_de, Asr::Provider::apple}}};
const std::vector<Voice> kVoices = {
    {VoiceKey::anna, Voice::Gender::female, Voice::Provider::apple(AppleVoiceLanguage::de_de)}};

// The defaults form one complete dialect, so a test can vary a single part. The recognition map
// comes before the voices here, while the Dialect constructor takes the voices first.
Dialect german(int64_t priority, std::optional<AsrMap> asr = kRecognition,
               std::optional<std::vector<Voice>> voices = kVoices,
               std::string_view interfaceLanguage = "en") {
  return Dialect(DialectKey::de, std::nullopt, std::move(voices), std::move(asr), priority,
                 std::nullopt, std::nullopt, {DialectFeature::text}, interfaceLanguage);
}

// The last of the others also has a different translation key, which equality ignores as well.
// Objects that compare equal must hash equally, hence the hash check beside each comparison.
TEST(DialectEquality, IgnoresPriorityNamesAndFeatures) {
  const Dialect base = german(0);
  const Dialect others[] = {
      german(5),
      german(0, kRecognition, kVoices, "fr"),
      Dialect(DialectKey::de, DialectKey::en_us, kVoices, kRecognition, 0, "x", "y",
              {DialectFeature::web, DialectFeature::lens}, "en"),
  };
  for (const Dialect& other : others) {
    EXPECT_EQ(other, base);
    EXPECT_EQ(std::hash<Dialect>{}(other), std::hash<Dialect>{}(base));
  }
  // Each line changes one part that does count: no recognition map, no voices, or an empty voice
  // list.
  EXPECT_NE(german(0, std::nullopt), base);
  EXPECT_NE(german(0, kRecognition, std::nullopt), base);
  EXPECT_NE(german(0, kRecognition, std::vector<Voice>{}), base);
  EXPECT_NE(plain(DialectKey::el, "en"), plain(DialectKey::en_us, "en"));

  // Recognition entries are compared but not hashed.
  const AsrMap other = {{Asr::Provider::apple, {AsrKey::deu_deu, Asr::Provider::apple}}};
  EXPECT_NE(german(0, other), base);
  // Unequal dialects may share a hash; in a hashed container they merely collide, and operator==
  // tells them apart.
  EXPECT_EQ(std::hash<Dialect>{}(german(0, other)), std::hash<Dialect>{}(base));
}

// The priority comparisons do not agree with operator==: equal dialects can be ordered, and
// different ones can tie. A tie must therefore never be read as equality.
TEST(DialectOrdering, ByPriorityAlone) {
  const Dialect low = german(0);
  const Dialect high = german(1);
  // Equal dialects of different priority: the lower one is less.
  EXPECT_EQ(low, high);
  EXPECT_TRUE(Dialect::priorityLess(low, high));
  EXPECT_TRUE(Dialect::priorityLessOrEqual(low, high));
  EXPECT_FALSE(Dialect::priorityGreater(low, high));
  EXPECT_TRUE(Dialect::priorityGreater(high, low));
  EXPECT_TRUE(Dialect::priorityGreaterOrEqual(high, low));

  // Different dialects of equal priority: neither less nor greater, not equal.
  const Dialect french = plain(DialectKey::fr_fr, "en");
  const Dialect italian = plain(DialectKey::it, "en");
  EXPECT_NE(french, italian);
  EXPECT_FALSE(Dialect::priorityLess(french, italian));
  EXPECT_FALSE(Dialect::priorityLess(italian, french));
  EXPECT_FALSE(Dialect::priorityGreater(french, italian));
  EXPECT_TRUE(Dialect::priorityLessOrEqual(french, italian));
  EXPECT_TRUE(Dialect::priorityGreaterOrEqual(french, italian));

  // Both survive in a hashed set; an ordered one is keyed by DialectKey.
  std::unordered_set<Dialect> set = {french, italian, plain(DialectKey::it, "de")};
  // Three go in and two remain: the two Italian ones differ only in the language of their names,
  // so they are equal.
  EXPECT_EQ(set.size(), 2u);
}

// The description joins the case names, not the raw values: "en_us" instead of "en-US", and "is_"
// with its underscore.
TEST(DialectPair, InvertsPrintsAndCompares) {
  const DialectPair pair{plain(DialectKey::en_us, "en"), plain(DialectKey::de, "en")};
  EXPECT_EQ(pair.description(), "en_us\u2192de");
  EXPECT_EQ(pair.inverted().description(), "de\u2192en_us");
  EXPECT_EQ(pair.inverted().inverted(), pair);
  EXPECT_NE(pair.inverted(), pair);
  EXPECT_EQ(
      (DialectPair{plain(DialectKey::auto_, "en"), plain(DialectKey::de, "en")}).description(),
      "auto\u2192de");
  EXPECT_EQ(
      (DialectPair{plain(DialectKey::is_, "en"), plain(DialectKey::zh_hk, "en")}).description(),
      "is_\u2192zh_hk");

  // Equal as dialects: priority and names do not matter.
  const DialectPair same{plain(DialectKey::en_us, "fr", 7), plain(DialectKey::de, "ja")};
  // `same` differs in its names and in a priority of 7 against 0, none of which takes part in the
  // comparison.
  EXPECT_EQ(same, pair);
  EXPECT_EQ(std::hash<DialectPair>{}(same), std::hash<DialectPair>{}(pair));
}

TEST(TranslationPosition, RawValuesAndInversion) {
  EXPECT_EQ(invert(TranslationPosition::source), TranslationPosition::target);
  EXPECT_EQ(invert(TranslationPosition::target), TranslationPosition::source);
  EXPECT_EQ(fromString<TranslationPosition>("source"), TranslationPosition::source);
  EXPECT_EQ(fromString<TranslationPosition>("target"), TranslationPosition::target);
  // Raw values match only in their exact case; anything else gives an empty optional.
  EXPECT_FALSE(fromString<TranslationPosition>("Source"));
  EXPECT_EQ(rawValue(TranslationPosition::target), "target");
}

// Each block has its own scope, so the first bundle and its override are gone before the second is
// set up.
TEST(InterfaceLanguage, FirstPreferredLocalizationOfTheBundle) {
  {
    const ShippedLocalizations none({});
    EXPECT_EQ(interfaceLanguage(), "en");
    // Leaving out the last constructor argument makes the dialect use the current interface
    // language.
    EXPECT_EQ(Dialect(DialectKey::de, std::nullopt, std::nullopt, std::nullopt, 0, std::nullopt,
                      std::nullopt, {})
                  .localizedDialectName(),
              "German");
  }
  {
    const ShippedLocalizations german({"de", "fr"});
    EXPECT_EQ(interfaceLanguage(), "de");
    const Dialect dialect(DialectKey::fr_fr, std::nullopt, std::nullopt, std::nullopt, 0,
                          std::nullopt, std::nullopt, {});
    EXPECT_EQ(dialect.localizedDialectName(), "Französisch");
    EXPECT_EQ(dialect.englishLanguageName(), "French");
    EXPECT_EQ(dialect.letterIndex(), "F");
    EXPECT_EQ(shortLanguageLocalization(LanguageKey::zh_cn), "Chinesisch (M)");
    // Builds a fresh table on purpose: the one behind Dialect::dialects() keeps the language of
    // its first build for the rest of the process.
    EXPECT_EQ(buildDialectTable().at(DialectKey::auto_).localizedDialectName(), "Sprache erkennen");
  }
}

}  // namespace
}  // namespace translationkit
