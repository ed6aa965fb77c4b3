// The key layouts of the translation languages, as the build writes them
// into the bundle: every language the translate bar offers loads its letter
// layout under the name the bar asks for, with numbers and symbols, and the
// letters of its CLDR exemplar set can be typed.
#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "KeyboardKit/Dimensions/KeyboardDimensions.h"
#include "KeyboardKit/KeyLayouts/CharKeyLayout.h"
#include "KeyboardKit/KeyLayouts/PhoneCharLayouter.h"
#include "KeyboardKit/testing/ScopedDeviceProfile.h"
#include "StiloraKeyboard/Translate/TranslationLanguages.h"
#include "tools/keylayouts/options/ExemplarOptions.h"

namespace stilora {
namespace {

using keyboardkit::CharKeyLayout;
using keyboardkit::PhoneCharLayouter;
using KeyboardType = CharKeyLayout::KeyboardType;

std::shared_ptr<CharKeyLayout> load(const std::string& language, const std::string& layout,
                                    bool numberRow = false) {
  return std::dynamic_pointer_cast<CharKeyLayout>(CharKeyLayout::load<PhoneCharLayouter>(
      language, layout, KeyboardType::defaultType, false, numberRow, false));
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The language's main exemplar letters from its CLDR locale file, or from
// ICU's locale data where the CLDR files lack the language; none where
// neither has it.
std::vector<std::string> exemplarLetters(const std::string& language) {
  static const std::map<std::string, std::string> cldrNames = {
      {"iw", "he"}, {"jw", "jv"}, {"tl", "fil"}};
  const auto renamed = cldrNames.find(language);
  const std::filesystem::path file =
      std::filesystem::path(STILORA_CLDR_MAIN) /
      ((renamed != cldrNames.end() ? renamed->second : language) + ".xml");
  if (std::filesystem::exists(file)) return keylayouts::exemplarCharacters(readFile(file));
  return keylayouts::icuExemplarCharacters(language, false);
}

std::vector<std::string> letterRow(const CharKeyLayout& layout, std::size_t row) {
  return layout.configuration().keyRows.at(row);
}

TEST(TranslationKeyLayoutsTest, EveryLanguageLoadsLettersNumbersAndSymbolsWithFramesOnEveryPhone) {
  struct Phone {
    double width;
    double height;
    double scale;
  };
  const Phone phones[] = {{320, 480, 2}, {320, 568, 2}, {375, 667, 2}, {414, 736, 3},
                          {375, 812, 3}, {390, 844, 3}, {428, 926, 3}};
  for (const Phone& phone : phones) {
    keyboardkit::testing::ScopedDeviceProfile profile(
        keyboardkit::testing::deviceProfile(phone.width, phone.height, phone.scale, false));
    for (const std::string_view code : translationLanguageCodes) {
      const std::string language(code);
      for (const std::string& name :
           {keyboardLayoutForTranslation(code), std::string("numbers"), std::string("symbols")}) {
        for (const bool numberRow : {false, true}) {
          SCOPED_TRACE(std::to_string(phone.width) + "x" + std::to_string(phone.height) + " " +
                       language + "/" + name + (numberRow ? " with numbers" : ""));
          const auto layout = load(language, name, numberRow);
          ASSERT_NE(layout, nullptr);
          const platform::ui::Size area{
              phone.width, keyboardkit::KeyboardDimensions::charKeyboardHeight(numberRow, nullptr)};
          const auto rects = layout->keyRects(area, nullptr);
          for (const std::string& key : layout->requiredKeyIdentifiers()) {
            // The Arabic and Hebrew layouts have no case, hence no shift key.
            if (key == "shift" && (name == "ar" || name == "iw" || name == "yi")) continue;
            ASSERT_TRUE(rects.contains(key)) << key;
            const auto& frame = rects.at(key);
            EXPECT_TRUE(std::isfinite(frame.origin.x) && std::isfinite(frame.origin.y) &&
                        std::isfinite(frame.size.width) && std::isfinite(frame.size.height))
                << key;
            EXPECT_GT(frame.size.width, 0) << key;
            EXPECT_LE(frame.maxX(), area.width + 0.5) << key;
          }
        }
      }
    }
  }
}

TEST(TranslationKeyLayoutsTest, LayoutsOfTheirOwnAlphabet) {
  struct Row {
    const char* language;
    const char* layout;
    std::size_t row;
    std::vector<std::string> keys;
  };
  const std::vector<Row> rows = {
      {"ru", "ru", 0, {"й", "ц", "у", "к", "е", "н", "г", "ш", "щ", "з", "х", "ъ"}},
      {"tr", "Q", 0, {"q", "w", "e", "r", "t", "y", "u", "ı", "o", "p", "ğ", "ü"}},
      {"tr", "Q", 1, {"a", "s", "d", "f", "g", "h", "j", "k", "l", "ş", "i"}},
      {"mk", "is", 0, {"љ", "њ", "е", "р", "т", "ѕ", "у", "и", "о", "п", "ш", "ѓ"}},
      {"uk", "uk", 1, {"ф", "і", "в", "а", "п", "р", "о", "л", "д", "ж", "є"}},
      {"sv", "sv", 1, {"a", "s", "d", "f", "g", "h", "j", "k", "l", "ö", "ä"}},
      {"da", "da", 1, {"a", "s", "d", "f", "g", "h", "j", "k", "l", "æ", "ø"}},
      {"is", "qwerty", 2, {"z", "x", "c", "v", "b", "n", "m"}},
      {"de", "de", 0, {"q", "w", "e", "r", "t", "z", "u", "i", "o", "p", "ü"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.language) + "/" + row.layout);
    EXPECT_EQ(keyboardLayoutForTranslation(row.language), row.layout);
    const auto layout = load(row.language, row.layout);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(letterRow(*layout, row.row), row.keys);
  }
  // Arabic and Hebrew keys carry no Latin letter, and the Arabic vowel
  // marks of the shift level are long-press options.
  for (const char* language : {"ar", "iw", "yi"}) {
    const auto layout = load(language, language);
    ASSERT_NE(layout, nullptr);
    for (const auto& row : layout->configuration().keyRows)
      for (const auto& key : row) EXPECT_GT(static_cast<unsigned char>(key[0]), 0x7F) << key;
  }
  const auto options = load("ar", "ar")->options("ض");
  ASSERT_TRUE(options);
  EXPECT_NE(std::find(options->begin(), options->end(), "\u064E"), options->end());
}

TEST(TranslationKeyLayoutsTest, EveryExemplarLetterCanBeTyped) {
  // The stressed Dutch digraph: a j with an acute accent has no key or
  // option of its own (the accent is typed from the symbols).
  const std::set<std::string> exceptions = {"\u00EDj\u0301"};
  int checked = 0;
  for (const std::string_view code : translationLanguageCodes) {
    const std::string language(code);
    SCOPED_TRACE(language);
    const auto layout = load(language, keyboardLayoutForTranslation(code));
    ASSERT_NE(layout, nullptr);
    std::set<std::string> typeable;
    for (const auto& row : layout->configuration().keyRows)
      for (const std::string& key : row) {
        typeable.insert(key);
        if (const auto options = layout->options(key))
          typeable.insert(options->begin(), options->end());
      }
    const auto letters = exemplarLetters(language);
    if (!letters.empty()) ++checked;
    for (const std::string& letter : letters) {
      if (exceptions.contains(letter)) continue;
      const icu::UnicodeString text = icu::UnicodeString::fromUTF8(letter);
      // Exemplar sets also list punctuation-like letters (the apostrophe of
      // some Latin alphabets) that sit on the symbols page, and capitals
      // that the shift key types.
      if (!u_isalpha(text.char32At(0)) || u_isupper(text.char32At(0))) continue;
      if (typeable.contains(letter)) continue;
      // A digraph ("ch", "dž") is typed letter by letter.
      bool byLetters = text.countChar32() > 1;
      for (int32_t i = 0; byLetters && i < text.length(); i = text.moveIndex32(i, 1)) {
        std::string one;
        icu::UnicodeString(text.char32At(i)).toUTF8String(one);
        byLetters = typeable.contains(one);
      }
      EXPECT_TRUE(byLetters) << letter;
    }
  }
  // ICU has data for most of the 61 languages.
  EXPECT_GE(checked, 50);
}

}  // namespace
}  // namespace stilora
