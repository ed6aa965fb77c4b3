// The six key vocabularies against verbatim copies of their lists and
// mapping tables kept in testdata/.

#include <gtest/gtest.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "FoundationKit/Api/Codable.h"
#include "TranslationKit/Dialects/AppleVoiceLanguage.h"
#include "TranslationKit/Dialects/AsrKey.h"
#include "TranslationKit/Dialects/DialectKey.h"
#include "TranslationKit/Dialects/Iso6392Code.h"
#include "TranslationKit/Dialects/LanguageKey.h"
#include "TranslationKit/Dialects/VoiceKey.h"
#include "TranslationKit/Dialects/testing/TestData.h"

namespace translationkit {
namespace {

using foundationkit::DecodingError;
using foundationkit::JSONDecoder;
using foundationkit::JSONEncoder;
using testing::quotedTexts;
using testing::readTestData;

// Declared without a body, so a vocabulary added to the typed suite without its own specialization
// does not compile. Each specialization names the data file and pins the number of keys, so adding
// a key means changing both.
template <typename E>
struct ListOf;
template <>
struct ListOf<DialectKey> {
  static constexpr const char* file = "dialect-keys.txt";
  static constexpr std::size_t count = 102;
};
template <>
struct ListOf<LanguageKey> {
  static constexpr const char* file = "language-keys.txt";
  static constexpr std::size_t count = 93;
};
template <>
struct ListOf<Iso6392Code> {
  static constexpr const char* file = "iso-639-2-codes.txt";
  static constexpr std::size_t count = 92;
};
template <>
struct ListOf<AsrKey> {
  static constexpr const char* file = "recognition-keys.txt";
  static constexpr std::size_t count = 95;
};
template <>
struct ListOf<VoiceKey> {
  static constexpr const char* file = "voice-keys.txt";
  static constexpr std::size_t count = 160;
};
template <>
struct ListOf<AppleVoiceLanguage> {
  static constexpr const char* file = "platform-voice-languages.txt";
  static constexpr std::size_t count = 36;
};

// Lower case, "-" to "_", accents removed; the handful of cases whose
// identifiers were written differently are named here.
std::string expectedCaseName(std::string_view vocabulary, const std::string& raw) {
  // Keyed by file as well as raw value, since a spelling is an exception only within its
  // vocabulary. Without its entry "bg-BG" would come out as "bg_bg", and "uk- UA" would keep its
  // space as "uk_ ua".
  static const std::map<std::pair<std::string, std::string>, std::string> exceptions = {
      {{"dialect-keys.txt", "is"}, "is_"},
      {{"language-keys.txt", "is"}, "is_"},
      {{"voice-keys.txt", "O-ren"}, "O_ren"},
      {{"voice-keys.txt", "Li-mu"}, "Li_mu"},
      {{"platform-voice-languages.txt", "bg-BG"}, "bg_BG"},
      {{"platform-voice-languages.txt", "uk- UA"}, "uk_ua"},
  };
  if (auto it = exceptions.find({std::string(vocabulary), raw}); it != exceptions.end())
    return it->second;
  // ICU functions do nothing when handed a status that already holds a failure, so it has to start
  // as U_ZERO_ERROR.
  UErrorCode status = U_ZERO_ERROR;
  // Canonical decomposition splits an accented letter into its base letter and a combining mark,
  // which lets the loop below drop the mark alone.
  const icu::UnicodeString decomposed = icu::Normalizer2::getNFDInstance(status)->normalize(
      icu::UnicodeString::fromUTF8(raw), status);
  EXPECT_TRUE(U_SUCCESS(status));
  icu::UnicodeString bare;
  for (int32_t i = 0; i < decomposed.length();) {
    const UChar32 c = decomposed.char32At(i);
    // Combining class 0 keeps base characters; accents have a nonzero class and fall out. "Amélie"
    // becomes "Ame", U+0301, "lie" after decomposition and leaves as "amelie", while "Mei-Jia"
    // leaves as "mei_jia".
    if (u_getCombiningClass(c) == 0) bare.append(c == '-' ? UChar32('_') : u_tolower(c));
    // A code point takes one or two UTF-16 units; stepping by one would read the second half of a
    // surrogate pair again.
    i += U16_LENGTH(c);
  }
  std::string out;
  bare.toUTF8String(out);
  return out;
}

template <typename E>
class VocabularyTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so the data file is read afresh every time and
  // no test sees another's changes.
  std::vector<std::string> list = quotedTexts(readTestData(ListOf<E>::file));
};

using Vocabularies =
    ::testing::Types<DialectKey, LanguageKey, Iso6392Code, AsrKey, VoiceKey, AppleVoiceLanguage>;
TYPED_TEST_SUITE(VocabularyTest, Vocabularies);

TYPED_TEST(VocabularyTest, CasesAreTheListInDeclarationOrder) {
  using E = TypeParam;
  // The size checks are ASSERTs because the loop indexes both sequences with the same i; a shorter
  // list would be read past its end.
  ASSERT_EQ(this->list.size(), ListOf<E>::count);
  const auto cases = allCases<E>();
  ASSERT_EQ(cases.size(), ListOf<E>::count);
  EXPECT_EQ(caseCount<E>, ListOf<E>::count);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Enumerators must run 0, 1, 2 and so on without gaps, in the order of the data file. A key
    // inserted in the middle of only one of them shifts every later pair and fails here.
    EXPECT_EQ(static_cast<std::size_t>(cases[i]), i);
    EXPECT_EQ(rawValue(cases[i]), this->list[i]) << "case " << i;
  }
}

