/*
 * Tests the suggestion row twice: alone in a window, then inside the toolbar scene. A test writes
 * suggestions to the bar, moves a simulated clock with `advance`, and reads back the redraw count,
 * the row's items and widths, the separators' alphas or the calls the delegate recorded. Since
 * writes only start a timer, a test has to advance past the delay before it looks at titles or
 * taps a button. The toolbar tests add what the bar does to its parent: the full-access notice and
 * the main button that follows a drag.
 */
#include "StiloraKeyboard/Toolbar/Bars/PredictionsStackViewController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>

#include "SharedAppKit/Environment/testing/ScopedTestEnvironment.h"
#include "StiloraKeyboard/Toolbar/Bars/StiloraToolbarViewController.h"
#include "StiloraKeyboard/Toolbar/Bars/testing/RecordingToolbarDelegate.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/ui/EventSimulator.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTest.h"

namespace stilora {
namespace {

using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::Storyboard;
using platform::ui::View;
using platform::ui::Window;
using testing::RecordingToolbarDelegate;

// Makes a replacement whose range covers exactly `previous`, counted in bytes: the default "wor"
// gives 0 to 3. Pass ASCII for `previous` so that bytes and characters agree; `next` may be
// anything, such as an emoji.
TextReplacement suggestion(std::string next, std::string previous = "wor",
                           TextReplacementType type = TextReplacementType::localPrediction()) {
  // Read before the call below moves `previous` away; arguments may be evaluated in any order, so
  // taking the size inside the call could see an emptied string.
  const auto end = static_cast<int64_t>(previous.size());
  return TextReplacement(Range<CharacterPosition>(0, end),
                         TextReplacementAnchor::relativeToLocalContext, std::move(previous),
                         std::move(next), type, 0.5f);
}

// All results replace the same "wor" at 0 to 3, so two lists differ only where their words do. The
// redraw tests rely on this when they write an equal list again.
std::vector<TextReplacement> suggestions(std::vector<std::string> words) {
  std::vector<TextReplacement> out;
  for (auto& w : words) out.push_back(suggestion(std::move(w)));
  return out;
}

// Counts the redraws of a real bar.
class CountingBar : public PredictionsStackViewController {
 public:
  int redraws = 0;
  // The count goes up before the real redraw runs, so the bar still fills its buttons and lays out
  // its row as it would in the keyboard.
  void updateContent() override {
    ++redraws;
    PredictionsStackViewController::updateContent();
  }
};

// A bar of its own, with no toolbar around it: `toolbarView` stays empty here, and the delegate is
// a recorder whose calls the tests compare.
class PredictionsBarTest : public platform::ui::testing::UiTest {
 protected:
  // The storyboard and nibs are registered first, because the bar and its view are built from
  // them. The window and the delegate already exist at this point through their member
  // initialisers.
  PredictionsBarTest() {
    registerPredictionsStackStoryboard();
    bar = std::make_shared<CountingBar>();
    bar->delegate = delegate;
    window->addSubview(bar->view());
    setWidth(390);
  }
  // Runs the clock on while the bar, window and delegate still exist, so short timers and fades
  // that a test left behind end before the members are destroyed.
  ~PredictionsBarTest() override { advance(1.0); }

