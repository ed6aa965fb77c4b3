/*
 * Checks HostTextField, the simulated text field a keyboard types into, by building one, acting on
 * it and comparing what it then shows. The fixture supplies fields that have already delivered
 * their setup callbacks, plus one recording delegate, so a test sees just the effects of its own
 * calls. Callbacks arrive on later run loop turns, and a test therefore drives virtual time before
 * it counts them. Selections are given in characters while moves are measured in UTF-16 units, and
 * many expected values turn on that difference. Table-driven tests build a fresh field per row.
 */
#include "platform/host/HostTextField.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/testing/VirtualTimeTest.h"
#include "platform/host/testing/FieldTesting.h"

namespace platform::host {
namespace {

using std::nullopt;
using Opt = std::optional<std::string>;

// Holds the delegate and the builders. A field built here replaces nothing: earlier fields of the
// same test keep the same delegate, so a loop over cases relies on field() clearing the recorder
// for each row.
class HostFieldTest : public dispatch::testing::VirtualTimeTest {
 protected:
  // A field with `text` and the selection given in characters, its setup
  // callbacks delivered and its counters cleared.
  std::shared_ptr<HostTextField> field(const std::string& text, TextSelection selection,
                                       HostConfig config = {}) {
    auto made = std::make_shared<HostTextField>(std::move(config));
    made->setInputDelegate(delegate);
    made->setText(text);
    made->setSelection(selection);
    // Draining has to come before both clears. The setup calls queue callbacks, and the delegate
    // reads the field while handling them, so clearing first would leave stray records and read
    // counts in the test's own numbers.
    runUntilIdle();
    delegate->seen.clear();
    made->resetCounters();
    return made;
  }
  // A plain cursor is a selection whose two ends are equal.
  std::shared_ptr<HostTextField> field(const std::string& text, std::size_t cursor,
                                       HostConfig config = {}) {
    return field(text, {cursor, cursor}, std::move(config));
  }

  // Gives both sides the same limit, counted in characters; nullopt means no limit.
  static HostConfig windows(std::optional<std::size_t> size, bool lineBreaks = false) {
    HostConfig config;
    config.beforeWindow = config.afterWindow = size;
    config.windowsEndAtLineBreaks = lineBreaks;
    return config;
  }

