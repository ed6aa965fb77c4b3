/*
 * Drives the scanning proxy against simulated hosts that differ in window size, callbacks, lag and
 * the way they show the field's edges. Most tests queue a job, let virtual time run until the
 * proxy settles, and then compare the field, the known text and position, and the delegate's
 * calls. Tests of the step machine look at the queue before it settles, often with callbacks
 * switched off so that timers alone move it on. One test replaces the harness with a host that
 * ignores moves, to show that a scan still ends.
 */
#include "StiloraKeyboard/HostText/ScanningTextProxy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StiloraKeyboard/HostText/DebugConsole.h"
#include "StiloraKeyboard/HostText/testing/ProxyHarness.h"
#include "platform/dispatch/testing/VirtualTimeTest.h"
#include "platform/text/Graphemes.h"

namespace stilora {
namespace {

using platform::host::HostConfig;
using platform::host::LagQuirk;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::ProxyHarness;
using States = ScanningTextProxyStates;

// An absent size leaves the window unlimited, so the host shows the whole field from any cursor.
HostConfig windows(std::optional<std::size_t> size) {
  HostConfig config;
  config.beforeWindow = config.afterWindow = size;
  return config;
}

// Sets the first part of the quirk and leaves the time in seconds empty; the test of deferred
// steps does the opposite.
HostConfig lagging(std::optional<std::size_t> size = 64) {
  HostConfig config = windows(size);
  config.quirks.lag = LagQuirk{1, std::nullopt};
  return config;
}

// Splits the captured output at line breaks and keeps, in order, the lines that begin with the
// prefix. A last line without a break counts too. rfind with position 0 tests just the start of
// the line, so a prefix further in does not match.
std::vector<std::string> consoleLines(const std::string& captured, std::string_view prefix) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < captured.size()) {
    std::size_t end = captured.find('\n', start);
    if (end == std::string::npos) end = captured.size();
    const std::string line = captured.substr(start, end - start);
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
    start = end + 1;
  }
  return out;
}

// Supplies the virtual clock: advance moves it, and runUntilIdle runs what is due without letting
// time pass.
class ScanningTextProxyTest : public platform::dispatch::testing::VirtualTimeTest {};

// MARK: Whole-field scans

struct ScanCase {
  const char* name;
  HostConfig config;
  std::string text;
  // Counted in characters, neither bytes nor UTF-16 units, like the field's own cursor.
  std::size_t cursor;
  // The known text a lagging host gives is the text before the cursor.
  bool lagging = false;
};