TYPED_TEST(VocabularyTest, EveryRawValueRoundTrips) {
  using E = TypeParam;
  for (const std::string& raw : this->list) {
    const std::optional<E> value = fromString<E>(raw);
    // Stops the test before the dereferences below, which need a value.
    ASSERT_TRUE(value) << raw;
    EXPECT_EQ(rawValue(*value), raw);
    // The hash of a key equals the hash of its raw text, not of its number, so reordering the enum
    // leaves it unchanged.
    EXPECT_EQ(std::hash<E>{}(*value), std::hash<std::string_view>{}(raw)) << raw;
  }
}

TYPED_TEST(VocabularyTest, JsonCarriesTheRawValue) {
  using E = TypeParam;
  // With if constexpr the other branch is not instantiated for AppleVoiceLanguage, so that type
  // needs no JSON conversions for the suite to compile.
  if constexpr (std::is_same_v<E, AppleVoiceLanguage>) {
    GTEST_SKIP() << "platform voice languages are never coded";
  } else {
    for (E value : allCases<E>()) {
      const auto encoded = JSONEncoder().encode(value);
      ASSERT_TRUE(encoded.isSuccess());
      // Parsing the output first compares JSON values, so whitespace or escaping chosen by the
      // encoder does not matter.
      EXPECT_EQ(nlohmann::json::parse(encoded.successValue()), nlohmann::json(rawValue(value)));
      const auto decoded = JSONDecoder().decode<E>(encoded.successValue());
      ASSERT_TRUE(decoded.isSuccess()) << rawValue(value);
      EXPECT_EQ(decoded.successValue(), value);
    }
    // Keys inside containers travel the same way.
    const std::vector<E> all(allCases<E>().begin(), allCases<E>().end());
    EXPECT_EQ(JSONDecoder().decode<std::vector<E>>(nlohmann::json(all)).value(), all);
  }
}

TYPED_TEST(VocabularyTest, CaseIdentifiersFollowTheNamingRule) {
  using E = TypeParam;
  std::set<std::string> seen;
  for (E value : allCases<E>()) {
    const std::string raw(rawValue(value));
    EXPECT_EQ(caseName(value), expectedCaseName(ListOf<E>::file, raw)) << raw;
    // insert reports false for a name already present, which catches two keys sharing one
    // identifier even where each matches its expected name.
    EXPECT_TRUE(seen.insert(std::string(caseName(value))).second) << "repeated " << raw;
  }
}

