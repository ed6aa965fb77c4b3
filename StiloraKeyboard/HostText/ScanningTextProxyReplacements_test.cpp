/*
 * Puts replacement steps through the scanning proxy against a simulated host field and checks the
 * text left in the field, the cursor and what the delegate heard. A test builds a harness from a
 * window size, a text and a cursor, queues its step with appendState and then settles, since a
 * step may need host callbacks or timers before its result can be read. Tests that need known text
 * run a full scan first or let the replacement start one. The last test adds a
 * TextReplacementManager, whose remaining correction must still fit after the text before it has
 * grown.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StiloraKeyboard/HostText/DebugConsole.h"
#include "StiloraKeyboard/HostText/ScanningTextProxy.h"
#include "StiloraKeyboard/HostText/testing/ProxyHarness.h"
#include "StiloraKeyboard/TextEngine/TextReplacementManager.h"
#include "platform/dispatch/testing/VirtualTimeTest.h"

namespace stilora {
namespace {

using platform::host::HostConfig;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::ProxyHarness;

// Limits the text the host shows to `size` characters on each side of the cursor. With 64 the
// short texts here are visible whole; with 5 a word further off is reached only by moving.
HostConfig windows(std::optional<std::size_t> size) {
  HostConfig config;
  config.beforeWindow = config.afterWindow = size;
  return config;
}

// The range counts characters from the place the anchor names, so -3 to 0 with relativeToCursor is
// the three characters before the cursor. A record without a context carries nullopt, not an empty
// SharedText, because an empty context is a real one: it belongs to an empty field.
TextReplacement record(int64_t lo, int64_t hi, TextReplacementAnchor anchor, std::string previous,
                       std::string next, std::optional<TextReplacementType> type,
                       std::optional<std::string> context = std::nullopt) {
  std::optional<SharedText> shared;
  if (context) shared = SharedText(*context);
  return TextReplacement(Range<CharacterPosition>(lo, hi), anchor, std::move(previous),
                         std::move(next), std::move(type), std::nullopt, shared);
}

TextReplacement correction(
    int64_t lo, int64_t hi, std::string previous, std::string next, std::string context,
    TextReplacementAnchor anchor = TextReplacementAnchor::relativeToLocalContext) {
  return record(lo, hi, anchor, std::move(previous), std::move(next),
                TextReplacementType::serverCorrection(), std::move(context));
}

// Runs on virtual time, so that the proxy's timers pass without real waiting.
class ReplacementTest : public platform::dispatch::testing::VirtualTimeTest {};

// Wherever the cursor starts, a correction that lands leaves it after the new word: 2 plus the 4
// characters of "have" is 6. The last case has one other word in its context, and then text and
// cursor stay as they were and one contextMismatch is reported.
TEST_F(ReplacementTest, CorrectionsLandOnTheirWordOrChangeNothing) {
  const std::string text = "I has a cat";
  const struct {
    const char* name;
    std::size_t cursor;
    TextReplacement r;
    std::string expected;
    std::size_t expectedCursor;
    // Compared as a whole, so an empty list also asserts that the correction reported no failure
    // on its way.
    std::vector<ScanningTextProxyError> errors;
  } cases[] = {
      {"cursor at the range's end",
       5,
       correction(2, 5, "has", "have", text),
       "I have a cat",
       6,
       {}},
      {"range ends 3 after the cursor",
       2,
       correction(2, 5, "has", "have", text),
       "I have a cat",
       6,
       {}},
      {"range before the cursor", 11, correction(2, 5, "has", "have", text), "I have a cat", 6, {}},
      {"context says elsewhere",
       5,
       correction(2, 5, "has", "have", "I has a dog"),
       text,
       5,
       {ScanningTextProxyError::contextMismatch}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProxyHarness h(windows(64), text, c.cursor);
    h.proxy().appendState(applyReplacementStep(c.r));
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(h.field().text(), c.expected);
    EXPECT_EQ(h.field().cursor(), c.expectedCursor);
    EXPECT_EQ(h.delegate().errors(), c.errors);
  }
}

// "has" stands at 4 to 7 in this field, but the cursor at 5 makes the proxy expect it at 2 to 5.
// Offsets are tried outward from 0, the positive one first, until 2 fits. The cursor then moves to
// 7 and the step runs again, where offset 0 fits.
TEST_F(ReplacementTest, ContextMatchTriesOffsetsNearestFirst) {
  // The offsets tried can be seen only in the debug output, so the console is switched on and
  // stderr captured.
  DebugConsole::Override on(true);
  // The window puts the cursor at the range's end, but the text the
  // suggestion was made for stands 2 characters further right.
  ProxyHarness h(windows(64), "xxI has a cat", 5);
  ::testing::internal::CaptureStderr();
  h.proxy().appendState(applyReplacementStep(correction(2, 5, "has", "have", "I has a cat")));
  ASSERT_TRUE(h.settle());
  const std::string out = ::testing::internal::GetCapturedStderr();
  std::vector<std::string> offsets;
  // 11 is the length of the searched text, so the substring begins at the number and ends before
  // the closing parenthesis. The search goes on one byte after the last hit, which keeps it from
  // finding the same one again.
  for (std::size_t at = out.find("> (offset: "); at != std::string::npos;
       at = out.find("> (offset: ", at + 1)) {
    offsets.push_back(out.substr(at + 11, out.find(')', at) - at - 11));
  }
  // 0, 1, -1 and 2 on the first attempt; 0 on the retry after the move.
  EXPECT_THAT(offsets, ElementsAre("0", "1", "-1", "2", "0"));
  EXPECT_THAT(out, HasSubstr("[CONTEXT MATCH]\u2757Found Offset: 2"));
  EXPECT_EQ(h.field().text(), "xxI have a cat");
}

// The replacement is built for the old text and applied to the new one. "She go home" fits the
// rewritten field at no offset, so the step ends in a single contextMismatch without an apply
// call.
TEST_F(ReplacementTest, UserEditBetweenSuggestionAndTapChangesNothing) {
  const std::string seen = "She go home";
  ProxyHarness h(windows(64), seen, 6);
  const TextReplacement r = correction(4, 6, "go", "goes", seen);
  h.field().setText("She went home", 8);  // the user rewrote the word meanwhile
  // Lets the proxy take in the user's edit; the calls are cleared after it, so that the list
  // checked below holds just the replacement's.
  h.settle();
  h.delegate().calls.clear();
  h.proxy().appendState(applyReplacementStep(r));
  ASSERT_TRUE(h.settle());
  EXPECT_EQ(h.field().text(), "She went home");
  EXPECT_THAT(h.delegate().calls, ElementsAre("active", "fail contextMismatch", "idle"));
}

// From cursor 18 the host shows the 5 characters " four", so "two" at 4 to 7 is out of sight.
// Nothing is known yet either, and a range in the known text cannot be placed until a scan has
// read it.
TEST_F(ReplacementTest, KnownTextAnchorScansFirstAndKeepsTheKnownTextTrue) {
  const std::string text = "one two three four";
  ProxyHarness h(windows(5), text, 18);
  const TextReplacement r =
      correction(4, 7, "two", "2", text, TextReplacementAnchor::relativeToKnownText);
  h.proxy().appendState(applyReplacementStep(r));
  ASSERT_TRUE(h.settle());
  EXPECT_EQ(h.field().text(), "one 2 three four");
  // The cursor stays behind the new word, 4 plus the 1 character of "2"; it does not go back to
  // the end of the text.
  EXPECT_EQ(h.field().cursor(), 5u);
  ASSERT_TRUE(h.proxy().knownFullText());
  // The scan from the cursor back to the start knows the text before it.
  EXPECT_EQ(*h.proxy().knownFullText(), "one 2 three four");
  EXPECT_EQ(h.proxy().knownCursorPosition()->rawValue, 5);
}

// One field goes through four kinds of write in turn, each starting from the text the one before
// left. Known text and known position must both follow every write, or a later range in the known
// text would fall on the wrong characters.
TEST_F(ReplacementTest, EveryWritePathKeepsTheKnownTextEqualToTheHost) {
  ProxyHarness h(windows(64), "alpha beta gamma", 16);
  h.proxy().startFullTextScan();
  ASSERT_TRUE(h.settle());
  // The text is tested for presence first, so a forgotten text gives false instead of a read of an
  // empty optional.
  const auto knownIsTrue = [&] {
    return h.proxy().knownFullText() && *h.proxy().knownFullText() == h.field().text() &&
           h.proxy().knownCursorPosition()->rawValue == int64_t(h.field().cursor());
  };
  h.proxy().appendState(
      applyReplacementStep(record(0, 0, TextReplacementAnchor::relativeToCursor, "", "!",
                                  TextReplacementType::userInteraction())));
  ASSERT_TRUE(h.settle());
  EXPECT_TRUE(knownIsTrue()) << "typed";
  // Completes "a!" directly and adds a space after it.
  h.proxy().appendState(
      applyReplacementStep(record(-2, 0, TextReplacementAnchor::relativeToCursor, "a!", "a! delta",
                                  TextReplacementType::localPrediction())));
  ASSERT_TRUE(h.settle());
  EXPECT_EQ(h.field().text(), "alpha beta gamma! delta ");
  EXPECT_TRUE(knownIsTrue()) << "direct insertion and clean-up";
  // The user selects "beta"; settling lets the proxy hear of it before the replacement is queued.
  h.field().setSelection({6, 10});
  h.settle();
  // The range is 0 to 0 although the word stands at 6 to 10: with replaceSelection the selection
  // itself says what goes.
  h.proxy().appendState(
      applyReplacementStep(record(0, 0, TextReplacementAnchor::replaceSelection, "beta", "BETA",
                                  TextReplacementType::synonym())));
  ASSERT_TRUE(h.settle());
  EXPECT_EQ(h.field().text(), "alpha BETA gamma! delta ");
  EXPECT_TRUE(knownIsTrue()) << "selection";
  // The context has to be the field as the three writes before left it; the text of the first scan
  // would no longer match.
  h.proxy().appendState(
      applyReplacementStep(correction(0, 5, "alpha", "omega", "alpha BETA gamma! delta ",
                                      TextReplacementAnchor::relativeToKnownText)));
  ASSERT_TRUE(h.settle());
  EXPECT_EQ(h.field().text(), "omega BETA gamma! delta ");
  EXPECT_TRUE(knownIsTrue()) << "known-text correction";
}

// Spaces depend on the kind. Predictions and placeholders end with a space, while the typed
// character and the corrections add none. A placeholder also gets a space in front when it follows
// a word: "say" gives "say more ", but "say " and the empty field need none there.
TEST_F(ReplacementTest, CursorAnchoredKindsAndTheirEdges) {
  const struct {
    const char* name;
    std::string text;
    std::size_t cursor;
    TextReplacement r;
    std::string expected;
    // The apply call carries the new text without the added spaces. In the last case nothing is
    // selected, so the step ends with no write, no apply and no failure.
    std::vector<std::string> calls;
  } cases[] = {
      {"typed character",
       "ab",
       2,
       record(0, 0, TextReplacementAnchor::relativeToCursor, "", ".",
              TextReplacementType::userInteraction()),
       "ab.",
       {"active", "apply .", "idle"}},
      {"prediction completes the typed part",
       "say hel",
       7,
       record(-3, 0, TextReplacementAnchor::relativeToCursor, "hel", "hello",
              TextReplacementType::localPrediction()),
       "say hello ",
       {"active", "apply hello", "idle"}},
      {"placeholder",
       "say",
       3,
       record(0, 0, TextReplacementAnchor::relativeToCursor, "", "more",
              TextReplacementType::predictionPlaceholder()),
       "say more ",
       {"active", "apply more", "idle"}},
      {"placeholder after a space",
       "say ",
       4,
       record(0, 0, TextReplacementAnchor::relativeToCursor, "", "more",
              TextReplacementType::predictionPlaceholder()),
       "say more ",
       {"active", "apply more", "idle"}},
      {"placeholder in an empty field",
       "",
       0,
       record(0, 0, TextReplacementAnchor::relativeToCursor, "", "More",
              TextReplacementType::predictionPlaceholder()),
       "More ",
       {"active", "apply More", "idle"}},
      {"correction before the cursor",
       "teh ",
       3,
       record(-3, 0, TextReplacementAnchor::relativeToCursor, "teh", "the",
              TextReplacementType::localCorrection()),
       "the ",
       {"active", "apply the", "idle"}},
      {"empty field", "", 0, correction(0, 0, "", "Hi", ""), "Hi", {"active", "apply Hi", "idle"}},
      {"selection without one",
       "abc",
       1,
       record(0, 0, TextReplacementAnchor::replaceSelection, "", "x",
              TextReplacementType::synonym()),
       "abc",
       {"active", "idle"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProxyHarness h(windows(64), c.text, c.cursor);
    h.proxy().appendState(applyReplacementStep(c.r));
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(h.field().text(), c.expected);
    EXPECT_EQ(h.delegate().calls, c.calls);
  }
}

// The selection covers 5 to 8, "one". Its replacement is written but gives no "apply" call, unlike
// the kinds anchored at the cursor, so a delegate cannot count on hearing of each write that way.
TEST_F(ReplacementTest, SelectionIsReplacedWithoutTellingTheDelegate) {
  ProxyHarness h(windows(64), "pick one word", 0);
  h.field().setSelection({5, 8});
  h.settle();
  h.proxy().appendState(
      applyReplacementStep(record(0, 0, TextReplacementAnchor::replaceSelection, "one", "this",
                                  TextReplacementType::synonym())));
  ASSERT_TRUE(h.settle());
  EXPECT_EQ(h.field().text(), "pick this word");
  EXPECT_THAT(h.delegate().calls, ElementsAre("active", "idle"));
}

TEST_F(ReplacementTest, FourthAttemptIsRefused) {
  ProxyHarness h(windows(64), "abc", 3);
  TextReplacement r = correction(0, 1, "a", "b", "abc");
  // Built by hand because applyReplacementStep starts the count at 0. A count of 3 means three
  // attempts are behind it, so this one is refused although "a" at 0 to 1 would match. The limit
  // ends a step that keeps moving and retrying.
  h.proxy().appendState(ScanningTextProxyStates::ApplyReplacement{r, true, 3});
  ASSERT_TRUE(h.settle());
  EXPECT_EQ(h.field().text(), "abc");
  EXPECT_THAT(h.delegate().calls, ElementsAre("active", "fail tooManyAttempts", "idle"));
}

// A manager that keeps one correction further on while a prediction is
// applied at the cursor.
class SilentManagerDelegate final : public TextReplacementManagerDelegate {
 public:
  // The callbacks do nothing: the test reads the manager's corrections itself.
  void textReplacementManagerDidUpdateEmojiPredictions(TextReplacementManager&) override {}
  void textReplacementManagerDidUpdatePredictions(TextReplacementManager&,
                                                  std::optional<double>) override {}
  void textReplacementManagerDidUpdateCorrections(TextReplacementManager&, bool) override {}
  void textReplacementManagerDidUpdatePredictionsCorrection(TextReplacementManager&) override {}
  void textReplacementManagerDidUpdateSuggestedCorrection(TextReplacementManager&) override {}
};

// "teh" stands at 14 to 17 until "Th" becomes "The". The text before it is then one character
// longer and the word is at 15 to 18; the old range would cover " te". The manager has to shift
// the correction it keeps, or the second step could not land.
TEST_F(ReplacementTest, ManagerReplacesAKnownTextCorrectionAfterAPredictionAtTheCursor) {
  const std::string text = "Th cat sat on teh mat";
  ProxyHarness h(windows(64), text, 2);
  h.proxy().startFullTextScan();
  ASSERT_TRUE(h.settle());
  auto manager = std::make_shared<TextReplacementManager>(TextReplacementManager::Words{},
                                                          TextReplacementManager::Words{},
                                                          TextReplacementManager::Words{});
  auto managerDelegate = std::make_shared<SilentManagerDelegate>();
  manager->setDelegate(managerDelegate);
  manager->setScanningTextProxy(h.proxyPointer());
  const TextReplacement later =
      correction(14, 17, "teh", "the", text, TextReplacementAnchor::relativeToKnownText);
  manager->updateCorrections(std::vector<TextReplacement>{later}, false);
  const TextReplacement prediction = record(-2, 0, TextReplacementAnchor::relativeToCursor, "Th",
                                            "The", TextReplacementType::localPrediction());
  h.proxy().appendState(applyReplacementStep(prediction));
  ASSERT_TRUE(h.settle());
  // Comes after the proxy has settled, so the manager hears of a prediction that the field already
  // holds.
  manager->apply(prediction);
  // An assertion rather than an expectation, since front() on an empty list is undefined.
  ASSERT_EQ(manager->corrections().size(), 1u);
  const TextReplacement moved = manager->corrections().front();
  h.proxy().appendState(applyReplacementStep(moved));
  ASSERT_TRUE(h.settle());
  EXPECT_EQ(h.field().text(), "The cat sat on the mat");
}

}  // namespace
}  // namespace stilora