// A scan may move the cursor all over the field, so each case checks that the text is untouched
// and the cursor is back where the user had it, besides what was learned. The cases vary one trait
// of the host or the text at a time, so a failure names the trait.
TEST_F(ScanningTextProxyTest, ScanLearnsTheTextAndReturnsToTheUsersPlace) {
  // This host gives an empty string at the field's edges instead of an absent context, so a walk
  // cannot rely on absence to know that it has arrived.
  HostConfig edges = windows(10);
  edges.quirks.emptyBeforeAtStart = edges.quirks.emptyAfterAtEnd = true;
  // A line break cuts the window short, so a short context does not mean that the field ends
  // there.
  HostConfig lines = windows(16);
  lines.windowsEndAtLineBreaks = true;
  HostConfig coalesced = windows(4);
  coalesced.callbackMode = platform::host::CallbackMode::coalesced;
  // Without callbacks the proxy's own timer has to take each waiting step.
  HostConfig silent = windows(8);
  silent.callbackMode = platform::host::CallbackMode::none;
  HostConfig twice = windows(3);
  twice.callbackMode = platform::host::CallbackMode::duplicated;
  HostConfig codePoints = windows(5);
  codePoints.snap = platform::host::CursorSnap::codePoints;
  // Ten characters but 18 UTF-16 units: the thumb with its skin tone and the flag take 4 each, the
  // accented e 2 and the last face 2. Cursor 4 is therefore 10 units into the text, and a mix-up
  // of the two counts shows at once.
  const std::string emoji = "a\U0001F44D\U0001F3FDb\U0001F1E9\U0001F1EAc e\u0301 \U0001F600!";
  const std::string longText =
      "The quick brown fox jumps over the lazy dog. Pack my box with five dozen liquor jugs. "
      "Sphinx of black quartz, judge my vow.";
  const ScanCase cases[] = {
      {"cursor mid-field", windows(64), "hello world", 5},
      {"cursor at the start", windows(64), "hello world", 0},
      {"cursor at the end", windows(64), "hello world", 11},
      {"long text, small window", windows(10), longText, 40},
      {"window of one", windows(1), "abcdef", 3},
      {"window of two", windows(2), "abcdef", 2},
      {"unlimited window", windows(std::nullopt), longText, 17},
      {"emoji and marks", windows(3), emoji, 4},
      {"empty edges", edges, "some text here", 6},
      {"line breaks", lines, "one\ntwo\r\nthree", 6},
      {"coalesced callbacks", coalesced, "callbacks merged", 8},
      {"no callbacks", silent, "nobody calls", 4},
      {"duplicated callbacks", twice, "twice each", 5},
      {"code-point snap", codePoints, emoji, 3},
      {"empty field", windows(64), "", 0},
      {"lagging host", lagging(), "hello world", 6, true},
      {"lagging host, emoji", lagging(4), emoji, 5, true},
      {"lagging host, leading space", lagging(), " hello", 6, true},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.name);
    ProxyHarness h(c.config, c.text, c.cursor);
    h.proxy().startFullTextScan();
    ASSERT_TRUE(h.settle());
    EXPECT_TRUE(h.delegate().errors().empty());
    EXPECT_EQ(h.field().text(), c.text);
    EXPECT_EQ(h.field().cursor(), c.cursor);
    EXPECT_EQ(h.proxy().laggingHostMode(), c.lagging);
    // substr wants bytes, so the cursor is converted first. With the emoji text and cursor 5 it
    // cuts after 19 bytes: 1 for a, 8 for the thumb, 1 for b, 8 for the flag and 1 for c.
    const std::string expected =
        c.lagging ? std::string(std::string_view(c.text).substr(
                        0, *platform::text::byteOffsetOfCharacter(c.text, c.cursor)))
                  : c.text;
    ASSERT_TRUE(h.proxy().knownFullText());
    EXPECT_EQ(*h.proxy().knownFullText(), expected);
    ASSERT_TRUE(h.proxy().knownCursorPosition());
    EXPECT_EQ(h.proxy().knownCursorPosition()->rawValue, static_cast<int64_t>(c.cursor));
  }
}

// While more may follow, the first character of the window is left for the next read: "abc" gives
// "bc" and then "a". With the marker in front the window has four characters, so "abc" comes first
// and the marker alone after it. The marker is read and moved over but kept out of the text, so
// the known position is 3 and not 4.
TEST_F(ScanningTextProxyTest, ScanReadsChunksBackwardsAndLeavesOutALeadingReplacementCharacter) {
  DebugConsole::Override on(true);
  HostConfig marked = windows(64);
  marked.quirks.leadingReplacementCharacter = true;
  for (bool marker : {false, true}) {
    SCOPED_TRACE(marker);
    ProxyHarness h(marker ? marked : windows(64), "abc");
    ::testing::internal::CaptureStderr();
    h.proxy().startFullTextScan();
    ASSERT_TRUE(h.settle());
    const std::string out = ::testing::internal::GetCapturedStderr();
    const auto found = consoleLines(out, "Scan backward: Found");
    if (marker) {
      EXPECT_THAT(found, ElementsAre("Scan backward: Found <abc>+<> moving by <-3>",
                                     "Scan backward: Found <\uFFFD>+<abc> moving by <-1>"));
    } else {
      EXPECT_THAT(found, ElementsAre("Scan backward: Found <bc>+<> moving by <-2>",
                                     "Scan backward: Found <a>+<bc> moving by <-1>"));
    }
    EXPECT_THAT(consoleLines(out, "\u27A1"), ElementsAre("\u27A1\uFE0F Full Text <abc>"));
    EXPECT_EQ(*h.proxy().knownFullText(), "abc");
    EXPECT_EQ(h.proxy().knownCursorPosition()->rawValue, 3);
    EXPECT_EQ(h.field().cursor(), 3u);
  }
}

// The scan is announced before its text, and idle comes last, so a delegate that hears idle
// already has the known text.
TEST_F(ScanningTextProxyTest, DelegateHearsAScanInOrder) {
  ProxyHarness h(windows(64), "hi there", 2);
  h.proxy().startFullTextScan();
  ASSERT_TRUE(h.settle());
  EXPECT_THAT(h.delegate().calls, ElementsAre("active", "scanned", "known hi there", "idle"));
}

