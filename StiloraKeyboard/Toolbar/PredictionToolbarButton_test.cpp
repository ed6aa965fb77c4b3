/*
 * Checks the prediction button as built from its nib inside a window, and separately the shortest
 * decimal text of floating-point numbers. The button tests feed in replacements, scroll offsets,
 * forced highlights or simulated drags, then read the outcome from the outlets and from the
 * delegate calls that a recorder keeps in order. The fixture gives each test a fresh button, while
 * the cases within a test reuse it and so also show that earlier content is replaced. The number
 * test reads a table from disk and needs STILORA_SOURCE_DIR in the environment.
 */
#include "StiloraKeyboard/Toolbar/PredictionToolbarButton.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "StiloraKeyboard/Assets/Assets.h"
#include "StiloraKeyboard/Toolbar/NumberText.h"
#include "platform/ui/EventSimulator.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTest.h"

namespace stilora {
namespace {

using platform::ui::EventSimulator;
using platform::ui::Nib;
using platform::ui::Rect;
using platform::ui::Window;
using State = PredictionToolbarButton::GradientState;

// The defaults matter to the expectations: the undo test leaves the score at 0.5 and looks for
// exactly "0.5" in the debug label.
TextReplacement replacement(
    std::string previous, std::string next,
    std::optional<TextReplacementType> type = TextReplacementType::localPrediction(),
    std::optional<float> score = 0.5f) {
  return TextReplacement(Range<CharacterPosition>(0, static_cast<int64_t>(previous.size())),
                         TextReplacementAnchor::relativeToLocalContext, std::move(previous),
                         std::move(next), std::move(type), score);
}

// Flattens both callbacks into one list, so a test can check their order as well as their number.
struct Recorder : PredictionToolbarButtonDelegate {
  std::vector<std::string> calls;
  void predictionToolbarButtonTapped(PredictionToolbarButton&) override { calls.push_back("tap"); }
  void predictionToolbarButtonHighlightChanged(PredictionToolbarButton* button) override {
    calls.push_back(button ? "highlight" : "unhighlight");
  }
};

class PredictionButtonTest : public platform::ui::testing::UiTest {
 protected:
  PredictionButtonTest() {
    // The nibs have to be registered before one can be instantiated by name.
    registerToolbarButtonNibs();
    button = std::dynamic_pointer_cast<PredictionToolbarButton>(
        Nib::instantiate("PredictionToolbarButton").front());
    // In window coordinates the button covers x 20 to 120 and y 10 to 54; the drag test picks its
    // points by these bounds.
    button->setFrame(Rect(20, 10, 100, 44));
    window->addSubview(button);
    // The button's delegate is a weak pointer, so the fixture's own recorder member is what keeps
    // the callbacks arriving.
    button->delegate = recorder;
  }
  std::string title() const { return button->titleLabel.lock()->text().value_or("<none>"); }