TYPED_TEST(VocabularyTest, NearMissesAreAbsent) {
  using E = TypeParam;
  EXPECT_FALSE(fromString<E>(""));
  for (const std::string& raw : this->list) {
    std::string upper = raw;
    // The lambda takes unsigned char because std::toupper is undefined for negative values, which
    // the UTF-8 bytes of "é" can be where char is signed.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // A raw value with nothing to upper-case is unchanged and still a valid key, so it is left
    // out.
    if (upper != raw) {
      EXPECT_FALSE(fromString<E>(upper)) << upper;
    }
    EXPECT_FALSE(fromString<E>(" " + raw)) << raw;
    EXPECT_FALSE(fromString<E>(raw + " ")) << raw;
    // Cutting the last character must never yield another key. A new key that is an existing one
    // plus a single character, or the reverse, would fail here although its lookup works.
    EXPECT_FALSE(fromString<E>(raw.substr(0, raw.size() - 1))) << raw;
  }
}

TEST(VocabularyLookup, EdgeCases) {
  // Lookup takes the stored spelling literally: British English is "en-UK" here, so the standard
  // tag "en-GB" is absent.
  EXPECT_FALSE(fromString<DialectKey>("en-GB"));
  EXPECT_FALSE(fromString<DialectKey>("EN-US"));
  EXPECT_EQ(fromString<DialectKey>("en-UK"), DialectKey::en_uk);
  EXPECT_EQ(fromString<DialectKey>("is"), DialectKey::is_);
  EXPECT_EQ(rawValue(DialectKey::is_), "is");
  EXPECT_EQ(fromString<DialectKey>("auto"), DialectKey::auto_);
  EXPECT_EQ(caseName(DialectKey::auto_), "auto");
  // The space belongs to the raw value, and the tidy form "uk-UA" is not accepted in its place.
  EXPECT_EQ(fromString<AppleVoiceLanguage>("uk- UA"), AppleVoiceLanguage::uk_ua);
  EXPECT_FALSE(fromString<AppleVoiceLanguage>("uk-UA"));
  // The accent is part of the raw value but not of the identifier, so only the accented text finds
  // the key.
  EXPECT_EQ(fromString<VoiceKey>("Amélie"), VoiceKey::amelie);
  EXPECT_FALSE(fromString<VoiceKey>("Amelie"));
}

TEST(VocabularyJson, TextsThatAreNoRawValueFail) {
  struct Case {
    nlohmann::json json;
    DecodingError::Kind kind;
  };
  // Three kinds of failure are told apart: a string that names no language is corrupted data, a
  // number or array is the wrong type, and null is a missing value.
  const Case cases[] = {
      {"xx", DecodingError::Kind::dataCorrupted},
      {"AUTO", DecodingError::Kind::dataCorrupted},
      {"", DecodingError::Kind::dataCorrupted},
      {"zh-HK", DecodingError::Kind::dataCorrupted},  // a dialect, not a language
      {7, DecodingError::Kind::typeMismatch},
      {nlohmann::json::array({"en"}), DecodingError::Kind::typeMismatch},
      {nullptr, DecodingError::Kind::valueNotFound},
  };
  for (const Case& c : cases) {
    const auto decoded = JSONDecoder().decode<LanguageKey>(c.json);
    // An ASSERT, since the error is read next and exists only after a failure.
    ASSERT_FALSE(decoded.isSuccess()) << c.json;
    const DecodingError* error = decoded.failureError().as<DecodingError>();
    // Guards the read of error->kind; a failure of another error type shows up as a null pointer.
    ASSERT_NE(error, nullptr) << c.json;
    EXPECT_EQ(error->kind, c.kind) << c.json;
  }
  // The lower-case text decodes, so "AUTO" above fails for its letter case alone.
  EXPECT_EQ(JSONDecoder().decode<LanguageKey>(nlohmann::json("auto")).value(), LanguageKey::auto_);

  // Inside a document the failure names where it happened.
  const auto nested = JSONDecoder().decode<std::map<std::string, DialectKey>>(
      nlohmann::json{{"source", "en-US"}, {"target", "en-GB"}});
  ASSERT_FALSE(nested.isSuccess());
  // "en-US" under "source" is valid, so the path must name the second entry, the one holding
  // "en-GB".
  EXPECT_EQ(nested.failureError().as<DecodingError>()->path(), "target");
}