// The cursor has exactly two characters on each side. A new proxy starts in lagging mode, so false
// here shows that the host was still judged, and the scan learns the text on both sides of the
// cursor.
TEST_F(ScanningTextProxyTest, ProbeMovesNothingWithTwoCharactersOrFewerOnEachSide) {
  ProxyHarness h(windows(64), "abcd", 2);
  h.proxy().startFullTextScan();
  ASSERT_TRUE(h.settle());
  EXPECT_FALSE(h.proxy().laggingHostMode());
  EXPECT_EQ(*h.proxy().knownFullText(), "abcd");
  EXPECT_EQ(h.field().cursor(), 2u);
}

TEST_F(ScanningTextProxyTest, LaggingHostIsProbedOnceAndMovedCharacterByCharacter) {
  // The counter is static and other tests may have raised it, so only its growth is checked.
  const uint64_t pausesBefore = ScanningTextProxy::pausesUnderVirtualTime();
  ProxyHarness h(lagging(), "ab\U0001F600cdef", 4);
  h.proxy().startFullTextScan();
  ASSERT_TRUE(h.settle());
  EXPECT_TRUE(h.proxy().laggingHostMode());
  EXPECT_GT(ScanningTextProxy::pausesUnderVirtualTime(), pausesBefore);
  // Probe there and back (one move each), then the scan back over four
  // characters and the way back to the cursor, one move per character.
  EXPECT_EQ(h.field().counters().adjustTextPosition, 2u + 4u + 4u);
  // Four characters make 5 units because U+1F600 takes 2. Moves and units together show that the
  // emoji was crossed in one move.
  EXPECT_EQ(h.field().counters().unitsMoved, 2u + 5u + 5u);
  EXPECT_EQ(h.field().cursor(), 4u);
  // A lagging host is scanned from the cursor back to the start, so "def" after the cursor stays
  // unknown.
  EXPECT_EQ(*h.proxy().knownFullText(), "ab\U0001F600c");
}

TEST_F(ScanningTextProxyTest, EmptyFieldEndsTheWalkAndStoresEmptyText) {
  ProxyHarness h(windows(64), "");
  h.proxy().startFullTextScan();
  ASSERT_TRUE(h.settle());
  // Empty text is a result of its own: the optional holds "", which differs from nothing known.
  EXPECT_EQ(*h.proxy().knownFullText(), "");
  EXPECT_EQ(h.proxy().knownCursorPosition()->rawValue, 0);
  // Four one-unit tries at the end, and no way back.
  EXPECT_EQ(h.field().counters().adjustTextPosition, 4u);
}

// The walk starts at 2 and goes to the end at 10 before it reads backwards. The edit there makes
// the field 12 characters long, so what the scan expects to see no longer fits, and the proxy ends
// with no known text while the user's stays in the field.
TEST_F(ScanningTextProxyTest, ScanChangedByTheUserMeanwhileForgetsRatherThanGuess) {
  ProxyHarness h(windows(4), "abcdefghij", 2);
  h.proxy().startFullTextScan();
  // Let the walk reach the end, then the user types at the end.
  bool typed = false;
  ASSERT_TRUE(executor().runUntil(
      [&] {
        // The edit is made inside the condition, as it must fall in the middle of the scan. The
        // flag makes it happen once and keeps the run from ending before it.
        if (!typed && h.field().cursor() == 10) {
          h.field().setText("abcdefghijXY", 12);
          typed = true;
        }
        return typed && h.proxy().isIdle();
      },
      60));
  h.settle();
  EXPECT_FALSE(h.proxy().knownFullText().has_value());
  EXPECT_EQ(h.field().text(), "abcdefghijXY");
}

// MARK: The step machine

TEST_F(ScanningTextProxyTest, AppendingToAnIdleProxyTakesTheStepAtOnce) {
  DebugConsole::Override on(true);
  ProxyHarness h(windows(64), "ab");
  ::testing::internal::CaptureStderr();
  // The field is checked without settling, so the deletion must have happened inside this call.
  h.proxy().appendState(deleteBackwardStep(1));
  const std::string out = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(out, HasSubstr("Performing deleteBackward(characters: 1) Reason: appendState"));
  EXPECT_EQ(h.field().text(), "a");
  // The closing step is still queued: it waits for the host's callback or the timer, and until
  // then the proxy counts as busy.
  ASSERT_EQ(h.proxy().stateStack().size(), 1u);
  EXPECT_TRUE(std::holds_alternative<States::Finished>(h.proxy().stateStack().front()));
  ASSERT_TRUE(h.settle());
  EXPECT_THAT(h.delegate().calls, ElementsAre("active", "idle"));
}