  // Lays out at once, so a new width takes effect without waiting for a layout pass.
  void setWidth(double width) {
    bar->view()->setFrame(Rect(0, 0, width, 54));
    bar->view()->layoutIfNeeded();
  }
  // The row as "name width" items.
  std::vector<std::string> row() const {
    std::vector<std::string> out;
    const auto& stack = *bar->stackView.lock();
    for (const auto& v : stack.arrangedSubviews) {
      char width[32];
      // Four significant digits keep whole widths short and round thirds: 116 prints as "116" and
      // 116 / 3 as "38.67". `at` throws if a view stands in the row without a width, which fails
      // the test.
      std::snprintf(width, sizeof width, " %.4g", stack.preferedWidths.at(v));
      out.push_back(name(v.get()) + width);
    }
    return out;
  }
  // Finds a view by its address. The four separators share the label "|", so a row shows where
  // separators stand but not which ones they are; a view that is none of the bar's prints as "?".
  std::string name(const View* v) const {
    const std::pair<const View*, const char*> names[] = {{bar->currentWordButton.get(), "current"},
                                                         {bar->lastAppliedWordButton.get(), "undo"},
                                                         {bar->predictionsCorrection.get(), "chip"},
                                                         {bar->selectedTextCorrection.get(), "sel"},
                                                         {bar->predictButton1.get(), "p1"},
                                                         {bar->predictButton2.get(), "p2"},
                                                         {bar->predictButton3.get(), "p3"},
                                                         {bar->emojiButton1.get(), "e1"},
                                                         {bar->emojiButton2.get(), "e2"},
                                                         {bar->emojiButton3.get(), "e3"},
                                                         {bar->separatorView1.get(), "|"},
                                                         {bar->separatorView2.get(), "|"},
                                                         {bar->separatorView3.get(), "|"},
                                                         {bar->separatorView4.get(), "|"}};
    for (const auto& [view, label] : names)
      if (view == v) return label;
    return "?";
  }
  // Fixed order, separator 1 to 4, whether or not each one is in the row at the moment.
  std::vector<double> separatorAlphas() const {
    return {bar->separatorView1->alpha(), bar->separatorView2->alpha(),
            bar->separatorView3->alpha(), bar->separatorView4->alpha()};
  }
  std::string title(const PredictionToolbarButton& button) const {
    return button.titleLabel.lock()->text().value_or("");
  }

  platform::files::testing::TemporaryHome home;
  sharedappkit::testing::ScopedTestEnvironment environment;
  std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 1400, 300));
  std::shared_ptr<CountingBar> bar;
  // Held here because the bar keeps only a weak pointer to its delegate; without this owner the
  // calls would reach nobody.
  std::shared_ptr<RecordingToolbarDelegate> delegate = std::make_shared<RecordingToolbarDelegate>();
};

// The writes come at 0, 0.01 and 0.015 s, and each restarts the 0.02 s timer, so the redraw is due
// at 0.035 s. The checks sit just before it, at 0.0349 s, and just after it, at 0.0351 s.
TEST_F(PredictionsBarTest, WritesWithinTheDelayRedrawOnceAfterTheLast) {
  bar->setEmojiPredictions(suggestions({"😀"}));
  advance(0.01);
  bar->setCorrection(suggestion("world", "wrold"));
  advance(0.005);
  bar->setPredictions(suggestions({"word", "work", "worry"}));
  advance(0.0199);
  EXPECT_EQ(bar->redraws, 0);
  EXPECT_TRUE(bar->needsContentUpdate());
  advance(0.0002);
  EXPECT_EQ(bar->redraws, 1);
  EXPECT_FALSE(bar->needsContentUpdate());
  EXPECT_EQ(title(*bar->predictButton1), "word");
  // A long wait shows that the two earlier writes left no timers of their own behind.
  advance(1);
  EXPECT_EQ(bar->redraws, 1);

  // The same suggestions again, as new records: nothing to redraw.
  bar->setPredictions(suggestions({"word", "work", "worry"}));
  bar->setCorrection(suggestion("world", "wrold"));
  bar->setEmojiPredictions(suggestions({"😀"}));
  EXPECT_FALSE(bar->needsContentUpdate());
  // One element differs: a redraw after the caller's delay.
  bar->setPredictions(suggestions({"word", "work", "worse"}), 0.5);
  // 0.49 s falls short of the 0.5 s passed in and 0.51 s lies past it, so the caller's delay has
  // replaced the default of 0.02 s.
  advance(0.49);
  EXPECT_EQ(bar->redraws, 1);
  advance(0.02);
  EXPECT_EQ(bar->redraws, 2);
  // The undo waits 0.2 s.
  bar->setLastAppliedTextReplacement(suggestion("word"));
  advance(0.19);
  EXPECT_EQ(bar->redraws, 2);
  advance(0.02);
  EXPECT_EQ(bar->redraws, 3);
}