TEST(DialectKeyLanguage, RegionalDialectsMapToTheirLanguage) {
  // The language of a dialect has the dialect's raw value, except that a
  // regional dialect belongs to the language before the "-" and Cantonese to
  // traditional-script Chinese; the two written Chinese forms are their own.
  for (DialectKey key : allCases<DialectKey>()) {
    const std::string raw(rawValue(key));
    std::string expected = raw;
    // Tested before the general rule, which would cut "zh-HK" down to "zh".
    if (raw == "zh-HK") {
      expected = "zh-TW";
    } else if (raw.find('-') != std::string::npos && raw != "zh-CN" && raw != "zh-TW") {
      // For "en-US" the "-" is at index 2, so the expected language is "en". A raw value without
      // "-" skips both branches and is expected unchanged.
      expected = raw.substr(0, raw.find('-'));
    }
    EXPECT_EQ(rawValue(languageKey(key)), expected) << raw;
  }
  EXPECT_EQ(languageKey(DialectKey::zh_hk), LanguageKey::zh_tw);
  EXPECT_EQ(languageKey(DialectKey::zh_cn), LanguageKey::zh_cn);
  EXPECT_EQ(languageKey(DialectKey::auto_), LanguageKey::auto_);
  EXPECT_EQ(languageKey(DialectKey::en_uk), LanguageKey::en);
}

TEST(LanguageKeyCode, EveryLanguageHasItsListedCode) {
  const std::vector<std::string> pairs = quotedTexts(readTestData("three-letter-codes.txt"));
  // The file is a flat run of language and code in turn, so 93 languages need 186 texts. The check
  // also keeps pairs[i + 1] in range, because the size is then even.
  ASSERT_EQ(pairs.size(), 2 * caseCount<LanguageKey>);
  for (std::size_t i = 0; i < pairs.size(); i += 2) {
    const auto language = fromString<LanguageKey>(pairs[i]);
    ASSERT_TRUE(language) << pairs[i];
    EXPECT_EQ(rawValue(threeLetterCode(*language)), pairs[i + 1]) << pairs[i];
  }
  // Both written forms of Chinese share one code, so a language cannot be recovered from its
  // three-letter code.
  EXPECT_EQ(threeLetterCode(LanguageKey::zh_cn), Iso6392Code::chi);
  EXPECT_EQ(threeLetterCode(LanguageKey::zh_tw), Iso6392Code::chi);
  EXPECT_EQ(threeLetterCode(LanguageKey::el), Iso6392Code::grk);
  EXPECT_EQ(threeLetterCode(LanguageKey::tl), Iso6392Code::fil);
}

TEST(Iso6392CodeLocalized, OnlySpanishIsShownDifferently) {
  for (Iso6392Code code : allCases<Iso6392Code>())
    EXPECT_EQ(localizedCode(code), code == Iso6392Code::spa ? "esp" : rawValue(code));
  EXPECT_EQ(localizedCode(Iso6392Code::spa), "esp");
  EXPECT_EQ(localizedCode(Iso6392Code::eng), "eng");
}

TEST(DialectKeyDirection, ExactlyTheRightToLeftScripts) {
  // Both directions are checked: a listed key must report rightToLeft and an unlisted one
  // leftToRight, so a new right-to-left dialect has to be added here too.
  const std::set<std::string> rightToLeft = {"ar-AE", "ar-EG", "ar-SA", "fa", "iw", "yi"};
  for (DialectKey key : allCases<DialectKey>())
    EXPECT_EQ(writingDirection(key), rightToLeft.contains(std::string(rawValue(key)))
                                         ? WritingDirection::rightToLeft
                                         : WritingDirection::leftToRight)
        << rawValue(key);
  EXPECT_EQ(writingDirection(DialectKey::ur), WritingDirection::leftToRight);
  EXPECT_EQ(writingDirection(DialectKey::yi), WritingDirection::rightToLeft);
}