TEST_F(ScanningTextProxyTest, FailTimerFiresAfterTheLastQueueChange) {
  HostConfig silent = windows(64);
  silent.callbackMode = platform::host::CallbackMode::none;
  ProxyHarness h(silent, "ab");
  h.proxy().appendState(deleteBackwardStep(1));
  // No callback will come, so only the timer can take the closing step. It was set by the append
  // at time 0 and runs out after 0.15 s: at 0.149 s the proxy is still busy, and 0.001 s later it
  // is idle.
  advance(0.149);
  EXPECT_FALSE(h.proxy().isIdle());
  advance(0.001);
  EXPECT_TRUE(h.proxy().isIdle());
}

TEST_F(ScanningTextProxyTest, TextChangeWhileBusyTakesTheNextStepAtOnce) {
  ProxyHarness h(windows(64), "abc");
  // The first deletion runs within the call and the second waits for the host to report the
  // change.
  h.proxy().appendStatesInOrder({deleteBackwardStep(1), deleteBackwardStep(1)});
  EXPECT_EQ(h.field().text(), "ab");
  runUntilIdle();  // the host's callback, no time passing
  EXPECT_EQ(h.field().text(), "a");
  // The clock still stands at 0, so the callback and not the timer took the second step.
  EXPECT_EQ(now(), 0.0);
}

TEST_F(ScanningTextProxyTest, PushGoesBeforeTheJobAndAppendAfterIt) {
  HostConfig silent = windows(64);
  silent.callbackMode = platform::host::CallbackMode::none;
  ProxyHarness h(silent, "abcdef");
  // Deleting 1 is taken at once and so is missing from the queue below; deleting 2 waits. The push
  // then goes in front of it, while the append goes behind it but still before the closing step.
  h.proxy().appendStatesInOrder({deleteBackwardStep(1), deleteBackwardStep(2)});
  h.proxy().pushState(deleteBackwardStep(3));
  h.proxy().appendState(deleteBackwardStep(4));
  std::vector<std::string> queued;
  for (const auto& s : h.proxy().stateStack()) queued.push_back(describe(s));
  EXPECT_THAT(queued, ElementsAre("deleteBackward(characters: 3)", "deleteBackward(characters: 2)",
                                  "deleteBackward(characters: 4)", "finished"));
}

// In lagging mode a step waits while the host's context looks unchanged, since it might act on an
// old view. It waits for one timer interval and no longer, or a host that shows nothing new would
// block the queue.
TEST_F(ScanningTextProxyTest, LaggingHostDefersAStepExactlyOnce) {
  HostConfig config = windows(64);
  config.quirks.lag = LagQuirk{std::nullopt, 10.0};  // the host shows nothing new for 10 s
  config.callbackMode = platform::host::CallbackMode::none;
  ProxyHarness h(config, "abcdef", 6);
  ASSERT_TRUE(h.proxy().laggingHostMode());  // a new proxy assumes the worst
  // The move runs at once and puts the cursor at 5. The first deletion is put off at the first
  // timer and taken at the second, where it removes "e"; the other one is still waiting when the
  // test ends.
  h.proxy().appendStatesInOrder(
      {moveCursorByStep(-1, true), deleteBackwardStep(1), deleteBackwardStep(1)});
  EXPECT_EQ(h.field().cursor(), 5u);
  advance(ScanningTextProxy::failTimerInterval);  // deferred: the context is unchanged
  EXPECT_EQ(h.field().text(), "abcdef");
  advance(ScanningTextProxy::failTimerInterval);  // taken, unchanged or not
  EXPECT_EQ(h.field().text(), "abcdf");
}

