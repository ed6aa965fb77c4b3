/*
 * Checks the name enumerations against their string tables: conversion both ways, the number of
 * cases, exact matching and a few chosen spellings. These strings are what gets reported, so a
 * failure here means that reported data would change.
 */
#include <gtest/gtest.h>

#include "SharedAppKit/Events/AnalyticsEvent.h"
#include "SharedAppKit/Events/ButtonName.h"
#include "SharedAppKit/Events/ScreenName.h"
#include "SharedAppKit/Events/UserPropertyKey.h"

namespace sharedappkit {
namespace {

// Also catches a string used twice, because fromString would return the earlier case for the later
// one. An empty string fails as well.
template <typename E>
void expectEveryValueRoundTrips() {
  for (E value : allCases<E>()) {
    const std::string_view text = toString(value);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(fromString<E>(text), value) << text;
  }
}

TEST(Names, EveryValueRoundTrips) {
  expectEveryValueRoundTrips<AnalyticsEvent>();
  expectEveryValueRoundTrips<ScreenName>();
  expectEveryValueRoundTrips<ButtonName>();
  expectEveryValueRoundTrips<UserPropertyKey>();
  // The round trip passes for a list of any length, so the fixed counts are what reveal a lost or
  // added case.
  EXPECT_EQ(allCases<AnalyticsEvent>().size(), 53u);
  EXPECT_EQ(allCases<ScreenName>().size(), 23u);
  EXPECT_EQ(allCases<ButtonName>().size(), 8u);
  EXPECT_EQ(allCases<UserPropertyKey>().size(), 9u);
}

// An identifier is accepted only where it equals the string: "first_open" is found,
// "text_translated" is not.
TEST(Names, MatchingIsExactAndCaseSensitive) {
  EXPECT_EQ(fromString<AnalyticsEvent>("text_translated"), std::nullopt);
  EXPECT_EQ(fromString<AnalyticsEvent>("Text translated"), AnalyticsEvent::text_translated);
  EXPECT_EQ(fromString<AnalyticsEvent>("text translated"), std::nullopt);
  EXPECT_EQ(fromString<AnalyticsEvent>("first_open"), AnalyticsEvent::first_open);
  // The case undefined has the string "none", so its own name finds nothing.
  EXPECT_EQ(fromString<ScreenName>("none"), ScreenName::undefined);
  EXPECT_EQ(fromString<ScreenName>("undefined"), std::nullopt);
  EXPECT_EQ(fromString<ButtonName>("continue"), ButtonName::continueButton);
  EXPECT_EQ(fromString<ButtonName>("Continue"), std::nullopt);
  EXPECT_EQ(fromString<UserPropertyKey>("email_creation_date"), UserPropertyKey::emailCreationDate);
  EXPECT_EQ(fromString<UserPropertyKey>(""), std::nullopt);
}

TEST(Names, PhrasesAndSpellingsStayAsGiven) {
  struct Case {
    AnalyticsEvent event;
    std::string_view value;
  };
  for (const Case& c :
       {Case{AnalyticsEvent::tts_audio_played, "TTS audio played"},
        Case{AnalyticsEvent::imessage_opened, "iMessage opened"},
        Case{AnalyticsEvent::imessage_extension_launched, "iMessage extension launched"},
        Case{AnalyticsEvent::viewed_debug, "viewed_debug"},
        Case{AnalyticsEvent::flashcard_widget_opened, "Flashcard widget opened"}}) {
    EXPECT_EQ(name(c.event), c.value);
  }
  // The case names and their short strings differ here, so neither can be derived from the other.
  EXPECT_EQ(toString(ScreenName::conjucations), "conj");
  EXPECT_EQ(toString(ScreenName::interstialAd), "iad");
  EXPECT_EQ(toString(UserPropertyKey::lastTranslatedLanguage), "last_translated_language");
}

}  // namespace
}  // namespace sharedappkit