// After the join the write has been handed over but not carried out, since nothing has run the
// main queue yet; that is why the predictions are still empty. The 0.03 s then cover both the
// queued write and the 0.02 s redraw delay it starts.
TEST_F(PredictionsBarTest, WritesFromAnotherThreadReachTheBarOnTheMainQueue) {
  std::thread writer([&] { bar->setPredictions(suggestions({"word"})); });
  writer.join();
  EXPECT_FALSE(bar->predictions());
  advance(0.03);
  ASSERT_TRUE(bar->predictions());
  EXPECT_EQ(bar->redraws, 1);
}

TEST_F(PredictionsBarTest, TapsGoToTheDelegateUnlessARedrawIsPending) {
  delegate->proxy->word = "wor";
  bar->setPredictions(suggestions({"word", "work"}));
  bar->setCorrection(suggestion("world", "wrold"));
  bar->setEmojiPredictions(suggestions({"😀"}));
  bar->setLastAppliedTextReplacement(suggestion("was"));
  // A plain store that schedules nothing; it is picked up by the redraw the setters above have
  // already made due.
  bar->currentWordButtonVisible = true;
  // Pending: the tap does nothing at all, not even dropping the undo.
  bar->predictionToolbarButtonTapped(*bar->predictButton1);
  EXPECT_TRUE(delegate->calls.empty());
  EXPECT_TRUE(bar->lastAppliedTextReplacement());
  // Longer than the 0.2 s the undo write asked for, as a tap is refused until that redraw has run.
  advance(0.3);
  // The title is the word the delegate's proxy reports, put in quotes.
  EXPECT_EQ(title(*bar->currentWordButton), "\"wor\"");

  const struct {
    std::function<void()> tap;
    std::vector<std::string> calls;
  } cases[] = {
      {[&] { bar->predictionToolbarButtonTapped(*bar->lastAppliedWordButton); },
       {"revertPrediction:was"}},
      {[&] { bar->predictionToolbarButtonTapped(*bar->currentWordButton); }, {"keepPredictedWord"}},
      {[&] { bar->predictionToolbarButtonTapped(*bar->predictionsCorrection); },
       {"applyPrediction:world"}},
      {[&] { bar->predictionToolbarButtonTapped(*bar->predictButton2); }, {"applyPrediction:work"}},
      // No prediction behind the third button, no selection suggestion.
      {[&] { bar->predictionToolbarButtonTapped(*bar->predictButton3); }, {}},
      {[&] { bar->predictionToolbarButtonTapped(*bar->selectedTextCorrection); }, {}},
      {[&] { bar->emojiToolbarButtonTapped(*bar->emojiButton1); },
       {"recordEmojiUsage:😀", "applyPrediction:😀"}},
      {[&] { bar->emojiToolbarButtonTapped(*bar->emojiButton2); }, {}},
  };
  // Each tap clears the undo, so it is written anew for every case. The wait then lets its 0.2 s
  // redraw pass, or the tap would be refused, and the log is emptied so that only this tap's calls
  // are compared.
  for (const auto& c : cases) {
    bar->setLastAppliedTextReplacement(suggestion("was"));
    advance(0.3);
    delegate->calls.clear();
    c.tap();
    EXPECT_EQ(delegate->calls, c.calls);
    // Every tap that is not refused drops the undo.
    EXPECT_FALSE(bar->lastAppliedTextReplacement());
  }
}