// After a move by the user the proxy looks for the visible window in the known text. One match
// gives the new position; with several it cannot tell them apart and forgets the text rather than
// pick one.
TEST_F(ScanningTextProxyTest, KnownPositionFollowsTheWindowOrIsForgotten) {
  {
    ProxyHarness h(windows(3), "abab xy", 7);
    h.proxy().startFullTextScan();
    ASSERT_TRUE(h.settle());
    h.field().setCursor(5);  // window "ab " + "xy" occurs once
    h.settle();
    ASSERT_TRUE(h.proxy().knownCursorPosition());
    EXPECT_EQ(h.proxy().knownCursorPosition()->rawValue, 5);
    h.field().setCursor(2);  // "ab" + "ab " would match too: window "ab"+"ab " is unique
    h.settle();
    EXPECT_EQ(h.proxy().knownCursorPosition()->rawValue, 2);
  }
  {
    ProxyHarness h(windows(2), "abcab", 5);
    h.proxy().startFullTextScan();
    ASSERT_TRUE(h.settle());
    h.delegate().calls.clear();
    h.field().setCursor(2);  // window "ab" + "ca": found once
    h.settle();
    EXPECT_EQ(h.proxy().knownCursorPosition()->rawValue, 2);
    h.field().setCursor(5);  // window "ab": found twice
    h.settle();
    EXPECT_FALSE(h.proxy().knownFullText());
    // Forgetting the text does not undo what was learned about the host: the proxy stays out of
    // lagging mode.
    EXPECT_FALSE(h.proxy().laggingHostMode());
    EXPECT_THAT(h.delegate().calls, ElementsAre("forget"));
  }
  {
    ProxyHarness h(windows(2), "");
    h.proxy().startFullTextScan();
    ASSERT_TRUE(h.settle());
    // In an empty field the window is empty as well, and it must match at 0 instead of counting as
    // unknown.
    h.proxy().textDidChange();
    EXPECT_EQ(h.proxy().knownCursorPosition()->rawValue, 0);
  }
}