  // Shared by the fields of one test, and kept alive by the fixture after a field is gone, so a
  // test can still ask how many calls arrived.
  std::shared_ptr<testing::RecordingInputDelegate> delegate =
      std::make_shared<testing::RecordingInputDelegate>();
};

// a b é(e+U+0301) 👍🏽 🇩🇪 c d: seven characters of one to four scalars.
const std::string kMixed =
    "ab"
    "e\u0301"
    "\U0001F44D\U0001F3FD"
    "\U0001F1E9\U0001F1EA"
    "cd";

// One position and the three answers expected there. An Opt of nullopt means the field gives no
// answer, which is different from an empty string.
struct WindowCase {
  const char* name;
  std::optional<std::size_t> size;
  TextSelection selection;
  Opt before, selected, after;
};

TEST_F(HostFieldTest, WindowsHoldWholeCharactersUpToTheirSize) {
  const std::string thumb = "\U0001F44D\U0001F3FD";
  const std::string flag = "\U0001F1E9\U0001F1EA";
  // The cursor at 3 sits between é and the thumb. With size 2 the window before it is b and é,
  // three scalars but two characters, and the one after it is the thumb and the flag. The size
  // does not cut the selected text: with size 1 the selection from 2 to 4 still yields two
  // characters, and with size 2 a full selection yields seven.
  const WindowCase cases[] = {
      {"1 middle", 1, {3, 3}, "e\u0301", nullopt, thumb},
      {"2 middle", 2, {3, 3}, "be\u0301", nullopt, thumb + flag},
      {"10 middle", 10, {3, 3}, "abe\u0301", nullopt, thumb + flag + "cd"},
      {"unlimited middle", nullopt, {3, 3}, "abe\u0301", nullopt, thumb + flag + "cd"},
      {"1 start", 1, {0, 0}, nullopt, nullopt, "a"},
      {"10 start", 10, {0, 0}, nullopt, nullopt, kMixed},
      {"2 end", 2, {7, 7}, "cd", nullopt, nullopt},
      {"unlimited end", nullopt, {7, 7}, kMixed, nullopt, nullopt},
      {"1 selection", 1, {2, 4}, "b", "e\u0301" + thumb, flag},
      {"10 selection", 10, {2, 4}, "ab", "e\u0301" + thumb, flag + "cd"},
      {"all selected", 2, {0, 7}, nullopt, kMixed, nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = field(kMixed, c.selection, windows(c.size));
    EXPECT_EQ(f->documentContextBeforeInput(), c.before);
    EXPECT_EQ(f->selectedText(), c.selected);
    EXPECT_EQ(f->documentContextAfterInput(), c.after);
  }
}

TEST_F(HostFieldTest, LineBreakOptionEndsWindowsAtTheNearestBreak) {
  const std::string text = "one\ntwo\r\nthree";  // o n e \n t w o CRLF t h r e e
  // CR LF counts as one character, so the break before "three" is character 7 and the text ends at
  // 13. At 7 the window before stops short of the first break and gives "two", while the window
  // after starts on a break and gives that break alone. The selection from 1 to 5 shows that
  // selected text still crosses a break.
  const WindowCase cases[] = {
      {"inside a line", 10, {2, 2}, "on", nullopt, "e"},
      {"before a break: the break alone", 10, {7, 7}, "two", nullopt, "\r\n"},
      {"after a break: the break alone", 10, {8, 8}, "\r\n", nullopt, "three"},
      {"the size still applies", 2, {13, 13}, "ee", nullopt, nullopt},
      {"unlimited", nullopt, {13, 13}, "three", nullopt, nullopt},
      {"around a selection", 10, {1, 5}, "o", "ne\nt", "wo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = field(text, c.selection, windows(c.size, true));
    EXPECT_EQ(f->documentContextBeforeInput(), c.before);
    EXPECT_EQ(f->selectedText(), c.selected);
    EXPECT_EQ(f->documentContextAfterInput(), c.after);
  }
  // Without the option the same windows run across the breaks.
  auto f = field(text, 8, windows(10));
  // Eight characters precede the cursor, fewer than the limit of ten, so the window reaches the
  // start of the text.
  EXPECT_EQ(f->documentContextBeforeInput(), "one\ntwo\r\n");
}

// Without a quirk an edge answers nullopt; each quirk turns just its own answer into an empty
// string.
TEST_F(HostFieldTest, EdgesAnswerAbsentOrEmptyAsEachQuirkSays) {
  struct Case {
    const char* name;
    bool emptyBefore, emptyAfter, emptySelection;
    std::size_t cursor;
    Opt before, selected, after;
  };
  // The rows switch the quirks separately to show they are independent. "empty before, at the end"
  // still has nullopt after the cursor, and "empty selection only" uses a cursor in the middle so
  // that neither edge is involved.
  const Case cases[] = {
      {"plain host at the start", false, false, false, 0, nullopt, nullopt, "ab"},
      {"plain host at the end", false, false, false, 2, "ab", nullopt, nullopt},
      {"empty before, at the start", true, false, false, 0, "", nullopt, "ab"},
      {"empty before, at the end", true, false, false, 2, "ab", nullopt, nullopt},
      {"empty after, at the end", false, true, false, 2, "ab", nullopt, ""},
      {"empty selection only", false, false, true, 1, "a", "", "b"},
      {"all three, at the start", true, true, true, 0, "", "", "ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostConfig config;
    config.quirks.emptyBeforeAtStart = c.emptyBefore;
    config.quirks.emptyAfterAtEnd = c.emptyAfter;
    config.quirks.emptySelection = c.emptySelection;
    auto f = field("ab", c.cursor, config);
    EXPECT_EQ(f->documentContextBeforeInput(), c.before);
    EXPECT_EQ(f->selectedText(), c.selected);
    EXPECT_EQ(f->documentContextAfterInput(), c.after);
  }
  // An empty field is at both edges at once.
  HostConfig config;
  // With just this quirk set, the two edges of the empty field answer differently: nullopt before,
  // an empty string after.
  config.quirks.emptyAfterAtEnd = true;
  auto f = field("", 0, config);
  EXPECT_EQ(f->documentContextBeforeInput(), nullopt);
  EXPECT_EQ(f->documentContextAfterInput(), "");
  EXPECT_FALSE(f->hasText());
}

TEST_F(HostFieldTest, HasTextFollowsTheTrueText) {
  auto f = field("", 0);
  EXPECT_FALSE(f->hasText());
  f->insertText("x");
  EXPECT_TRUE(f->hasText());
  // Deleting the one typed character brings the answer back to false, so it follows the current
  // text and not whether anything was ever typed.
  f->deleteBackward();
  EXPECT_FALSE(f->hasText());
  HostConfig marked;
  marked.quirks.leadingReplacementCharacter = true;
  // The shown U+FFFD is not text of the field.
  EXPECT_FALSE(field("", 0, marked)->hasText());
}

TEST_F(HostFieldTest, TraitsAnswerRawValuesOrNothing) {
  HostConfig config;
  // Starts from the default traits. Those not overridden below must come back with their defaults:
  // default spell checking, sentence capitalization, and false for enabling the return key
  // automatically.
  config.traits = {};
  config.traits.keyboardType = std::nullopt;
  config.traits.returnKeyType = static_cast<ReturnKeyType>(42);  // outside the named cases
  config.traits.autocorrectionType = AutocorrectionType::no;
  config.traits.isSecureTextEntry = std::nullopt;
  auto f = field("", 0, config);
  EXPECT_EQ(f->keyboardType(), nullopt);
  EXPECT_EQ(f->returnKeyType(), static_cast<ReturnKeyType>(42));
  // A value without a name is printed as its decimal number.
  EXPECT_EQ(toString(*f->returnKeyType()), "42");
  EXPECT_EQ(f->autocorrectionType(), AutocorrectionType::no);
  EXPECT_EQ(f->spellCheckingType(), SpellCheckingType::defaultType);
  EXPECT_EQ(f->autocapitalizationType(), AutocapitalizationType::sentences);
  EXPECT_EQ(f->enablesReturnKeyAutomatically(), false);
  EXPECT_EQ(f->isSecureTextEntry(), nullopt);

  // Every named case keeps the platform's raw value and name.
  const std::pair<int, const char*> keyboards[] = {
      {0, "default"},      {1, "asciiCapable"}, {2, "numbersAndPunctuation"},
      {3, "URL"},          {4, "numberPad"},    {5, "phonePad"},
      {6, "namePhonePad"}, {7, "emailAddress"}, {8, "decimalPad"},
      {9, "twitter"},      {10, "webSearch"},   {11, "asciiCapableNumberPad"},
  };
  // Checks both directions, so a name that converts one way but not back would fail here.
  for (const auto& [raw, name] : keyboards) {
    EXPECT_EQ(toString(static_cast<KeyboardType>(raw)), name);
    EXPECT_EQ(keyboardTypeFromString(name), static_cast<KeyboardType>(raw));
  }
  const std::pair<int, const char*> returns[] = {
      {0, "default"}, {1, "go"},    {2, "google"},         {3, "join"},
      {4, "next"},    {5, "route"}, {6, "search"},         {7, "send"},
      {8, "yahoo"},   {9, "done"},  {10, "emergencyCall"}, {11, "continue"},
  };
  for (const auto& [raw, name] : returns) {
    EXPECT_EQ(toString(static_cast<ReturnKeyType>(raw)), name);
    EXPECT_EQ(returnKeyTypeFromString(name), static_cast<ReturnKeyType>(raw));
  }
  EXPECT_EQ(toString(AutocapitalizationType::allCharacters), "allCharacters");
  EXPECT_EQ(autocapitalizationTypeFromString("words"), AutocapitalizationType::words);
  EXPECT_EQ(spellCheckingTypeFromString("yes"), SpellCheckingType::yes);
  // Names are matched with their case: "No" is unknown, and an unknown name gives nullopt instead
  // of a default.
  EXPECT_EQ(autocorrectionTypeFromString("No"), nullopt);
}

// Shared by the insert and delete tables. Deletes leave the typed text empty and do not read it.
struct EditCase {
  const char* name;
  std::string text;
  TextSelection selection;
  std::string typed;  // for insertText
  std::string expectedText;
  std::size_t expectedCursor;  // characters
};

TEST_F(HostFieldTest, InsertTextReplacesTheSelectionAndLeavesTheCursorAfterIt) {
  // The expected cursor is counted in characters after the text has been joined again. "bc" at 1
  // leaves the cursor at 1 + 2 = 3, but an acute typed after "a" merges into it, so the count
  // before the cursor stays 1. An emoji of two UTF-16 units moves it by one. The invalid byte 0xFF
  // becomes one U+FFFD, giving two characters with the "a".
  const EditCase cases[] = {
      {"at the cursor", "ad", {1, 1}, "bc", "abcd", 3},
      {"over a selection", "abcd", {1, 3}, "X", "aXd", 2},
      {"empty text deletes a selection", "abcd", {1, 3}, "", "ad", 1},
      {"a mark joins the character before", "ae", {1, 1}, "\u0301", "a\u0301e", 1},
      // Typed in front of a mark, the letter takes it: the cursor moves on
      // past the joined character.
      {"a letter before a mark", "\u0301x", {0, 0}, "e", "e\u0301x", 1},
      {"astral text", "ab", {1, 1}, "\U0001F600", "a\U0001F600b", 2},
      {"ill-formed bytes become U+FFFD", "", {0, 0}, "a\xFF", "a\uFFFD", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = field(c.text, c.selection);
    f->insertText(c.typed);
    EXPECT_EQ(f->text(), c.expectedText);
    EXPECT_EQ(f->selection(), (TextSelection{c.expectedCursor, c.expectedCursor}));
  }
  // An empty insert at a cursor changes nothing and reports nothing.
  auto f = field("ab", 1);
  // Contrast with the table row where empty text removes a selection: there the text changes, here
  // neither text nor cursor does, so no callback is due.
  f->insertText("");
  runUntilIdle();
  EXPECT_EQ(delegate->calls(), 0);
  EXPECT_EQ(f->text(), "ab");
}

TEST_F(HostFieldTest, DeleteBackwardRemovesOneWholeCharacter) {
  // A character may span several scalars, and one delete must take them together. The family is
  // five scalars, the jamo syllable three, and CR LF two. In the flag row four regional indicators
  // form two characters, so the delete at 2 removes the second pair and leaves the first flag
  // whole. With a selection, just the selection goes and the cursor stays at its start.
  const EditCase cases[] = {
      {"zwj sequence", "a\U0001F468\u200D\U0001F469\u200D\U0001F467", {2, 2}, "", "a", 1},
      {"flag", "\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7", {2, 2}, "", "\U0001F1E9\U0001F1EA", 1},
      {"cr lf", "a\r\nb", {2, 2}, "", "ab", 1},
      {"e and a combining acute", "xe\u0301", {2, 2}, "", "x", 1},
      {"hangul jamo syllable", "\u1100\u1161\u11A8z", {1, 1}, "", "z", 0},
      {"precomposed hangul", "\uAC01z", {1, 1}, "", "z", 0},
      {"a selection", "abcd", {1, 3}, "", "ad", 1},
      {"the start", "ab", {0, 0}, "", "ab", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = field(c.text, c.selection);
    f->deleteBackward();
    EXPECT_EQ(f->text(), c.expectedText);
    EXPECT_EQ(f->selection(), (TextSelection{c.expectedCursor, c.expectedCursor}));
  }
  auto f = field("ab", 0);
  f->deleteBackward();
  runUntilIdle();
  EXPECT_EQ(delegate->calls(), 0) << "a delete at the start changes nothing";
}

// Mixes two measures on purpose: the start is in characters, the offset and result in UTF-16
// units. Character 3 of "a😀😀b" is unit 5, for example.
struct MoveCase {
  const char* name;
  std::string text;
  TextSelection selection;  // characters
  int64_t offset;           // units
  HostConfig config;
  std::size_t expectedUnits;  // the cursor afterwards, in units
};

// The snap decides which boundaries a cursor may rest on; the origin decides which end of a
// selection a move is measured from.
HostConfig snapping(CursorSnap snap, MoveOrigin origin = MoveOrigin::selectionStart) {
  HostConfig config;
  config.snap = snap;
  config.moveOrigin = origin;
  return config;
}

TEST_F(HostFieldTest, AdjustTextPositionMovesByUnitsAndSnaps) {
  const auto chars = snapping(CursorSnap::characters);
  const auto points = snapping(CursorSnap::codePoints);
  // 😀 = 2 units; 🇩🇪 = 4 units in one character; e + U+0301 = 2 units.
  const std::string astral = "a\U0001F600\U0001F600b";
  const std::string flagged = "x\U0001F1E9\U0001F1EAy";
  const std::string accented = "xe\u0301y";
  // A target inside a character or pair is pushed on in the direction of the move. In "a😀😀b", unit
  // 1 plus 1 is 2, inside the first pair, and becomes 3; unit 5 minus 1 is 4, inside the second
  // pair, and also becomes 3. In the flag text, 1 plus 2 is 3, between the two indicators: code
  // point snapping may rest there, character snapping goes on to 5. From the selection 2 to 4, an
  // offset of 1 gives 3 from the start and 5 from the end.
  const MoveCase cases[] = {
      {"over two astral characters", astral, {0, 0}, 5, chars, 5},
      {"back over one", astral, {4, 4}, -3, chars, 3},
      {"clamped at the end", astral, {1, 1}, 99, chars, 6},
      {"clamped at the start", astral, {3, 3}, -99, chars, 0},
      {"into a surrogate pair, forward", astral, {1, 1}, 1, points, 3},
      {"into a surrogate pair, backward", astral, {3, 3}, -1, points, 3},
      {"into a surrogate pair, characters", astral, {1, 1}, 1, chars, 3},
      {"into a flag, forward, characters", flagged, {1, 1}, 2, chars, 5},
      {"into a flag, backward, characters", flagged, {2, 2}, -2, chars, 1},
      {"between the indicators, code points", flagged, {1, 1}, 2, points, 3},
      {"into an accent, forward, characters", accented, {1, 1}, 1, chars, 3},
      {"into an accent, forward, code points", accented, {1, 1}, 1, points, 2},
      {"into an accent, backward, characters", accented, {2, 2}, -1, chars, 1},
      {"from a selection's start", "abcdef", {2, 4}, 1, chars, 3},
      {"from a selection's end",
       "abcdef",
       {2, 4},
       1,
       snapping(CursorSnap::characters, MoveOrigin::selectionEnd),
       5},
      {"zero from a selection collapses it",
       "abcdef",
       {2, 4},
       0,
       snapping(CursorSnap::characters, MoveOrigin::selectionEnd),
       4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = field(c.text, c.selection, c.config);
    f->adjustTextPosition(c.offset);
    // Compared in units because code point snapping can leave the cursor inside a character, a
    // place no character index can name.
    EXPECT_EQ(f->selectionInUtf16(), (TextSelection{c.expectedUnits, c.expectedUnits}));
    EXPECT_EQ(f->text(), c.text);
    runUntilIdle();
    EXPECT_EQ(delegate->calls(), 1) << "a move that changes the cursor is reported";
  }
}

TEST_F(HostFieldTest, MovesThatChangeNothingReportNothing) {
  struct Case {
    const char* name;
    std::size_t cursor;
    int64_t offset;
  };
  // The text is "ab", so cursor 0 with -5 and cursor 2 with 5 are clamped back to where they
  // began.
  const Case cases[] = {
      {"zero", 1, 0},
      {"clamped at the start", 0, -5},
      {"clamped at the end", 2, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = field("ab", c.cursor);
    f->adjustTextPosition(c.offset);
    runUntilIdle();
    EXPECT_EQ(delegate->calls(), 0);
    // The call is still counted, although it moved nothing and caused no callback.
    EXPECT_EQ(f->counters().adjustTextPosition, 1u);
  }
}

TEST_F(HostFieldTest, CallbacksComeOnLaterTurnsAsTheModeSays) {
  struct Case {
    CallbackMode mode;
    int afterThreeChanges;
    int afterOneChange;
  };
  // Three changes give three callbacks, one merged callback, none, or two for each change, which
  // makes six.
  const Case cases[] = {
      {CallbackMode::perChange, 3, 1},
      {CallbackMode::coalesced, 1, 1},
      {CallbackMode::none, 0, 0},
      {CallbackMode::duplicated, 6, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(toString(c.mode));
    HostConfig config;
    config.callbackMode = c.mode;
    auto f = field("abc", 3, config);
    // Each of the three calls makes a real change: "abcd" with the cursor at 4, then the cursor at
    // 3, then "abd". A call without effect would lower the count expected per change.
    f->insertText("d");
    f->adjustTextPosition(-1);
    f->deleteBackward();
    EXPECT_EQ(delegate->calls(), 0) << "nothing is delivered inside the calls";
    runUntilIdle();
    EXPECT_EQ(delegate->calls(), c.afterThreeChanges);
    // The field's own counter includes the duplicates, so it must agree with what the delegate
    // received.
    EXPECT_EQ(f->counters().callbacksDelivered, static_cast<uint64_t>(c.afterThreeChanges));
    // A later burst is reported on its own.
    f->insertText("x");
    runUntilIdle();
    // The recorder is not cleared between the bursts, so the expected count is the sum of both.
    EXPECT_EQ(delegate->calls(), c.afterThreeChanges + c.afterOneChange);
  }
}

TEST_F(HostFieldTest, CallbacksWithoutADelegateOrFieldAreDropped) {
  auto f = field("ab", 2);
  // An empty delegate detaches the recorder. The change still schedules a callback, which is
  // counted as dropped when it falls due.
  f->setInputDelegate({});
  f->insertText("c");
  runUntilIdle();
  EXPECT_EQ(f->counters().callbacksDropped, 1u);
  EXPECT_EQ(f->counters().callbacksDelivered, 0u);

  f->setInputDelegate(delegate);
  f->insertText("d");
  // This gives up the test's reference while a callback is still queued. The pending callback must
  // cope with a field that no longer exists, and the recorder must hear nothing.
  f.reset();  // the field goes away before its callback is due
  runUntilIdle();
  EXPECT_EQ(delegate->calls(), 0);
}

TEST_F(HostFieldTest, TheCallbackSeesTheStateAfterTheChange) {
  auto f = field("abc", 3);
  f->adjustTextPosition(-2);
  runUntilIdle();
  // An assertion that stops the test, because the next lines index the first record.
  ASSERT_EQ(delegate->calls(), 1);
  // The recorder stores what it read during the callback. The cursor went from 3 to 1, so it must
  // see "a" and "bc", not the contexts from before the move.
  EXPECT_EQ(delegate->seen[0].before, "a");
  EXPECT_EQ(delegate->seen[0].after, "bc");
}

// The quirk holds a length in turns and a length in seconds; the tests below set one and leave the
// other nullopt.
HostConfig lagging(LagQuirk lag) {
  HostConfig config;
  config.quirks.lag = lag;
  return config;
}

TEST_F(HostFieldTest, LaggingHostShowsTheOldContextForTurnsAfterTheLatestMove) {
  // Two turns of lag. The true cursor goes to 4 and then to 3, while reads keep answering as if it
  // were still at 6.
  auto f = field("abcdef", 6, lagging({2, nullopt}));
  f->adjustTextPosition(-2);
  EXPECT_EQ(f->documentContextBeforeInput(), "abcdef");
  EXPECT_EQ(f->documentContextAfterInput(), nullopt);
  testing::runTurns(1);  // the callback's turn: it saw the old context
  ASSERT_EQ(delegate->calls(), 1);
  EXPECT_EQ(delegate->seen[0].before, "abcdef");
  // A second move restarts the count but keeps the state before the first.
  f->adjustTextPosition(-1);
  // This is the second turn since the first move. Without the restart the lag would be over by now
  // and the context would read "abc".
  testing::runTurns(1);
  EXPECT_EQ(f->documentContextBeforeInput(), "abcdef");
  // Writes act at the true cursor meanwhile.
  f->insertText("X");
  EXPECT_EQ(f->text(), "abcXdef");
  EXPECT_EQ(f->documentContextBeforeInput(), "abcdef");
  // After these two turns the lag is over, and reads catch up with both moves and the insert at
  // once.
  testing::runTurns(2);
  EXPECT_EQ(f->documentContextBeforeInput(), "abcX");
  EXPECT_EQ(f->documentContextAfterInput(), "def");
}

TEST_F(HostFieldTest, LagOnTimeEndsAfterItsSecondsOrAtAUserOperation) {
  auto f = field("abc", 3, lagging({nullopt, 0.2}));
  f->adjustTextPosition(-1);
  // Half of the 0.2 seconds: the old cursor at the end still shows, so nothing follows it. The
  // next advance reaches exactly 0.2, and that is already enough to end the lag.
  advance(0.1);
  EXPECT_EQ(f->documentContextAfterInput(), nullopt);
  advance(0.1);
  EXPECT_EQ(f->documentContextAfterInput(), "c");

  f->adjustTextPosition(-1);
  EXPECT_EQ(f->documentContextBeforeInput(), "ab");
  // A user operation ends the lag at once, without time passing. The move just before was still
  // hidden, as its read of "ab" shows.
  f->tapElsewhere(0);
  EXPECT_EQ(f->documentContextBeforeInput(), nullopt);
  EXPECT_EQ(f->documentContextAfterInput(), "abc");

  f->setSelection({1, 2});
  // The move collapses the true selection to a cursor, yet the old selected text is still
  // reported.
  f->adjustTextPosition(1);
  EXPECT_EQ(f->selectedText(), "b") << "the selection lags with the contexts";
}

TEST_F(HostFieldTest, LeadingReplacementCharacterIsShownButNotText) {
  HostConfig config;
  config.quirks.leadingReplacementCharacter = true;
  // The cursor at 0 of the text sits behind the shown U+FFFD, which is why that character appears
  // before it and not after it.
  auto f = field("ab", 0, config);
  EXPECT_EQ(f->text(), "ab");
  EXPECT_EQ(f->documentContextBeforeInput(), "\uFFFD");
  EXPECT_EQ(f->documentContextAfterInput(), "ab");
  f->deleteBackward();
  EXPECT_EQ(f->text(), "ab") << "it cannot be deleted";

  // It counts as one character and one unit of a move.
  f->adjustTextPosition(-1);
  EXPECT_EQ(f->documentContextBeforeInput(), nullopt);
  EXPECT_EQ(f->documentContextAfterInput(), "\uFFFDab");
  // Two units pass the U+FFFD and then "a". The selection reports 1, since positions in the text
  // leave the shown character out.
  f->adjustTextPosition(2);
  EXPECT_EQ(f->documentContextBeforeInput(), "\uFFFDa");
  EXPECT_EQ(f->selection(), (TextSelection{1, 1}));

  // Text typed in front of it lands behind it.
  f->adjustTextPosition(-5);
  f->insertText("x");
  EXPECT_EQ(f->text(), "xab");
  EXPECT_EQ(f->documentContextBeforeInput(), "\uFFFDx");

  // The limit of three characters is filled by "abc". One step back leaves just "ab" before the
  // cursor, so there is room for U+FFFD as the third.
  auto narrow = field("abc", 3, [] {
    HostConfig c = windows(3);
    c.quirks.leadingReplacementCharacter = true;
    return c;
  }());
  EXPECT_EQ(narrow->documentContextBeforeInput(), "abc") << "the window has no room left";
  narrow->adjustTextPosition(-1);
  EXPECT_EQ(narrow->documentContextBeforeInput(), "\uFFFDab");
}

TEST_F(HostFieldTest, CountersCountEveryCall) {
  auto f = field("abc", 1);
  (void)f->documentContextBeforeInput();
  (void)f->documentContextBeforeInput();
  (void)f->documentContextAfterInput();
  (void)f->keyboardType();
  // Units are added up without their sign: the cursor goes from 1 to 3 and then to 0, which is 2 +
  // 3 = 5.
  f->adjustTextPosition(2);
  f->adjustTextPosition(-3);
  f->insertText("x");
  runUntilIdle();  // the delegate reads three times per callback
  const HostCallCounters& n = f->counters();
  // The first number is this test's own reads and the second the delegate's, one in each of three
  // callbacks.
  EXPECT_EQ(n.documentContextBeforeInput, 2u + 3u);
  EXPECT_EQ(n.documentContextAfterInput, 1u + 3u);
  EXPECT_EQ(n.keyboardType, 1u);
  EXPECT_EQ(n.adjustTextPosition, 2u);
  EXPECT_EQ(n.unitsMoved, 5u);
  EXPECT_EQ(n.insertText, 1u);
  EXPECT_EQ(n.writes(), 3u);
  // Reads by kind: five before, four after, three from the delegate's remaining read per callback,
  // and one keyboard type. Writes are the two moves and the insert.
  EXPECT_EQ(n.reads(), 5u + 4u + 3u + 1u);
  EXPECT_EQ(n.callbacksDelivered, 3u);
  f->resetCounters();
  EXPECT_EQ(f->counters(), HostCallCounters{});
}

TEST_F(HostFieldTest, InputModesAdvanceThroughTheList) {
  HostConfig config;
  // The last entry is a mode whose value is absent. It is still a mode, unlike the plain nullopt
  // that an empty list gives below. Advancing past it wraps to the first.
  config.inputModes = {{"en-US"}, {"de-DE"}, {nullopt}};
  auto f = field("", 0, config);
  EXPECT_EQ(f->documentInputMode(), (InputMode{"en-US"}));
  f->advanceInputMode();
  EXPECT_EQ(f->documentInputMode(), (InputMode{"de-DE"}));
  f->advanceInputMode();
  EXPECT_EQ(f->documentInputMode(), (InputMode{nullopt}));
  f->advanceInputMode();
  EXPECT_EQ(f->documentInputMode(), (InputMode{"en-US"}));
  config.inputModes.clear();
  EXPECT_EQ(field("", 0, config)->documentInputMode(), nullopt);
}

TEST_F(HostFieldTest, UserOperationsReportOnlyRealChanges) {
  auto f = field("abc", 1);
  f->setCursor(1);
  // Setting the same text with the same cursor is no change, just like setting the cursor where it
  // already is.
  f->setText("abc", 1);
  runUntilIdle();
  EXPECT_EQ(delegate->calls(), 0);
  // The ends are put in order, so the stored selection is 1 to 3. The tap then turns it into a
  // cursor at 3, which makes two changes and two callbacks.
  f->setSelection({3, 1});  // given backwards
  EXPECT_EQ(f->selection(), (TextSelection{1, 3}));
  f->tapElsewhere(9);  // clamped to the end
  EXPECT_EQ(f->selection(), (TextSelection{3, 3}));
  runUntilIdle();
  EXPECT_EQ(delegate->calls(), 2);
}

TEST_F(HostFieldTest, InvalidConfigurationIsRejected) {
  HostConfig config;
  // A window of zero is refused; an absent size is how a config asks for no limit. Likewise a lag
  // must be given some length, so a LagQuirk left at its defaults is refused.
  config.beforeWindow = 0;
  EXPECT_THROW(HostTextField{config}, std::invalid_argument);
  config = {};
  config.quirks.lag = LagQuirk{};
  EXPECT_THROW(HostTextField{config}, std::invalid_argument);
}

using HostFieldDeathTest = HostFieldTest;

TEST_F(HostFieldDeathTest, ACallFromASerialQueueStopsTheProcess) {
  // This style runs the test again in a fresh process instead of continuing from a plain fork,
  // which matters because the statement below uses another thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto f = field("abc", 3);
  // The block runs in the child process, and the parent just checks that it died and that its
  // error output matches the message. The read is made from the queue, while the field itself was
  // built on the main thread.
  EXPECT_DEATH(
      {
        dispatch::SerialQueue queue("off-main");
        queue.async([&] { (void)f->documentContextBeforeInput(); });
        runUntilIdle();
      },
      "HostTextField::documentContextBeforeInput called off the main thread");
}

}  // namespace
}  // namespace platform::host
