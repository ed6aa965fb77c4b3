/*
 * Checks the three input type vocabularies against one hand-written table of codes, then the store
 * type codes and the direction type. The table is the independent reference: for each code it says
 * which case each vocabulary must have, and the main test derives the expected conversions from
 * the same row. Separate tests pin down the cases whose names differ between vocabularies and the
 * order in which cases are listed.
 */
#include "TranslationKit/Translation/TranslationInputType.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "TranslationKit/Translation/TranslationDirection.h"
#include "TranslationKit/Translation/TranslationStore.h"

namespace translationkit {
namespace {

using Name = std::optional<std::string>;

// Turns a case of any vocabulary into its name, so that three different enum types can be compared
// with one kind of table column. A missing case stays none instead of becoming an empty string.
template <typename E>
Name nameOf(std::optional<E> value) {
  if (!value) return std::nullopt;
  return std::string(caseName(*value));
}

// Every code from -1 to 21: the text case and its description, the
// multipart case and its description, and the common case, or none.
struct CodeRow {
  int16_t code;
  Name text;
  Name textDescription;
  Name multipart;
  Name multipartDescription;
  Name common;
};

// An empty pair of braces means no case. Codes -1 and 21 lie just outside the range and belong to
// no vocabulary; 20 belongs to the text type alone, and 18 and 19 carry different names in the
// text and common columns.
const std::vector<CodeRow> kCodes = {
    {-1, {}, {}, {}, {}, {}},
    {0, "translationWidget", "Text Widget", {}, {}, "translationWidget"},
    {1, "voiceModeSpeechOnline", "Voice Mode Online ASR", {}, {}, "voiceModeSpeechOnline"},
    {2, "paste", "Paste", {}, {}, "paste"},
    {3, "application", "Application", {}, {}, "application"},
    {4, "openURL", "openURL", {}, {}, "openURL"},
    {5, "todayWidget", "Today Widget", {}, {}, "todayWidget"},
    {6, "watch", "Watch", {}, {}, "watch"},
    {7, "quickAction", "QuickAction", {}, {}, "quickAction"},
    {8, {}, {}, "browserExtension", "Browser Extension", "browserExtension"},
    {9, {}, {}, "inAppWebBrowser", "Inapp Browser", "inAppWebBrowser"},
    {10, "keyboardExtension", "Keyboard Extension", {}, {}, "keyboardExtension"},
    {11,
     "messagesExtensionKeyboard",
     "Messages Extension Keyboard",
     {},
     {},
     "messagesExtensionKeyboard"},
    {12,
     "messagesExtensionSpeechSystem",
     "Messages Extension System ASR",
     {},
     {},
     "messagesExtensionSpeechSystem"},
    {13,
     "messagesExtensionSpeechOnline",
     "Messages Extension Online ASR",
     {},
     {},
     "messagesExtensionSpeechOnline"},
    {14, "voiceModeText", "Voice Mode Text", {}, {}, "voiceModeText"},
    {15, "voiceModeSpeechSystem", "Voice Mode System ASR", {}, {}, "voiceModeSpeechSystem"},
    {16, "orvandaDirectAdd", "Orvanda Direct Add", {}, {}, "orvandaDirectAdd"},
    {17, {}, {}, "lens", "Camera Translation", "lens"},
    {18, "actionExtension", "Action Extension", {}, {}, "action"},
    {19, "lightweightUi", "Lightweight UI", {}, {}, "flashCards"},
    {20, "voiceAssistantExtension", "Voice Assistant Extension", {}, {}, {}},
    {21, {}, {}, {}, {}, {}},
};

// Walks each code through reading, writing back and converting. Converting a case must give what
// reading its code in the other type gives, so the same columns serve both checks. Code 17, for
// example, reads as lens in the common type, converts to the multipart lens and to no text case.
TEST(TranslationInputTypeTest, EveryCodeReadsAndConvertsByCode) {
  for (const auto& row : kCodes) {
    SCOPED_TRACE(row.code);
    const auto text = fromRawValue<TextTranslationInputType>(row.code);
    const auto multipart = fromRawValue<MultipartTranslationInputType>(row.code);
    const auto common = fromRawValue<TranslationInputType>(row.code);
    EXPECT_EQ(nameOf(text), row.text);
    EXPECT_EQ(nameOf(multipart), row.multipart);
    EXPECT_EQ(nameOf(common), row.common);
    // The inner checks run only where a case was read; that it is present or absent as expected
    // was already settled by the name comparison above.
    if (text) {
      EXPECT_EQ(rawValue(*text), row.code);
      EXPECT_EQ(std::string(description(*text)), row.textDescription);
      // For code 20 this expects none, as the text case exists but the common column is empty.
      EXPECT_EQ(nameOf(toInputType(*text)), row.common);
    }
    if (multipart) {
      EXPECT_EQ(rawValue(*multipart), row.code);
      EXPECT_EQ(std::string(description(*multipart)), row.multipartDescription);
      EXPECT_EQ(nameOf(toInputType(*multipart)), row.common);
    }
    if (common) {
      EXPECT_EQ(rawValue(*common), row.code);
      EXPECT_EQ(nameOf(fromInput<TextTranslationInputType>(*common)), row.text);
      EXPECT_EQ(nameOf(fromInput<MultipartTranslationInputType>(*common)), row.multipart);
    }
  }
}

// Spells out the pairs that share a code under different names, using enumerators directly, so it
// does not depend on `caseName` as the table test does.
TEST(TranslationInputTypeTest, ConversionsBetweenRenamedCases) {
  using T = TextTranslationInputType;
  using C = TranslationInputType;
  EXPECT_EQ(fromRawValue<T>(20), T::voiceAssistantExtension);
  EXPECT_EQ(toInputType(T::voiceAssistantExtension), std::nullopt);
  EXPECT_EQ(toInputType(T::lightweightUi), C::flashCards);
  EXPECT_EQ(toInputType(T::actionExtension), C::action);
  EXPECT_EQ(fromInput<T>(C::action), T::actionExtension);
  // Code 10 is a text source, so the multipart type has nothing for it.
  EXPECT_EQ(fromInput<MultipartTranslationInputType>(C::keyboardExtension), std::nullopt);
  EXPECT_EQ(fromInput<MultipartTranslationInputType>(C::lens), MultipartTranslationInputType::lens);
}

// Compares codes in listing order, so sorting the tables by number would fail here: the text list
// ends 18, 20, 19, and the common list ends with 8, 9.
TEST(TranslationInputTypeTest, AllCasesKeepDeclarationOrder) {
  std::vector<int16_t> text;
  for (auto value : allCases<TextTranslationInputType>()) text.push_back(rawValue(value));
  EXPECT_EQ(text,
            (std::vector<int16_t>{0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15, 16, 18, 20, 19}));
  std::vector<int16_t> common;
  for (auto value : allCases<TranslationInputType>()) common.push_back(rawValue(value));
  EXPECT_EQ(common, (std::vector<int16_t>{0,  1,  2,  3,  4,  5,  6,  7,  10, 11,
                                          12, 13, 14, 15, 16, 17, 18, 19, 8,  9}));
}

// The store type has exactly the codes 0 to 2 within the values tried; 3 and -1, the neighbours on
// both sides, must read as none.
TEST(TranslationStoreTypeTest, CodesZeroToTwoRoundTrip) {
  for (int16_t code : {0, 1, 2}) {
    const auto type = fromRawValue<TranslationStoreType>(code);
    // ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(type.has_value()) << code;
    EXPECT_EQ(rawValue(*type), code);
  }
  EXPECT_EQ(fromRawValue<TranslationStoreType>(0), TranslationStoreType::text);
  EXPECT_EQ(fromRawValue<TranslationStoreType>(3), std::nullopt);
  EXPECT_EQ(fromRawValue<TranslationStoreType>(-1), std::nullopt);
}

TEST(TranslationDirectionTest, EqualityHashAndDescription) {
  const TranslationDirection enDe{"en", "de"};
  const TranslationDirection deEn{"de", "en"};
  EXPECT_NE(enDe, deEn);
  EXPECT_EQ(enDe, (TranslationDirection{"en", "de"}));
  // Hashes a separately built direction, so the result must come from the key texts and not from
  // the object.
  EXPECT_EQ(std::hash<TranslationDirection>{}(enDe),
            std::hash<TranslationDirection>{}(TranslationDirection{"en", "de"}));
  // Equality alone would allow these two to collide; the check makes sure that swapping source and
  // target reaches the hash.
  EXPECT_NE(std::hash<TranslationDirection>{}(enDe), std::hash<TranslationDirection>{}(deEn));
  EXPECT_EQ(enDe.description(), "en\u2192de");
  // Empty keys are no special case: only the arrow is left.
  EXPECT_EQ(TranslationDirection{}.description(), "\u2192");
}

}  // namespace
}  // namespace translationkit