TEST_F(ScanningTextProxyTest, ChainsOfZeroMovesRunWithoutGrowingTheStack) {
  ProxyHarness h(windows(64), "abc", 1);
  // A move by 0 changes nothing in the host, so no callback follows and the proxy goes straight on
  // to the next step. That has to be a loop: with a call nested for each of the 100,000 steps the
  // stack would run out.
  std::vector<ScanningTextProxyState> moves(100'000, moveCursorByStep(0, false));
  // Placed last to show that the chain ran to its end: from cursor 1 it removes "a".
  moves.push_back(deleteBackwardStep(1));
  h.proxy().appendStatesInOrder(std::move(moves));
  ASSERT_TRUE(h.settle());
  EXPECT_EQ(h.field().text(), "bc");
}

TEST_F(ScanningTextProxyTest, HostThatShowsEmptyContextsAtBothEdgesStillEndsTheWalks) {
  HostConfig config = windows(64);
  config.quirks.emptyBeforeAtStart = config.quirks.emptyAfterAtEnd = true;
  ProxyHarness h(config, "", 0);
  // Position 3 lies outside the empty field and nothing is known yet, so the step has to search
  // with scanning allowed. Contexts that are empty at both edges give it no absent value to stop
  // at, and it must still come to an end.
  h.proxy().appendState(moveCursorStep(3, TextReplacementAnchor::relativeToKnownText, true));
  ASSERT_TRUE(h.settle());
  h.proxy().startFullTextScan();
  ASSERT_TRUE(h.settle());
  EXPECT_EQ(*h.proxy().knownFullText(), "");
}

// MARK: Moves

TEST_F(ScanningTextProxyTest, CharacterMovesConvertToTheHostsUnits) {
  const std::string text = "a\U0001F600b\U0001F1E9\U0001F1EAc";  // a 😀 b 🇩🇪 c
  for (bool known : {false, true}) {
    SCOPED_TRACE(known);
    ProxyHarness h(windows(64), text, 5);
    if (known) {
      h.proxy().startFullTextScan();
      ASSERT_TRUE(h.settle());
    }
    // The scan before this moved the cursor too, and its units must not count in the sum below.
    h.field().resetCounters();
    // The characters take 1, 2, 1, 4 and 1 units. From the end, -2 crosses c and the flag, 5
    // units; two single moves then cross b with 1 and the emoji with 2; +3 goes over emoji, b and
    // flag with 7, and +1 over c with 1. The result must be the same whether the proxy counts in
    // the known text or in the host's window.
    const struct {
      int64_t by;
      std::size_t cursor;
      uint64_t units;
    } moves[] = {{-2, 3, 5}, {-1, 2, 1}, {-1, 1, 2}, {+3, 4, 7}, {+1, 5, 1}};
    for (const auto& m : moves) {
      h.proxy().moveCursor(m.by, false, true);
      h.settle();
      EXPECT_EQ(h.field().cursor(), m.cursor);
      if (known) {
        EXPECT_EQ(h.proxy().knownCursorPosition()->rawValue, int64_t(m.cursor));
      }
    }
    EXPECT_EQ(h.field().counters().unitsMoved, 5u + 1u + 2u + 7u + 1u);
  }
}

TEST_F(ScanningTextProxyTest, UnitMovesKeepTheKnownPositionOnCharacters) {
  const std::string text = "x\U0001F600y";
  ProxyHarness h(windows(64), text, 0);
  h.proxy().startFullTextScan();
  ASSERT_TRUE(h.settle());
  // Three units are x with 1 and the emoji with 2, so the known position becomes 2, counted in
  // characters.
  h.proxy().moveCursor(3, true, true);  // over x and the emoji
  h.settle();
  EXPECT_EQ(h.proxy().knownCursorPosition()->rawValue, 2);
  h.proxy().moveCursor(-1, true, true);  // into the emoji: no character position
  h.settle();
  // Between the two units of the emoji there is no character position to store, so the known text
  // is dropped rather than the position rounded.
  EXPECT_FALSE(h.proxy().knownFullText());
}

// MARK: Spaces

TEST_F(ScanningTextProxyTest, CleanSpacesRemovesDoubledSpacesAroundTheCursor) {
  // Tidying comes first and the space after second. With "ab  cd", cursor 3 and insertSpace, one
  // space is removed, which gives "ab cd" with the cursor at 2; the space that follows is then
  // stepped over instead of doubled, so the cursor ends at 3. After white space nothing is added.
  const struct {
    const char* name;
    std::string text;
    std::size_t cursor;
    bool insertSpace;
    std::string expected;
    std::size_t expectedCursor;
  } cases[] = {
      {"two before", "ab  ", 4, false, "ab ", 3},
      {"one on each side", "ab  cd", 3, false, "ab cd", 2},
      {"two after", "ab  cd", 2, false, "ab cd", 2},
      {"space added", "ab", 2, true, "ab ", 3},
      {"space stepped over", "ab cd", 2, true, "ab cd", 3},
      {"one on each side, then stepped over", "ab  cd", 3, true, "ab cd", 3},
      {"nothing after white space", "ab ", 3, true, "ab ", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProxyHarness h(windows(64), c.text, c.cursor);
    h.proxy().appendState(cleanSpacesStep(c.insertSpace));
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(h.field().text(), c.expected);
    EXPECT_EQ(h.field().cursor(), c.expectedCursor);
  }
}

TEST_F(ScanningTextProxyTest, SpaceRemovalsQueueTheirMovesWithTheDeletion) {
  // Runs with and without lag, because removing a space in front of a mark takes several steps
  // that must stay together on a slow host as well.
  for (bool lag : {false, true}) {
    SCOPED_TRACE(lag);
    HostConfig config = lag ? lagging() : windows(64);
    {
      ProxyHarness h(config, "word .", 6);
      // A busy queue: the removal must wait for the job in front of it.
      h.proxy().appendState(moveCursorByStep(0, true));
      h.proxy().appendStatesInOrder({cleanSpacesStep(false)});
      // The cursor is after the mark, at 6. It has to go back to 5, delete the space and step over
      // the mark again, which leaves it at 5 behind "word.".
      h.proxy().removeSpaceBeforePunctuation();
      ASSERT_TRUE(h.settle());
      EXPECT_EQ(h.field().text(), "word.");
      EXPECT_EQ(h.field().cursor(), 5u);
    }
    {
      ProxyHarness h(config, "word ", 5);
      h.proxy().removeTrailingSpace();
      ASSERT_TRUE(h.settle());
      EXPECT_EQ(h.field().text(), "word");
    }
  }
  // With the cursor at the end, these are left alone: two spaces before the mark, a space with no
  // word in front of it, and a mark that is not directly before the cursor.
  const struct { std::string text; } untouched[] = {{"word  ."}, {" ."}, {"word ,x"}};
  for (const auto& c : untouched) {
    ProxyHarness h(windows(64), c.text);
    h.proxy().removeSpaceBeforePunctuation();
    h.settle();
    EXPECT_EQ(h.field().text(), c.text);
  }
  // In both the character before cursor 4 is "d". The space in "word x" comes after the cursor and
  // so is not a trailing one.
  for (std::string text : {"word", "word x"}) {
    ProxyHarness h(windows(64), text, 4);
    h.proxy().removeTrailingSpace();
    h.settle();
    EXPECT_EQ(h.field().text(), text);
  }
}

// A host whose cursor never moves and whose window never changes.
class FrozenHost final : public platform::host::TextDocumentProxy {
 public:
  // The same "abc" is shown after every move, and the absent text after the cursor makes it look
  // like the end of the field.
  std::optional<std::string> documentContextBeforeInput() const override { return "abc"; }
  std::optional<std::string> documentContextAfterInput() const override { return std::nullopt; }
  std::optional<std::string> selectedText() const override { return std::nullopt; }
  bool hasText() const override { return true; }
  std::optional<platform::host::InputMode> documentInputMode() const override {
    return std::nullopt;
  }
  std::optional<platform::host::KeyboardType> keyboardType() const override { return {}; }
  std::optional<platform::host::ReturnKeyType> returnKeyType() const override { return {}; }
  std::optional<platform::host::AutocorrectionType> autocorrectionType() const override {
    return {};
  }
  std::optional<platform::host::SpellCheckingType> spellCheckingType() const override { return {}; }
  std::optional<platform::host::AutocapitalizationType> autocapitalizationType() const override {
    return {};
  }
  std::optional<bool> enablesReturnKeyAutomatically() const override { return {}; }
  std::optional<bool> isSecureTextEntry() const override { return {}; }
  // Writes are counted but not carried out, so the test can show that a failing scan edits
  // nothing.
  void insertText(std::string_view) override { ++writes; }
  void deleteBackward() override { ++writes; }
  void adjustTextPosition(int64_t) override { ++moves; }
  int writes = 0;
  int moves = 0;
};

TEST_F(ScanningTextProxyTest, ScanOfAHostThatNeverMovesFailsAndEmptiesTheQueue) {
  // Declared before the proxy that is built on it, so it is destroyed after the test's own hold on
  // the proxy is gone.
  FrozenHost host;
  auto proxy = std::make_shared<ScanningTextProxy>(host);
  auto delegate = std::make_shared<testing::RecordingProxyDelegate>();
  proxy->setDelegate(delegate);
  proxy->startFullTextScan();
  // The walk must give up by itself within 60 s of virtual time; without a limit on moves that
  // change nothing it would go on.
  ASSERT_TRUE(executor().runUntil([&] { return proxy->isIdle(); }, 60));
  // One failure is reported and then idle, with no "scanned" or "known" call between.
  EXPECT_THAT(delegate->calls, ElementsAre("active", "fail foundUnexpectedCharacter", "idle"));
  EXPECT_FALSE(proxy->knownFullText());
  EXPECT_EQ(host.writes, 0);
  // Nothing is left armed: no step runs later.
  const int moves = host.moves;
  // Ten more seconds is far beyond the timer's interval, so a timer still set would show as
  // further moves.
  advance(10);
  EXPECT_EQ(host.moves, moves);
}

// The old word is taken out before the new one goes in, and the known text is reported after both
// writes. That is why "one  three" with two spaces is heard in between. The apply call comes once
// the known text is complete again, and idle ends the job.
TEST_F(ScanningTextProxyTest, DelegateHearsAReplacementOnKnownTextInOrder) {
  ProxyHarness h(windows(64), "one too three", 13);
  h.proxy().startFullTextScan();
  ASSERT_TRUE(h.settle());
  // Drops the calls of the scan, so the list below begins with the replacement.
  h.delegate().calls.clear();
  h.proxy().appendState(applyReplacementStep(TextReplacement(
      Range<CharacterPosition>(4, 7), TextReplacementAnchor::relativeToKnownText, "too", "two",
      TextReplacementType::serverCorrection(), std::nullopt, SharedText("one too three"))));
  ASSERT_TRUE(h.settle());
  EXPECT_EQ(h.field().text(), "one two three");
  EXPECT_THAT(h.delegate().calls, ElementsAre("active", "known one  three", "known one two three",
                                              "apply two", "idle"));
}

}  // namespace
}  // namespace stilora
