/*
 * Feeds JSON text to HostConfig::fromJson and compares the outcome with the struct's fields or
 * with the wording of the error. One test sets the keys to values that differ from the defaults,
 * one leaves nearly all of them out, and one walks a table of inputs that must be turned down,
 * with one exception that must be read. The last test covers the name conversions that the
 * enumerations use in both directions. The tests share no state, so they can run in any order.
 */
#include "platform/host/HostConfig.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::host {
namespace {

// Most values here are chosen to differ from the defaults, so a key that was read but never stored
// would show up as a mismatch.
TEST(HostConfigTest, ReadsEveryKeyOfTheJsonForm) {
  const auto result = HostConfig::fromJson(R"({
    "beforeWindow": "unlimited", "afterWindow": 10, "windowsEndAtLineBreaks": true,
    "snap": "codePoints", "moveOrigin": "selectionEnd", "callbackMode": "coalesced",
    "quirks": {"lag": {"turns": 2, "seconds": 0.5}, "emptyBeforeAtStart": true,
               "emptyAfterAtEnd": true, "emptySelection": true,
               "leadingReplacementCharacter": true},
    "traits": {"keyboardType": "numberPad", "returnKeyType": 42, "autocorrectionType": null,
               "spellCheckingType": "no", "autocapitalizationType": 3,
               "enablesReturnKeyAutomatically": true, "isSecureTextEntry": null},
    "inputModes": [{"primaryLanguage": "de-DE"}, {"primaryLanguage": null}],
    "currentInputMode": 1, "hasFullAccess": true, "needsInputModeSwitchKey": false,
    "hostBundleID": "com.example.notes", "lexiconPath": "/tmp/lexicon.txt",
    "keyboardStoryboard": "Keyboard"
  })");
  // Reading stops here on failure, since the checks below need a resolved configuration; the
  // parser's own message is printed to tell which key it refused.
  ASSERT_TRUE(result.isSuccess()) << result.error()->message();
  const HostConfig& c = result.resolve();
  // The word "unlimited" is held as an absent window, the same form that means no limit in the
  // struct.
  EXPECT_EQ(c.beforeWindow, std::nullopt);
  EXPECT_EQ(c.afterWindow, 10u);
  EXPECT_TRUE(c.windowsEndAtLineBreaks);
  EXPECT_EQ(c.snap, CursorSnap::codePoints);
  EXPECT_EQ(c.moveOrigin, MoveOrigin::selectionEnd);
  EXPECT_EQ(c.callbackMode, CallbackMode::coalesced);
  EXPECT_EQ(c.quirks.lag, (LagQuirk{2, 0.5}));
  EXPECT_TRUE(c.quirks.emptyBeforeAtStart && c.quirks.emptyAfterAtEnd && c.quirks.emptySelection &&
              c.quirks.leadingReplacementCharacter);
  EXPECT_EQ(c.traits.keyboardType, KeyboardType::numberPad);
  // A trait given as a raw integer is carried over by value, so 42 arrives as 42 instead of being
  // refused.
  EXPECT_EQ(c.traits.returnKeyType, static_cast<ReturnKeyType>(42));
  // A null trait means that the host does not answer it, so it must overwrite any default with an
  // absent value.
  EXPECT_EQ(c.traits.autocorrectionType, std::nullopt);
  EXPECT_EQ(c.traits.spellCheckingType, SpellCheckingType::no);
  // Here the raw integer names a known case: 3 must equal allCharacters.
  EXPECT_EQ(c.traits.autocapitalizationType, AutocapitalizationType::allCharacters);
  EXPECT_EQ(c.traits.enablesReturnKeyAutomatically, true);
  EXPECT_EQ(c.traits.isSecureTextEntry, std::nullopt);
  // A mode whose primaryLanguage is null still takes a place in the list, which is why index 1 is
  // valid below.
  EXPECT_EQ(c.inputModes, (std::vector<InputMode>{{"de-DE"}, {std::nullopt}}));
  EXPECT_EQ(c.currentInputMode, 1u);
  EXPECT_TRUE(c.hasFullAccess);
  EXPECT_FALSE(c.needsInputModeSwitchKey);
  EXPECT_EQ(c.hostBundleID, ui::Value(std::string("com.example.notes")));
  EXPECT_EQ(c.lexiconPath, "/tmp/lexicon.txt");
  EXPECT_EQ(c.keyboardStoryboard, "Keyboard");
}