// Three items of 116 points share the row, and a single emoji takes a whole slot. Several emoji
// split one slot: 58 each for two, 38.67 each for three, with the separators between them not
// taken off. The fullest row is thus 3 × 116 + 4 × 5 = 368 points, within the 390. A selection
// suggestion drives out everything else and gets 358.
TEST_F(PredictionsBarTest, TheRowGivesEachItemItsSlot) {
  // W = 390: a slot is (390 − 42) / 3 = 116 points.
  const struct {
    const char* what;
    std::function<void()> set;
    std::vector<std::string> row;
  } cases[] = {
      {"nothing else", [] {}, {"p1 116", "| 5", "p2 116", "| 5", "p3 116"}},
      {"selection",
       [&] {
         bar->setSuggestedCorrectionForSelectedText(suggestion("The"));
         bar->setCorrection(suggestion("world", "wrold"));
         bar->currentWordButtonVisible = true;
       },
       {"sel 358"}},
      {"one emoji",
       [&] { bar->setEmojiPredictions(suggestions({"a"})); },
       {"p1 116", "| 5", "p2 116", "| 5", "e1 116"}},
      {"two emoji",
       [&] {
         bar->setEmojiPredictions(suggestions({"a", "b"}));
       },
       {"p1 116", "| 5", "p2 116", "| 5", "e1 58", "| 5", "e2 58"}},
      {"chip and three emoji",
       [&] {
         bar->setCorrection(suggestion("world", "wrold"));
         bar->setEmojiPredictions(suggestions({"a", "b", "c"}));
       },
       {"chip 116", "| 5", "p1 116", "| 5", "e1 38.67", "| 5", "e2 38.67", "| 5", "e3 38.67"}},
      {"current word and undo",
       [&] {
         bar->currentWordButtonVisible = true;
         bar->setLastAppliedTextReplacement(suggestion("was"));
       },
       {"current 116", "| 5", "undo 116", "| 5", "p1 116"}},
      // Every slot taken before the emoji: they get none, and no fifth
      // separator is asked for.
      {"all three and emoji",
       [&] {
         bar->setCorrection(suggestion("world", "wrold"));
         bar->currentWordButtonVisible = true;
         bar->setLastAppliedTextReplacement(suggestion("was"));
         bar->setEmojiPredictions(suggestions({"a", "b", "c"}));
       },
       {"chip 116", "| 5", "current 116", "| 5", "undo 116", "| 5"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bar->setSuggestedCorrectionForSelectedText(std::nullopt);
    bar->setCorrection(std::nullopt);
    bar->setEmojiPredictions(std::nullopt);
    bar->setLastAppliedTextReplacement(std::nullopt);
    // Without predictions the prediction buttons still fill the free slots, as the "nothing else"
    // row shows.
    bar->setPredictions(std::nullopt);
    bar->currentWordButtonVisible = false;
    c.set();
    // Needed because a setter that changes nothing starts no timer, and neither does the store to
    // `currentWordButtonVisible`; the first case would otherwise never be laid out.
    bar->scheduleContentUpdate(0.02);
    advance(0.3);
    EXPECT_EQ(row(), c.row);
  }

  // A redraw drops the prediction that repeats the chip; a layout on its
  // own (as after a rotation) leaves the chip out instead.
  bar->currentWordButtonVisible = false;
  bar->setLastAppliedTextReplacement(std::nullopt);
  bar->setEmojiPredictions(std::nullopt);
  bar->setCorrection(suggestion("world", "wrold", TextReplacementType::serverCorrection()));
  bar->setPredictions(std::vector<TextReplacement>{
      suggestion("world", "wrold", TextReplacementType::localCorrection())});
  advance(0.3);
  EXPECT_EQ(row(), (std::vector<std::string>{"chip 116", "| 5", "p1 116", "| 5", "p2 116"}));
  bar->setPredictions(std::vector<TextReplacement>{
      suggestion("world", "wrold", TextReplacementType::localCorrection())});
  // Called before the 0.02 s are up, so the predictions still hold the repeat that a redraw would
  // have removed. Leaving the chip out keeps "world" from showing twice.
  bar->layoutButtons();
  EXPECT_EQ(row(), (std::vector<std::string>{"p1 116", "| 5", "p2 116", "| 5", "p3 116"}));
  // Lets the redraw that the last write made due run before the test ends.
  advance(0.3);
}

// The repeat is found by its new text: the prediction replaces "wor" and the correction "wrold",
// with different types, yet "world" goes. The later words move up, so "work" lands on the second
// button and the third is left blank.
TEST_F(PredictionsBarTest, ACorrectionRemovesTheSamePrediction) {
  bar->setPredictions(suggestions({"word", "world", "work"}));
  bar->setCorrection(suggestion("world", "wrold", TextReplacementType::serverCorrection()));
  advance(0.05);
  ASSERT_TRUE(bar->predictions());
  EXPECT_EQ(bar->predictions()->size(), 2u);
  EXPECT_EQ(title(*bar->predictButton2), "work");
  EXPECT_EQ(title(*bar->predictButton3), "");
}

TEST_F(PredictionsBarTest, SeparatorsVanishBesideTheHighlightAndThePressedButton) {
  bar->setPredictions(suggestions({"word", "work", "worry"}));
  bar->setEmojiPredictions(suggestions({"a", "b"}));
  advance(0.05);
  ASSERT_EQ(row().size(), 7u);  // p1 | p2 | e1 | e2
  EXPECT_EQ(separatorAlphas(), (std::vector<double>{1, 1, 1, 1}));

  // Index 1 is the second item of this row, so separators 1 and 2, on either side of it, vanish.
  // While one button is highlighted the others hold false rather than no value.
  bar->setHighlightPredictionIndex(1);
  EXPECT_EQ(bar->predictButton2->highlighted, std::optional<bool>(true));
  EXPECT_EQ(bar->predictButton1->highlighted, std::optional<bool>(false));
  runUntilIdle();  // the button reports its highlight on the main queue
  EXPECT_EQ(separatorAlphas(), (std::vector<double>{0, 0, 1, 1}));

  // Clearing takes the buttons back to no value at all, which differs from the false they hold
  // while another one is highlighted.
  bar->setHighlightPredictionIndex(std::nullopt);
  EXPECT_FALSE(bar->predictButton2->highlighted);
  runUntilIdle();
  EXPECT_EQ(separatorAlphas(), (std::vector<double>{1, 1, 1, 1}));

  // A finger on the first emoji, the third item of the row.
  bar->emojiToolbarButtonHighlightChanged(bar->emojiButton1.get());
  EXPECT_EQ(separatorAlphas(), (std::vector<double>{1, 0, 0, 1}));
  // Null stands for a finger that has left the buttons, and brings all separators back.
  bar->emojiToolbarButtonHighlightChanged(nullptr);
  EXPECT_EQ(separatorAlphas(), (std::vector<double>{1, 1, 1, 1}));

  bar->setSecondSeparatorHidden(true, false);
  EXPECT_EQ(bar->separatorView2->alpha(), 0);
  bar->setSecondSeparatorHidden(false, true);
  // The alpha reads 1 at once, although the clock has not moved; the fade shows only in the
  // animation log, whose last record carries its duration.
  EXPECT_EQ(bar->separatorView2->alpha(), 1);
  EXPECT_EQ(animationLog().records().back().duration, 0.3);
}

// The flag is a plain store, so each change needs a redraw scheduled by hand. The third emoji
// button and the selection button are not in the row here, yet the redraw reaches their labels
// too.
TEST_F(PredictionsBarTest, DebugModeShowsTheButtonsDebugLabels) {
  bar->keyboardDebugMode = true;
  bar->scheduleContentUpdate(bar->defaultContentUpdateDelay);
  advance(0.05);
  EXPECT_TRUE(bar->predictButton1->debugMode);
  EXPECT_FALSE(bar->emojiButton3->debugLabel.lock()->isHidden());
  bar->keyboardDebugMode = false;
  bar->scheduleContentUpdate(bar->defaultContentUpdateDelay);
  advance(0.05);
  EXPECT_TRUE(bar->selectedTextCorrection->debugLabel.lock()->isHidden());
}

// Every mix of the optional items, emoji counts and widths, from tiny to
// wide: widths stay finite and not negative, and from 42 points on the row
// fits the bar.
TEST_F(PredictionsBarTest, EveryMixOfItemsFitsTheBar) {
  // A fixed seed gives the same word counts on each run with the same standard library, so a
  // failing mix can be repeated.
  std::mt19937 random(20261218);
  // Each bit of `mask` turns on one item: 1 predictions, 2 correction, 4 current word, 8 undo, 16
  // selection suggestion. With four emoji counts and seven widths that makes 32 × 4 × 7 = 896
  // mixes.
  for (int mask = 0; mask < 32; ++mask)
    for (int emoji = 0; emoji <= 3; ++emoji)
      for (double width : {0.0, 1.0, 30.0, 42.0, 320.0, 390.0, 1366.0}) {
        SCOPED_TRACE(::testing::Message()
                     << "items " << mask << " emoji " << emoji << " width " << width);
        setWidth(width);
        std::vector<std::string> words;
        // Counts down, so 3 gives w3, w2, w1. The correction is also "w1", so with a single word
        // the first prediction repeats it, and with more the last one does. Zero words gives an
        // empty list, which is not the same as none, and four is one more than there are buttons.
        for (int i = std::uniform_int_distribution<int>(0, 4)(random); i > 0; --i)
          words.push_back("w" + std::to_string(i));
        bar->setPredictions(mask & 1 ? std::optional(suggestions(words)) : std::nullopt);
        bar->setCorrection(mask & 2 ? std::optional(suggestion(
                                          "w1", "wrold", TextReplacementType::localCorrection()))
                                    : std::nullopt);
        bar->currentWordButtonVisible = mask & 4;
        bar->setLastAppliedTextReplacement(mask & 8 ? std::optional(suggestion("was"))
                                                    : std::nullopt);
        bar->setSuggestedCorrectionForSelectedText(mask & 16 ? std::optional(suggestion("The"))
                                                             : std::nullopt);
        std::vector<std::string> faces = {"a", "b", "c"};
        faces.resize(static_cast<size_t>(emoji));
        bar->setEmojiPredictions(emoji ? std::optional(suggestions(faces)) : std::nullopt);
        // Comes after all the writes, as it restarts the one timer: the 0.2 s that the undo may
        // have asked for shrink to 0.02 s, and the 0.05 s below are enough.
        bar->scheduleContentUpdate(0.02);
        advance(0.05);
        bar->view()->layoutIfNeeded();
        double sum = 0;
        const auto stack = bar->stackView.lock();
        for (const auto& v : stack->arrangedSubviews) {
          const double w = stack->preferedWidths.at(v);
          ASSERT_TRUE(std::isfinite(w));
          ASSERT_GE(w, 0);
          sum += w;
          const Rect f = v->frame();
          ASSERT_TRUE(std::isfinite(f.origin.x) && std::isfinite(f.size.width));
        }
        // At 42 points a slot is (42 − 42) / 3 = 0 wide and up to four separators take 20, so the
        // row still fits. Narrower bars need only pass the checks above. The small margin absorbs
        // rounding when widths are split in thirds.
        if (width >= 42) {
          EXPECT_LE(sum, width + 1e-9);
        }
      }
}

// Leftward travel is negative: −100 over 200 gives 0.5, −300 over 200 is capped at 1, and a drag
// to the right gives 0. A width of zero or less gives 0, and so does any ratio that is not finite:
// −1e300 over 1e-300 overflows to infinity and yields 0, not 1.
TEST(PredictionsBarDrag, ProgressIsTheLeftwardShareOfTheWidth) {
  const struct {
    double tx, width;
    float progress;
  } cases[] = {
      {-100, 200, 0.5f}, {50, 200, 0},        {-300, 200, 1}, {-100, 0, 0},
      {-100, -5, 0},     {-INFINITY, 200, 0}, {NAN, 200, 0},  {-1e300, 1e-300, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PredictionsStackViewController::dragProgress(c.tx, c.width), c.progress)
        << c.tx << " over " << c.width;
}

// The bar in the toolbar scene: the full-access notice, and drags that
// move the main button.
class PredictionsInToolbarTest : public platform::ui::testing::UiTest {
 protected:
  // The bar under test is the one the toolbar made, picked up once the toolbar's view is in the
  // window and laid out.
  PredictionsInToolbarTest() {
    registerToolbarStoryboard();
    toolbar = std::dynamic_pointer_cast<StiloraToolbarViewController>(
        Storyboard::named("StiloraToolbarViewController").instantiateInitialViewController());
    toolbar->setDelegate(delegate);
    toolbar->view()->setFrame(Rect(0, 0, 375, 54));
    window->addSubview(toolbar->view());
    toolbar->view()->layoutIfNeeded();
    bar = toolbar->predictions;
  }
  ~PredictionsInToolbarTest() override { advance(1.0); }

  bool noteShows() const { return !toolbar->fullAccessInfoContainer.lock()->isHidden(); }
  double constant() const { return toolbar->stiloraButtonTrailingConstraint.lock()->constant(); }

  platform::files::testing::TemporaryHome home;
  sharedappkit::testing::ScopedTestEnvironment environment;
  std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 375, 300));
  std::shared_ptr<StiloraToolbarViewController> toolbar;
  std::shared_ptr<PredictionsStackViewController> bar;
  std::shared_ptr<RecordingToolbarDelegate> delegate = std::make_shared<RecordingToolbarDelegate>();
};

// The redraws fall at 0.02 s and 9.94 s, the second just before the first notice would be due at
// 10.02 s. Counted anew, the notice is due at 19.94 s; the checks stand at 19.84 s and 20.04 s.
TEST_F(PredictionsInToolbarTest, WithoutFullAccessTheNoteComesTenSecondsAfterTheLastRedraw) {
  ASSERT_EQ(bar->toolbarView.lock(), toolbar);
  toolbar->hasFullAccess = false;
  bar->setPredictions(suggestions({"word"}));
  advance(0.02);  // redrawn
  advance(9.9);
  bar->setPredictions(suggestions({"work"}));
  advance(0.02);  // redrawn again: the 10 s start anew
  advance(9.9);
  EXPECT_FALSE(noteShows());
  advance(0.2);
  EXPECT_TRUE(noteShows());
  EXPECT_TRUE(toolbar->predictionsContainerView.lock()->isHidden());
  // The next redraw shows the bar again.
  bar->setPredictions(suggestions({"worry"}));
  advance(0.05);
  EXPECT_FALSE(noteShows());
  EXPECT_FALSE(toolbar->predictionsContainerView.lock()->isHidden());

  toolbar->hasFullAccess = true;
  bar->setPredictions(suggestions({"word"}));
  // Three times the notice's delay, to show that with full access it does not come late either.
  advance(30);
  EXPECT_FALSE(noteShows());
}

TEST_F(PredictionsInToolbarTest, ADragMovesTheMainButtonAndAZeroWidthGivesNoProgress) {
  toolbar->hasFullAccess = true;
  platform::ui::EventSimulator touches(window);
  // Kept from before the drag, since the bar's own width is set to zero further down.
  const double width = bar->view()->bounds().size.width;
  // Starting 20 points inside the right edge leaves room for the leftward moves, the longest of
  // which is 120 points.
  const Point start = bar->view()->convertPointToView(Point(width - 20, 27), nullptr);
  touches.down(1, start);
  touches.move(1, Point(start.x - 40, start.y));
  touches.move(1, Point(start.x - 100, start.y));
  EXPECT_GT(constant(), 0);
  EXPECT_LE(constant(), width);
  // The bar loses its width under the finger: no progress, finite frames.
  bar->view()->setFrame(Rect(0, 0, 0, 54));
  touches.move(1, Point(start.x - 120, start.y));
  // The finger has gone further left than before, so the constant drops to 0 only because a bar
  // without width stands for no progress.
  EXPECT_EQ(constant(), 0);
  EXPECT_TRUE(std::isfinite(toolbar->view()->frame().size.width));
  touches.up(1);
  // Lets whatever the lifted finger set going finish, so the frames checked below are the settled
  // ones.
  advance(1);
  for (const auto& v : toolbar->view()->subviews()) {
    const Rect f = v->frame();
    EXPECT_TRUE(std::isfinite(f.origin.x) && std::isfinite(f.size.width));
  }
}

}  // namespace
}  // namespace stilora