// Goes through UTF-16 to get UTF-8. The length passed to ICU counts scalars, not bytes.
std::string fromScalars(std::u32string_view scalars) {
  std::string out;
  icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(scalars.data()),
                                static_cast<int32_t>(scalars.size()))
      .toUTF8String(out);
  return out;
}

std::string regionFlag(std::string_view region) {
  std::u32string scalars;
  // Regional indicator symbols run parallel to A to Z from U+1F1E6, so "ES" gives U+1F1EA (offset
  // 4) and U+1F1F8 (offset 18). Only upper-case ASCII letters land in that range.
  for (char letter : region) scalars += static_cast<char32_t>(U'\U0001F1E6' + (letter - 'A'));
  return fromScalars(scalars);
}

TEST(DialectKeyFlag, RegionFlagsAsListed) {
  // The list reads "key" REGION, ...
  const std::string text = readTestData("flag-regions.txt");
  std::map<std::string, std::string> regions;
  // The text is cut at its last full stop before splitting; otherwise the final region would carry
  // the stop and give a wrong symbol.
  for (const std::string& entry : testing::split(text.substr(0, text.rfind('.')), ",")) {
    const std::vector<std::string> parts = quotedTexts(entry);
    ASSERT_EQ(parts.size(), 1u) << entry;
    // The region is whatever follows the entry's last space, so an entry must not end in a space.
    regions[parts[0]] = entry.substr(entry.rfind(' ') + 1);
  }
  // Repeated keys collapse in the map, so this count also fails when the list names a dialect
  // twice.
  ASSERT_EQ(regions.size(), 98u);
  for (DialectKey key : allCases<DialectKey>()) {
    const std::string raw(rawValue(key));
    if (auto region = regions.find(raw); region != regions.end()) {
      EXPECT_EQ(flagIcon(key), regionFlag(region->second)) << raw;
    } else if (key != DialectKey::gd) {
      // A dialect missing from the list must have no flag at all. gd is kept out of this branch
      // because it has a flag that is not made from a region pair; it is checked at the end.
      EXPECT_FALSE(flagIcon(key)) << raw;
    }
  }
  EXPECT_FALSE(flagIcon(DialectKey::auto_));
  EXPECT_FALSE(flagIcon(DialectKey::eo));
  EXPECT_FALSE(flagIcon(DialectKey::hmn));
  // The listed region decides the flag, not the suffix of the key.
  EXPECT_EQ(flagIcon(DialectKey::es_us), regionFlag("ES"));
  // Scotland: the black flag, the tag letters g b s c t, the cancel tag.
  EXPECT_EQ(flagIcon(DialectKey::gd),
            fromScalars(U"\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F"));
}

TEST(VoiceKeyIdentifier, OnlyTheListedPlatformVoicesHaveOne) {
  const std::vector<std::string> pairs =
      quotedTexts(readTestData("platform-voice-identifiers.txt"));
  // 56 voices, each followed by its identifier, which makes 112 texts.
  ASSERT_EQ(pairs.size(), 2 * 56u);
  std::map<std::string, std::string> identifiers;
  for (std::size_t i = 0; i < pairs.size(); i += 2) identifiers[pairs[i]] = pairs[i + 1];
  std::size_t present = 0;
  for (VoiceKey key : allCases<VoiceKey>()) {
    const auto identifier = appleIdentifier(key);
    if (auto listed = identifiers.find(std::string(rawValue(key))); listed != identifiers.end()) {
      // An absent optional never equals a string, so this also fails when a listed voice has no
      // identifier.
      EXPECT_EQ(identifier, listed->second) << rawValue(key);
    } else {
      EXPECT_FALSE(identifier) << rawValue(key);
    }
    present += identifier.has_value();
  }
  // The loop walks the keys, not the list, so a listed name that matches no VoiceKey is never
  // looked up. This total would then fall short of 56.
  EXPECT_EQ(present, 56u);
  EXPECT_FALSE(appleIdentifier(VoiceKey::alice_ml));
  EXPECT_FALSE(appleIdentifier(VoiceKey::usenglishfemale));
  EXPECT_EQ(appleIdentifier(VoiceKey::fred), "com.apple.speech.synthesis.voice.Fred");
}

}  // namespace
}  // namespace translationkit