  std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 320, 200));
  std::shared_ptr<PredictionToolbarButton> button;
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(PredictionButtonTest, UndoShowsTheOldTextFromItsFirstChange) {
  struct Case {
    std::string previous, next, title;
  };
  const std::vector<Case> cases = {
      {"I has", "I have", "\"has\""},   {"teh cat", "the cat", "\"teh cat\""},
      {"good", "good morning", "\"\""}, {"same words", "same words", "\"same words\""},
      {"a  b ", "a  c", "\"b\""},  // trimmed of the trailing blank
  };
  for (const Case& c : cases) {
    button->setUndo(replacement(c.previous, c.next));
    EXPECT_EQ(title(), c.title) << c.previous << " -> " << c.next;
    EXPECT_FALSE(button->undoIcon.lock()->isHidden());
    // Showing the undo gives its icon 11 points of width and 5 of trailing space; the next test
    // expects setPrediction to take both back to 0.
    EXPECT_EQ(button->undoWidthConstraint.lock()->constant(), 11);
    EXPECT_EQ(button->undoTrailingConstraint.lock()->constant(), 5);
    EXPECT_EQ(button->debugLabel.lock()->text(), "0.5");
  }
  button->setUndo(std::nullopt);
  EXPECT_EQ(title(), "");
  EXPECT_EQ(button->debugLabel.lock()->text(), "-1");
}

TEST_F(PredictionButtonTest, PredictionsAndServerCorrections) {
  // Begins with an undo so that the prediction after it has an icon and its spacing to remove.
  button->setUndo(replacement("a", "b"));
  button->setPrediction(
      replacement("teh", "  the\n", TextReplacementType::localPrediction(), 0.25f));
  // A local prediction loses the blanks and the newline around it, unlike the server correction
  // below.
  EXPECT_EQ(title(), "the");
  EXPECT_TRUE(button->previousStringLabel.lock()->isHidden());
  EXPECT_EQ(button->debugLabel.lock()->text(), "LP:0.25");
  EXPECT_TRUE(button->undoIcon.lock()->isHidden());
  EXPECT_EQ(button->undoWidthConstraint.lock()->constant(), 0);
  EXPECT_EQ(button->undoTrailingConstraint.lock()->constant(), 0);

  button->setPrediction(
      replacement("recieve", " receive", TextReplacementType::serverCorrection("R:SPELL"), 1.0f));
  EXPECT_EQ(title(), " receive");  // shown as the server sent it
  auto previous = button->previousStringLabel.lock();
  EXPECT_FALSE(previous->isHidden());
  // Stops here when there is no attributed text, because the following lines dereference it.
  ASSERT_TRUE(previous->attributedText());
  const auto attributes = previous->attributedText()->attributes(0);
  EXPECT_EQ(previous->attributedText()->string(), "recieve");
  ASSERT_TRUE(attributes.font);
  EXPECT_EQ(attributes.font->pointSize, 11);
  EXPECT_EQ(attributes.font->weight, platform::ui::FontWeight::medium);
  EXPECT_EQ(attributes.strikethroughStyle, 1);
  const auto red = ColorAsset::named("CorrectionRed").color();
  EXPECT_EQ(attributes.foregroundColor, red);
  EXPECT_EQ(attributes.strikethroughColor, red);

  button->setPrediction(std::nullopt);
  EXPECT_EQ(title(), "");
  EXPECT_TRUE(button->previousStringLabel.lock()->isHidden());
  // With no prediction the type before the colon is empty and the score reads -1.0, whereas an
  // absent undo shows a plain "-1".
  EXPECT_EQ(button->debugLabel.lock()->text(), ":-1.0");

  button->setQuotedTitle(std::string("hello"));
  EXPECT_EQ(title(), "\"hello\"");
  EXPECT_EQ(button->debugLabel.lock()->text(), "");
}

TEST_F(PredictionButtonTest, TheTitleFadesWhereItContinues) {
  button->titleLabel.lock()->setText(std::string(60, 'w'));
  button->layoutIfNeeded();
  auto scroller = button->scrollView.lock();
  const double content = scroller->contentSize().width;
  const double width = button->scrollViewContainer.lock()->bounds().size.width;
  // Leaves more than 20 points to scroll, so the offsets 3.5 and end - 3.5 lie apart and both fall
  // in the middle range.
  ASSERT_GT(content, width + 20);
  struct Case {
    double offset;
    State state;
  };
  // The largest offset, at which the end of the title meets the right edge of the container.
  const double end = content - width;
  // The state names the end at which the title rests, not the side that fades. Up to and including
  // 3 points from an end still counts as resting there; 3.5 points from both ends gives both.
  const std::vector<Case> cases = {{0, State::left},        {3, State::left},
                                   {3.5, State::both},      {end - 3.5, State::both},
                                   {end - 3, State::right}, {end, State::right}};
  for (const Case& c : cases) {
    scroller->setContentOffset({c.offset, 0});
    button->updateGradients();
    EXPECT_EQ(button->gradientState, c.state) << c.offset;
  }
  scroller->setContentOffset({0, 0});
  button->updateGradients();
  const double h = button->scrollViewContainer.lock()->bounds().size.height;
  // At the left end just the right edge fades, over 16 points, and the middle part covers the
  // remaining width - 16 from x 0.
  EXPECT_EQ(button->gradientRight->frame(), Rect(width - 16, 0, 16, h));
  EXPECT_EQ(button->gradientMiddle->frame(), Rect(0, 0, width - 16, h));
  EXPECT_EQ(button->scrollViewContainer.lock()->mask(), button->scrollViewMask);

  button->titleLabel.lock()->setText(std::string("fits"));
  button->setNeedsLayout();
  button->layoutIfNeeded();
  EXPECT_EQ(button->gradientState, State::none);
  // A title that fits needs no fade, so the middle part widens to the whole container.
  EXPECT_EQ(button->gradientMiddle->frame(), Rect(0, 0, width, h));
}

TEST_F(PredictionButtonTest, APanEndingInsideIsOneTap) {
  window->makeKeyAndVisible();
  button->setPrediction(replacement("teh", "the"));
  turn();
  EventSimulator sim(window);
  // Both ends of this drag lie inside the button, so lifting the finger counts as a tap although
  // it moved 50 points.
  sim.drag({40, 32}, {90, 32}, 5);
  EXPECT_EQ(std::count(recorder->calls.begin(), recorder->calls.end(), "tap"), 1);
  ASSERT_FALSE(recorder->calls.empty());
  EXPECT_EQ(recorder->calls.front(), "highlight");
  EXPECT_EQ(recorder->calls.back(), "unhighlight");
  EXPECT_TRUE(button->highlightView.lock()->isHidden());

  recorder->calls.clear();
  sim.wait(1);
  // The end at y 150 is well below the button's lower edge at 54, so the highlight ends without a
  // tap.
  sim.drag({40, 32}, {40, 150}, 5);  // the finger leaves the button
  EXPECT_EQ(std::count(recorder->calls.begin(), recorder->calls.end(), "tap"), 0);
  ASSERT_FALSE(recorder->calls.empty());
  EXPECT_EQ(recorder->calls.back(), "unhighlight");
  EXPECT_TRUE(button->highlightView.lock()->isHidden());
}

TEST_F(PredictionButtonTest, AForcedHighlightWins) {
  struct Case {
    std::optional<bool> forced, argument;
    bool hidden;
    std::vector<std::string> calls;
  };
  // A forced value beats the argument. Forcing false hides the highlight without telling the
  // delegate, while an unforced false or absent argument hides it and reports "unhighlight".
  const std::vector<Case> cases = {
      {true, false, false, {"highlight"}},
      {false, true, true, {}},
      {std::nullopt, true, false, {"highlight"}},
      {std::nullopt, false, true, {"unhighlight"}},
      {std::nullopt, std::nullopt, true, {"unhighlight"}},
  };
  for (const Case& c : cases) {
    recorder->calls.clear();
    button->highlighted = c.forced;
    button->updateHighlight(c.argument);
    EXPECT_EQ(button->highlightView.lock()->isHidden(), c.hidden);
    EXPECT_EQ(recorder->calls, c.calls);
  }
  // Without a delegate the highlight view still follows.
  button->delegate.reset();
  button->highlighted.reset();
  button->updateHighlight(true);
  EXPECT_FALSE(button->highlightView.lock()->isHidden());
}

TEST(NumberText, AgreesWithPythonsRepr) {
  const char* source = std::getenv("STILORA_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  std::ifstream in(std::string(source) + "/StiloraKeyboard/Toolbar/testdata/python-float-repr.tsv");
  ASSERT_TRUE(in);
  std::string line;
  int compared = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t tab = line.find('\t');
    // Each row holds the bits of a double in hexadecimal, a tab and the expected text. Reading
    // bits instead of decimals keeps the parsing of the input from affecting the comparison.
    const uint64_t bits = std::stoull(line.substr(0, tab), nullptr, 16);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    EXPECT_EQ(shortestNumberText(value), line.substr(tab + 1));
    ++compared;
  }
  // Keeps an empty or cut-off table from passing without having compared anything.
  EXPECT_GT(compared, 200);
  struct Case {
    double value;
    std::string text;
  };
  // Covers the sign of negative zero and the switch to exponents: 0.0001 stays plain, while 1e-5
  // becomes "1e-05" with a two-digit exponent.
  for (const Case& c : std::vector<Case>{{2.0, "2.0"},
                                         {0.25, "0.25"},
                                         {-0.0, "-0.0"},
                                         {1e-5, "1e-05"},
                                         {1e16, "1e+16"},
                                         {0.0001, "0.0001"}})
    EXPECT_EQ(shortestNumberText(c.value), c.text);
  // Floats need their own shortest text: 0.1f widened to double would print as 0.10000000149011612
  // instead of "0.1".
  for (const auto& [value, text] : std::vector<std::pair<float, std::string>>{
           {-1.0f, "-1.0"}, {0.1f, "0.1"}, {0.5f, "0.5"}, {123.456f, "123.456"}})
    EXPECT_EQ(shortestNumberText(value), text);
}

}  // namespace
}  // namespace stilora