// The expected values come from a default-constructed HostConfig, so most of this test follows the
// struct when a default changes; the last three checks spell theirs out.
TEST(HostConfigTest, MissingKeysKeepTheDefaults) {
  const auto result = HostConfig::fromJson(R"({"hostBundleID": 7})");
  ASSERT_TRUE(result.isSuccess());
  HostConfig expected;
  // JSON numbers are held as doubles, so the integer 7 must compare equal to 7.0.
  expected.hostBundleID = 7.0;
  const HostConfig& c = result.resolve();
  EXPECT_EQ(c.beforeWindow, expected.beforeWindow);
  EXPECT_EQ(c.traits, expected.traits);
  EXPECT_EQ(c.quirks, expected.quirks);
  EXPECT_EQ(c.inputModes, expected.inputModes);
  EXPECT_EQ(c.hostBundleID, expected.hostBundleID);
  EXPECT_EQ(c.keyboardStoryboard, "MainInterface");
  EXPECT_FALSE(c.hasFullAccess);
  EXPECT_TRUE(c.needsInputModeSwitchKey);
}

TEST(HostConfigTest, RejectsUnknownKeysWrongTypesAndInconsistentValues) {
  struct Case {
    const char* json;
    // A null message marks an input that must be accepted: an empty mode list with index 0,
    // although index 1 is refused when the list holds only the default mode.
    const char* message;
  };
  // Nested keys are reported by their full path, with list positions in brackets. The entries
  // cover malformed JSON, wrong types and values that are well typed but inconsistent, such as a
  // lag object with neither bound.
  const Case cases[] = {
      {R"({"beforeWindw": 3})", "unknown key \"beforeWindw\""},
      {R"({"quirks": {"lagg": null}})", "unknown key \"quirks.lagg\""},
      {R"({"quirks": {"lag": {"turn": 1}}})", "unknown key \"quirks.lag.turn\""},
      {R"({"inputModes": [{"language": "en"}]})", "unknown key \"inputModes[0].language\""},
      {R"({"beforeWindow": 0})", "\"beforeWindow\" must be a positive integer or \"unlimited\""},
      {R"({"afterWindow": "all"})", "\"afterWindow\" must be a positive integer"},
      {R"({"snap": "graphemes"})", "\"snap\" must be one of characters, codePoints"},
      {R"({"traits": {"keyboardType": "numpad"}})", "\"traits.keyboardType\" must be a case name"},
      {R"({"traits": {"isSecureTextEntry": 1}})", "\"traits.isSecureTextEntry\" must be a Boolean"},
      {R"({"quirks": {"lag": {}}})", "a lagging host needs turns or seconds"},
      {R"({"quirks": {"lag": {"seconds": -1}}})", "\"quirks.lag.seconds\" must be a positive"},
      {R"({"inputModes": [], "currentInputMode": 0})", nullptr},
      {R"({"currentInputMode": 1})", "the current input mode is not in the list"},
      {R"({"hostBundleID": ["x"]})", "\"hostBundleID\" must be a string"},
      {R"({"hasFullAccess": "yes"})", "\"hasFullAccess\" must be a Boolean"},
      {R"([1, 2])", "the configuration must be an object"},
      {R"({"beforeWindow": 3)", "not valid JSON"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const auto result = HostConfig::fromJson(c.json);
    if (!c.message) {
      EXPECT_TRUE(result.isSuccess());
      continue;
    }
    // An assertion and not an expectation, because the next check reads the error, which a success
    // does not have.
    ASSERT_TRUE(result.isFailure());
    // Only a part of the message has to match, so the table can hold just the beginning of a long
    // one.
    EXPECT_NE(result.error()->message().find(c.message), std::string::npos)
        << result.error()->message();
  }
}

TEST(HostConfigTest, ModeNamesRoundTrip) {
  for (auto mode : {CallbackMode::perChange, CallbackMode::coalesced, CallbackMode::none,
                    CallbackMode::duplicated})
    EXPECT_EQ(callbackModeFromString(toString(mode)), mode);
  EXPECT_EQ(cursorSnapFromString(toString(CursorSnap::codePoints)), CursorSnap::codePoints);
  EXPECT_EQ(moveOriginFromString(toString(MoveOrigin::selectionEnd)), MoveOrigin::selectionEnd);
  // Names are matched with their exact case, and an unknown name gives no value instead of a
  // default.
  EXPECT_EQ(callbackModeFromString("PerChange"), std::nullopt);
}

}  // namespace
}  // namespace platform::host
