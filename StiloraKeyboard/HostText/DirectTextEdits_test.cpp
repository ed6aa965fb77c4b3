/*
 * Checks what typed text, a deleted character or a deleted word does to a host field, and in which
 * order the edit calls back into the controller. The cases build a ProxyHarness over a starting
 * text, run edits through DirectTextEdits, let the harness settle and then compare the field's
 * text, the recorded calls or the host's counters. Settling comes first because an edit reaches
 * the field as a step of the scanning proxy. The recording context belongs to the fixture, so its
 * flags, pending correction and log carry over between the cases of one test unless the test
 * resets them.
 */
#include "StiloraKeyboard/HostText/DirectTextEdits.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "SharedAppKit/Environment/testing/ScopedTestEnvironment.h"
#include "StiloraKeyboard/HostText/ScanningTextProxy.h"
#include "StiloraKeyboard/HostText/testing/ProxyHarness.h"
#include "platform/dispatch/testing/VirtualTimeTest.h"
#include "platform/files/testing/TemporaryHome.h"

namespace stilora {
namespace {

using ::testing::ElementsAre;
using testing::ProxyHarness;

// Queries return the public fields that a test sets, and notifications append a short text to
// `calls`, so that one ElementsAre checks both which calls came and their order. spacePrediction
// does both; the boolean getters and the space flag's setter leave no entry.
class RecordingEditContext final : public DirectEditContext {
 public:
  bool spaceInsertedByPrediction() const override { return spaceFromPrediction; }
  void setSpaceInsertedByPrediction(bool value) override { spaceFromPrediction = value; }
  bool autocompletionDisabledFromBackspace() const override { return disabledFromBackspace; }
  bool keyboardDebugMode() const override { return debugMode; }
  bool isSpecialMailHost() const override { return specialMailHost; }
  // The date itself is dropped, so the log does not depend on the clock.
  void setLastKeyTypeDate(platform::dispatch::Clock::WallTime) override { calls.push_back("date"); }
  std::optional<TextReplacement> spacePrediction() override {
    calls.push_back("spacePrediction");
    return pending;
  }
  // Only presence is logged: an empty list still reads as "corrections", and the pending-check
  // flag is ignored.
  void updateCorrections(std::optional<Records> list, bool) override {
    calls.push_back(list ? "corrections" : "corrections cleared");
  }
  void updatePredictions(std::optional<Records> list) override {
    calls.push_back(list ? "predictions" : "predictions cleared");
  }
  void setLastAppliedTextReplacement(std::optional<TextReplacement> replacement) override {
    calls.push_back(replacement ? "last applied " + replacement->newString : "last applied none");
  }
  void clearHighlightPredictionIndex() override { calls.push_back("highlight cleared"); }
  void updateLastSpaceTap() override { calls.push_back("space tap"); }
  void trackSpacePredictionApplied() override { calls.push_back("space_prediction_apply"); }
  // Absent, true and false each get their own entry, because false (a deleted character that was
  // not upper case) must not look like an absent value.
  void refreshAfterEdit(std::optional<bool> deletedUppercase) override {
    calls.push_back(deletedUppercase ? (*deletedUppercase ? "refresh upper" : "refresh lower")
                                     : "refresh");
  }
  void rearmServerCheck() override { calls.push_back("server check"); }

  bool spaceFromPrediction = false;
  bool disabledFromBackspace = false;
  bool debugMode = false;
  bool specialMailHost = false;
  std::optional<TextReplacement> pending;
  std::vector<std::string> calls;
};

class DirectTextEditsTest : public platform::dispatch::testing::VirtualTimeTest {
 protected:
  void SetUp() override {
    home.emplace();
    environment.emplace();
  }
  // Reverse order of SetUp, so that the environment never outlives the home set up before it.
  void TearDown() override {
    environment.reset();
    home.reset();
  }
  // Writes into the current environment, so it can be called only after SetUp. The two switches
  // live in different stores, one local and one shared.
  static void spacing(bool afterPunctuation, bool autoRemove) {
    auto& settings = sharedappkit::Environment::current()->settings();
    settings.local().setStiloraSpaceAfterPunctuation(afterPunctuation);
    settings.shared().setStiloraAutoRemoveSpaces(autoRemove);
  }

  std::optional<platform::files::testing::TemporaryHome> home;
  std::optional<sharedappkit::testing::ScopedTestEnvironment> environment;
  RecordingEditContext context;
};

// The range covers the word just before the cursor: "teh" gives -3 to 0. The length is taken
// before `word` is moved from, and it counts bytes, which equal characters only for ASCII words.
TextReplacement correctionOf(std::string word, std::string fixed) {
  const auto n = static_cast<int64_t>(word.size());
  return TextReplacement(Range<CharacterPosition>(-n, 0), TextReplacementAnchor::relativeToCursor,
                         std::move(word), std::move(fixed), TextReplacementType::localCorrection(),
                         0.9f);
}

TEST_F(DirectTextEditsTest, SpaceAfterAPredictionsSpaceIsSwallowedOnce) {
  ProxyHarness h({}, "hello ");
  DirectTextEdits edits(h.proxy(), context);
  context.spaceFromPrediction = true;
  edits.insertTypedText(" ", true);
  ASSERT_TRUE(h.settle());
  EXPECT_EQ(h.field().text(), "hello ");
  EXPECT_FALSE(context.spaceFromPrediction);
  // Neither "spacePrediction" nor "refresh" appears: the swallowed space is noted as a tap and
  // ends there.
  EXPECT_THAT(context.calls, ElementsAre("date", "space tap"));
  // The first space cleared the flag, so this one is inserted as usual.
  edits.insertTypedText(" ", true);
  ASSERT_TRUE(h.settle());
  EXPECT_EQ(h.field().text(), "hello  ");
}

// A digit holds back the space only for the full stop: "3" becomes "3.", while "12" with a comma
// or a colon still gets one.
TEST_F(DirectTextEditsTest, FullStopGetsASpaceExceptAfterADigit) {
  spacing(true, false);
  const struct {
    std::string text;
    std::string typed;
    std::string expected;
  } cases[] = {
      {"3", ".", "3."},    {"word", ".", "word. "}, {"word", ",", "word, "},
      {"12", ",", "12, "}, {"12", ":", "12: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + c.typed);
    ProxyHarness h({}, c.text);
    DirectTextEdits edits(h.proxy(), context);
    edits.insertTypedText(c.typed, true);
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(h.field().text(), c.expected);
  }
}

TEST_F(DirectTextEditsTest, SpacePredictionIsAppliedBeforeTheSpace) {
  for (bool specialHost : {false, true}) {
    SCOPED_TRACE(specialHost);
    ProxyHarness h({}, "I teh");
    DirectTextEdits edits(h.proxy(), context);
    context.calls.clear();
    context.specialMailHost = specialHost;
    // Set in both passes, so that the host flag alone decides the outcome. The prediction is asked
    // for either way, but on the special host it is not applied.
    context.pending = correctionOf("teh", "the");
    edits.insertTypedText(" ", true);
    ASSERT_TRUE(h.settle());
    if (specialHost) {
      EXPECT_EQ(h.field().text(), "I teh ");
      EXPECT_THAT(context.calls,
                  ElementsAre("date", "last applied none", "spacePrediction", "refresh"));
    } else {
      EXPECT_EQ(h.field().text(), "I the ");
      EXPECT_THAT(context.calls,
                  ElementsAre("date", "last applied none", "spacePrediction", "highlight cleared",
                              "last applied the", "space_prediction_apply", "refresh"));
    }
  }
}

// Deleting a word takes the space and punctuation behind it along: "say hello, " costs one space,
// one comma and five letters, 7 deletions. Among spaces alone a single one goes, and an empty
// field still receives one host call.
TEST_F(DirectTextEditsTest, DeletionsStepByStep) {
  const struct {
    std::string text;
    std::string expected;
    uint64_t deletions;
  } cases[] = {
      {"say hello, ", "say ", 7},
      {"   ", "  ", 1},
      {"", "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ProxyHarness h({}, c.text);
    DirectTextEdits edits(h.proxy(), context);
    edits.deleteWordBackward();
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(h.field().text(), c.expected);
    EXPECT_EQ(h.field().counters().deleteBackward, c.deletions);
  }
  ProxyHarness h({}, "aB");
  DirectTextEdits edits(h.proxy(), context);
  // The loop above has already filled the shared log.
  context.calls.clear();
  edits.deleteCharacterBackward();
  ASSERT_TRUE(h.settle());
  EXPECT_EQ(h.field().text(), "a");
  EXPECT_THAT(context.calls, ElementsAre("date", "last applied none", "refresh upper"));
}

// "word " loses its space when the comma comes, and "word ." loses the one before the full stop
// when the next space is typed. In "word x" no space touches the comma, so nothing is removed.
TEST_F(DirectTextEditsTest, AutomaticSpaceRemovalAroundPunctuation) {
  spacing(false, true);
  const struct {
    std::string text;
    std::string typed;
    std::string expected;
  } cases[] = {
      {"word ", ",", "word,"},
      {"word .", " ", "word. "},
      {"word x", ",", "word x,"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + "+" + c.typed);
    ProxyHarness h({}, c.text);
    DirectTextEdits edits(h.proxy(), context);
    edits.insertTypedText(c.typed, false);
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(h.field().text(), c.expected);
  }
}

TEST_F(DirectTextEditsTest, TypedLetterOnAnIdleProxyCostsOneInsertAndOneReadPerSide) {
  ProxyHarness h({}, "abc");
  DirectTextEdits edits(h.proxy(), context);
  edits.insertTypedText("d", true);
  ASSERT_TRUE(h.settle());
  EXPECT_EQ(h.field().text(), "abcd");
  EXPECT_EQ(h.field().counters().insertText, 1u);
  // An upper bound: no read at all would pass too, a second read of the same side would not.
  EXPECT_LE(h.field().counters().documentContextBeforeInput, 1u);
  EXPECT_LE(h.field().counters().documentContextAfterInput, 1u);
}

}  // namespace
}  // namespace stilora
