/*
 * Drives a real toolbar scene in a window by calling its public methods in place of gestures, then
 * checks the trailing constraint, the main button's state, the animation log and what the
 * recording delegate and its proxy were told. The fixture builds the scene collapsed and with full
 * access, so tests of other situations set those flags themselves. Animations advance only when a
 * test calls advance(), which lets a test look at the state before and after a completion.
 */
#include "StiloraKeyboard/Toolbar/Bars/StiloraToolbarViewController.h"

#include <gtest/gtest.h>

#include <cmath>

#include "SharedAppKit/Environment/testing/ScopedTestEnvironment.h"
#include "StiloraKeyboard/Assets/Assets.h"
#include "StiloraKeyboard/Toolbar/Bars/testing/RecordingToolbarDelegate.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/ui/Presentation.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTest.h"

namespace stilora {
namespace {

using platform::ui::AnimationKind;
using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::Storyboard;
using platform::ui::Window;
using testing::RecordingToolbarDelegate;
using testing::serverCorrection;
using MainContentState = StiloraButtonViewController::MainContentState;

// Which of the toolbar's parts show.
struct Shown {
  bool predictions, accessButton, note, mainButton;
  friend bool operator==(const Shown&, const Shown&) = default;
};

// The toolbar scene at 375 points, with the recording keyboard controller:
// the predictions area is 375 − 54 = 321 points wide.
class ToolbarTest : public platform::ui::testing::UiTest {
 protected:
  static constexpr double kPredictionsWidth = 321;

  // The storyboards must be registered before the scene can be instantiated by name. Full access
  // is switched on last because the drag handlers return early without it, and most tests here
  // depend on drags or leave the flag unused.
  ToolbarTest() {
    registerToolbarStoryboard();
    toolbar = std::dynamic_pointer_cast<StiloraToolbarViewController>(
        Storyboard::named("StiloraToolbarViewController").instantiateInitialViewController());
    toolbar->setDelegate(delegate);
    toolbar->view()->setFrame(Rect(0, 0, 375, 54));
    window->addSubview(toolbar->view());
    toolbar->view()->layoutIfNeeded();
    toolbar->hasFullAccess = true;
  }
  // The animations hold the toolbar until they end: let them.
  ~ToolbarTest() override { advance(1.0); }

  double constant() const { return toolbar->stiloraButtonTrailingConstraint.lock()->constant(); }
  MainContentState buttonState() const { return toolbar->stiloraButton->mainContentState(); }
  // The duration of the last plain animation, the one that moves the button.
  double lastDuration() {
    const auto plain = animationLog().ofKind(AnimationKind::plain);
    return plain.empty() ? -1 : plain.back().duration;
  }
  // Each rebuild of the chips ends with a 0.5 s fade of the boundary image.
  size_t boundaryImageFades() {
    size_t n = 0;
    for (const auto& r : animationLog().ofKind(AnimationKind::plain)) n += r.duration == 0.5;
    return n;
  }
  // Counts the last page along with the chips, so one correction gives 2.
  size_t arrangedInRow() const {
    return toolbar->corrections->stackView.lock()->arrangedSubviews.size();
  }

  // Members are destroyed in reverse order, so the temporary home and the test environment outlive
  // the window, the toolbar and the delegate.
  platform::files::testing::TemporaryHome home;
  sharedappkit::testing::ScopedTestEnvironment environment;
  std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 375, 300));
  std::shared_ptr<StiloraToolbarViewController> toolbar;
  std::shared_ptr<RecordingToolbarDelegate> delegate = std::make_shared<RecordingToolbarDelegate>();
};

TEST_F(ToolbarTest, TheSceneEmbedsTheThreeChildrenAndHandsThemTheDelegate) {
  ASSERT_TRUE(toolbar->corrections && toolbar->predictions && toolbar->stiloraButton);
  EXPECT_EQ(toolbar->view()->frame().size.height, 54);
  EXPECT_EQ(toolbar->predictionsContainerView.lock()->frame(), Rect(0, 0, 321, 54));
  EXPECT_EQ(toolbar->stiloraButtonContainer.lock()->frame(), Rect(321, 0, 54, 54));
  // The corrections bar begins where the 375-point strip ends, so none of it shows while
  // collapsed.
  EXPECT_EQ(toolbar->correctionsContainerView.lock()->frame().origin.x, 375);
  EXPECT_EQ(toolbar->corrections->toolbarView.lock(), toolbar);
  EXPECT_EQ(toolbar->predictions->toolbarView.lock(), toolbar);

  // Set before the view loads, the delegate reaches the children as they are
  // embedded; set later, it is handed on to each child present.
  auto early = std::dynamic_pointer_cast<StiloraToolbarViewController>(
      Storyboard::named("StiloraToolbarViewController").instantiateInitialViewController());
  // Here the delegate is set while no child exists, so it can only reach the children through
  // prepare. The fixture's toolbar is checked in the same loop.
  early->setDelegate(delegate);
  early->loadViewIfNeeded();
  auto other = std::make_shared<RecordingToolbarDelegate>();
  for (const auto& t : {early, toolbar}) {
    EXPECT_EQ(t->corrections->delegate.lock().get(), delegate.get());
    EXPECT_EQ(t->predictions->delegate.lock().get(), delegate.get());
    EXPECT_EQ(t->stiloraButton->delegate.lock().get(), delegate.get());
  }
  toolbar->predictions = nullptr;  // a child that is not embedded is skipped
  toolbar->setDelegate(other);
  EXPECT_EQ(toolbar->corrections->delegate.lock().get(), other.get());
  EXPECT_EQ(toolbar->stiloraButton->delegate.lock().get(), other.get());
  // An empty delegate has to replace the old one in the children too. The predictions bar was
  // removed above, so only two children are left to check.
  toolbar->setDelegate({});
  EXPECT_TRUE(toolbar->corrections->delegate.expired());
  EXPECT_TRUE(toolbar->stiloraButton->delegate.expired());
}

TEST_F(ToolbarTest, LayoutStatesAndHowEachIsEntered) {
  auto shown = [&] {
    return Shown{!toolbar->predictionsContainerView.lock()->isHidden(),
                 !toolbar->fullAccessButtonContainer.lock()->isHidden(),
                 !toolbar->fullAccessInfoContainer.lock()->isHidden(),
                 !toolbar->stiloraButtonContainer.lock()->isHidden()};
  };
  // The flag and the constant are listed separately because they can disagree: the full-access
  // calls drop the flag but leave the constant at 321.
  struct Case {
    const char* name;
    std::function<void(StiloraToolbarViewController&)> enter;
    Shown expected;
    bool expandedAfter;
    double constantAfter;
  };
  // Each case starts expanded with everything in place.
  const std::vector<Case> cases = {
      {"collapsed",
       [](auto& t) {
         t.toolbarExpanded = false;
         t.setToolbarExpanded(false, false);
       },
       {true, false, false, true},
       false,
       0},
      {"expanded",
       [](auto& t) { t.setToolbarExpanded(false, false); },
       {true, false, false, true},
       true,
       kPredictionsWidth},
      {"full-access button",
       [](auto& t) { t.updateFullAccessState(true); },
       {false, true, false, true},
       false,
       kPredictionsWidth},
      {"full-access button gone",
       [](auto& t) { t.updateFullAccessState(false); },
       {true, false, false, true},
       true,
       kPredictionsWidth},
      {"full-access note",
       [](auto& t) { t.showFullAccessInfo(true); },
       {false, false, true, true},
       false,
       kPredictionsWidth},
      {"note asked for while the predictions are hidden",
       [](auto& t) {
         // Hiding the content also clears the flag, so it is raised again to show that the refused
         // note leaves it alone. The predictions return because the request takes the other
         // branch, while the main button stays hidden, as showFullAccessInfo does not touch it.
         t.updateExpandedState(true);
         t.toolbarExpanded = true;
         t.showFullAccessInfo(true);
       },
       {true, false, false, false},
       true,
       kPredictionsWidth},
      {"content hidden",
       [](auto& t) { t.updateExpandedState(true); },
       {false, false, false, false},
       false,
       kPredictionsWidth},
      {"content back",
       [](auto& t) { t.updateExpandedState(false); },
       {true, false, false, true},
       true,
       kPredictionsWidth},
  };
  for (const Case& c : cases) {
    // Undoes whatever the previous case left behind. The three calls bring back the predictions
    // and the main button and hide the note and the access button; none of them restores the flag
    // or the constant, so the last two lines put those back to true and 321.
    toolbar->updateExpandedState(false);
    toolbar->showFullAccessInfo(false);
    toolbar->updateFullAccessState(false);
    toolbar->toolbarExpanded = true;
    toolbar->setToolbarExpanded(false, false);
    c.enter(*toolbar);
    EXPECT_EQ(shown(), c.expected) << c.name;
    EXPECT_EQ(toolbar->toolbarExpanded, c.expandedAfter) << c.name;
    EXPECT_EQ(constant(), c.constantAfter) << c.name;
  }
}

TEST_F(ToolbarTest, SetToolbarExpandedAppliesTheStateWithoutChangingIt) {
  toolbar->toolbarExpanded = true;
  toolbar->setToolbarExpanded(true, true);
  EXPECT_TRUE(toolbar->toolbarExpanded);
  EXPECT_EQ(constant(), kPredictionsWidth);
  EXPECT_EQ(buttonState(), MainContentState::opened);
  // Expanding shows up as a scan on the proxy. The count is still 1 after the collapse below,
  // which starts none.
  EXPECT_EQ(delegate->proxy->fullTextScans, 1);
  EXPECT_TRUE(delegate->calls.empty());  // expanding tells the delegate nothing
  EXPECT_EQ(lastDuration(), 0.3);
  // The button has moved over the predictions: the mask ends half a button
  // before it.
  toolbar->view()->layoutIfNeeded();
  // The button's left edge is at 375 − 321 − 54 = 0, and the corrections bar fills the remaining
  // 321 points to its right.
  EXPECT_EQ(toolbar->stiloraButtonContainer.lock()->frame().origin.x, 0);
  EXPECT_EQ(toolbar->correctionsContainerView.lock()->frame(), Rect(54, 0, 321, 54));

  toolbar->toolbarExpanded = false;
  toolbar->setToolbarExpanded(false, false);
  EXPECT_EQ(constant(), 0);
  EXPECT_EQ(buttonState(), MainContentState::closed);
  EXPECT_EQ(delegate->calls, std::vector<std::string>{"toolbarExpansionChanged:false"});
  EXPECT_EQ(delegate->proxy->fullTextScans, 1);
  // An unanimated change still goes through View::animate, with a duration of 0, so it appears in
  // the log.
  EXPECT_EQ(lastDuration(), 0);

  // Without a delegate or a main button the other steps still run.
  toolbar->setDelegate({});
  toolbar->stiloraButton = nullptr;
  toolbar->toolbarExpanded = true;
  toolbar->setToolbarExpanded(true, false);
  EXPECT_EQ(constant(), kPredictionsWidth);
}

TEST_F(ToolbarTest, ResettingTheCorrectionsScrollWaitsForTheAnimationToEnd) {
  auto bar = toolbar->corrections;
  auto row = bar->scrollview.lock();
  bar->errors = {serverCorrection("teh", "the", 0), serverCorrection("a", "an", 10),
                 serverCorrection("b", "c", 20)};
  bar->reloadCorrectionButtons();
  row->setContentOffset(Point(321, 0));
  // The remembered values are set to something other than zero by hand, so that each zero checked
  // below can only come from the reset.
  bar->lastScrollviewOffset = Point(321, 0);
  bar->lastShownPage = 1;
  bar->lastCount = 4;
  bar->lastElementsPerPage = 1;

  toolbar->toolbarExpanded = true;
  toolbar->setToolbarExpanded(true, true);
  EXPECT_EQ(row->contentOffset().x, 321);  // not before the animation ends
  // Exactly kExpandDuration, which ends the animation and runs the completion that resets the row.
  advance(0.3);
  EXPECT_EQ(row->contentOffset().x, 0);
  EXPECT_EQ(bar->lastScrollviewOffset.x, 0);
  EXPECT_EQ(bar->lastShownPage, 0);
  EXPECT_EQ(bar->lastCount, 0);
  EXPECT_EQ(bar->lastElementsPerPage, 0);

  // With the translate bar showing, the row then scrolls to its end.
  bar->translateViewContainer.lock()->setHidden(false);
  // The flag is still true, so this applies the expanded state once more with a zero duration. The
  // completion first resets the row and then starts an animated scroll, which the longer advance
  // lets finish.
  toolbar->setToolbarExpanded(false, true);
  advance(1.0);
  EXPECT_EQ(row->contentOffset().x, row->contentSize().width - row->bounds().size.width);
}

// Every case starts without a stored adjustment, so the distance is the translation itself, or 0
// if that is negative.
TEST_F(ToolbarTest, DragsEndByVelocityOrByDistance) {
  struct Case {
    const char* name;
    bool startExpanded;
    double translation, velocity;
    bool expandedAfter;
    std::vector<std::string> calls;
    size_t scans;  // full-scan sequences appended
    double duration;
  };
  const double half = kPredictionsWidth / 2;
  // Half the travel is 160.5 points. Both limits are strict, so exactly half does not flip the
  // state, and a velocity of 500 or −500 is judged by distance, where 100 points are too few. A
  // fast left release expands without a call to the delegate and shows up as one sequence on the
  // proxy instead.
  const std::vector<Case> cases = {
      {"slow, exactly half", false, half, 0, false, {}, 0, half / 500},
      {"slow, one point more",
       false,
       half + 1,
       0,
       true,
       {"toolbarExpansionChanged:true"},
       0,
       (half + 1) / 500},
      {"slow past half while expanded",
       true,
       200,
       100,
       false,
       {"toolbarExpansionChanged:false"},
       0,
       200.0 / 500},
      {"velocity 500 is slow", false, 100, 500, false, {}, 0, 100.0 / 500},
      {"velocity -500 is slow", false, 100, -500, false, {}, 0, 100.0 / 500},
      {"fast right", false, 100, 501, false, {"toolbarExpansionChanged:false"}, 0, 100.0 / 501},
      {"fast right while expanded",
       true,
       100,
       800,
       false,
       {"toolbarExpansionChanged:false"},
       0,
       100.0 / 800},
      {"fast left", false, 100, -501, true, {}, 1, 100.0 / 501},
      {"backwards translation", false, -50, 0, false, {}, 0, 0},
  };
  for (const Case& c : cases) {
    toolbar->toolbarExpanded = c.startExpanded;
    // finishExpansion leaves 0 stored, so the value is made absent again to give each case the
    // same start.
    toolbar->expandingAdjustment.reset();
    delegate->calls.clear();
    delegate->proxy->appended.clear();
    toolbar->finishExpansion(c.translation, c.velocity);
    EXPECT_EQ(toolbar->toolbarExpanded, c.expandedAfter) << c.name;
    EXPECT_EQ(delegate->calls, c.calls) << c.name;
    // Must stop the test on a mismatch, because the block below reads the first sequence.
    ASSERT_EQ(delegate->proxy->appended.size(), c.scans) << c.name;
    if (c.scans == 1) {
      const auto& steps = delegate->proxy->appended[0];
      ASSERT_EQ(steps.size(), 3u);
      EXPECT_TRUE(std::holds_alternative<ScanningTextProxyStates::DetectLaggingHost>(steps[0]));
      const auto* walk = std::get_if<ScanningTextProxyStates::MoveToEndOfText>(&steps[1]);
      ASSERT_NE(walk, nullptr);
      EXPECT_FALSE(walk->allowedWhenLagging.has_value());  // an empty payload
      EXPECT_TRUE(std::holds_alternative<ScanningTextProxyStates::ScanBackward>(steps[2]));
    }
    EXPECT_DOUBLE_EQ(lastDuration(), c.duration) << c.name;
    // Only the flag is set before each case, not the constant, so this value shows that
    // finishExpansion writes the constraint itself, even when the state has not changed.
    EXPECT_EQ(constant(), c.expandedAfter ? kPredictionsWidth : 0) << c.name;
    EXPECT_EQ(buttonState(), c.expandedAfter ? MainContentState::opened : MainContentState::closed)
        << c.name;
    EXPECT_EQ(toolbar->expandingAdjustment, 0.0) << c.name;
  }
}

TEST_F(ToolbarTest, TheAdjustmentOfACorrectionsDragCountsTowardsTheDistance) {
  toolbar->toolbarExpanded = true;
  toolbar->setToolbarExpanded(false, false);
  toolbar->adjustExpansion(100);  // the first drag: base 0
  EXPECT_EQ(toolbar->expandingAdjustment, 100.0);
  EXPECT_EQ(constant(), kPredictionsWidth - 100);
  // The floor matters for the rest of the test. If −50 were stored, the next drag would reach only
  // 120 and the distance would be 115, too short to collapse; from 0 it reaches 170.
  toolbar->adjustExpansion(-150);  // never below 0
  EXPECT_EQ(toolbar->expandingAdjustment, 0.0);
  toolbar->adjustExpansion(170);
  delegate->calls.clear();
  toolbar->finishExpansion(-5, 0);  // D = 165 > 160.5: collapses
  EXPECT_FALSE(toolbar->toolbarExpanded);
  EXPECT_EQ(delegate->calls, std::vector<std::string>{"toolbarExpansionChanged:false"});
  EXPECT_DOUBLE_EQ(lastDuration(), 165.0 / 500);
}

TEST_F(ToolbarTest, OnlyTheFirstCorrectionsDragRefreshesTheChips) {
  auto bar = toolbar->corrections;
  bar->errors = {serverCorrection("teh", "the", 0)};
  EXPECT_EQ(arrangedInRow(), 0u);
  toolbar->adjustExpansion(10);
  EXPECT_EQ(arrangedInRow(), 2u);  // the chip and the last page
  // This second correction never becomes a chip. The next step finds an adjustment of 10, and
  // after finishExpansion the value is 0 but present, so neither rebuilds the row. The button's
  // own animation lasts 20 / 500 = 0.04 s and is not mistaken for a 0.5 s fade.
  bar->errors.push_back(serverCorrection("a", "an", 10));
  toolbar->adjustExpansion(10);
  toolbar->finishExpansion(0, 0);
  toolbar->adjustExpansion(10);
  EXPECT_EQ(arrangedInRow(), 2u);
  EXPECT_EQ(boundaryImageFades(), 1u);  // every rebuild fades the boundary image once
}

TEST_F(ToolbarTest, APredictionsDragRefreshesTheChipsUntilADragHasEnded) {
  auto bar = toolbar->corrections;
  bar->errors = {serverCorrection("teh", "the", 0)};
  toolbar->updateExpansion(0.25);
  EXPECT_EQ(arrangedInRow(), 2u);
  EXPECT_EQ(constant(), kPredictionsWidth * 0.25);
  EXPECT_FALSE(toolbar->expandingAdjustment.has_value());
  bar->errors.push_back(serverCorrection("a", "an", 10));
  // updateExpansion has stored nothing, so this step rebuilds the row again: two chips and the
  // last page make 3.
  toolbar->updateExpansion(0.5);
  EXPECT_EQ(arrangedInRow(), 3u);  // refreshed again
  toolbar->cancelExpansion();
  // Cancelling has stored 0, so the third correction is not picked up and the row keeps its 3
  // entries instead of growing to 4.
  bar->errors.push_back(serverCorrection("b", "c", 20));
  toolbar->updateExpansion(0.5);
  EXPECT_EQ(arrangedInRow(), 3u);  // the adjustment is present now
}

TEST_F(ToolbarTest, ACancelledDragReturnsTheButtonAtOnce) {
  toolbar->toolbarExpanded = false;
  toolbar->updateExpansion(0.6);
  EXPECT_EQ(constant(), kPredictionsWidth * 0.6);
  toolbar->cancelExpansion();
  EXPECT_EQ(constant(), 0);
  // A predictions drag stores no adjustment, so cancelExpansion has no distance to turn into time,
  // although the button was 192.6 points out.
  EXPECT_EQ(lastDuration(), 0);
  EXPECT_FALSE(toolbar->toolbarExpanded);
  EXPECT_EQ(buttonState(), MainContentState::closed);
  EXPECT_TRUE(delegate->calls.empty());

  // After a corrections drag the adjustment sets the pace.
  toolbar->adjustExpansion(250);
  // The 250 points stored by the line above, at 500 points per second, take 0.5 s.
  toolbar->cancelExpansion();
  EXPECT_DOUBLE_EQ(lastDuration(), 250.0 / 500);
  EXPECT_EQ(toolbar->expandingAdjustment, 0.0);
}

TEST_F(ToolbarTest, WithoutFullAccessADragOnlyMarksTheToolbarCollapsed) {
  toolbar->hasFullAccess = false;
  // The last drag is fast and to the left, which would expand the toolbar with full access, so a
  // false flag afterwards shows that the access check comes first.
  const std::vector<std::function<void()>> drags = {[&] { toolbar->adjustExpansion(50); },
                                                    [&] { toolbar->updateExpansion(0.5); },
                                                    [&] { toolbar->finishExpansion(300, -900); }};
  for (const auto& drag : drags) {
    toolbar->toolbarExpanded = true;
    drag();
    EXPECT_FALSE(toolbar->toolbarExpanded);
    EXPECT_EQ(constant(), 0);
    EXPECT_FALSE(toolbar->expandingAdjustment.has_value());
  }
  EXPECT_TRUE(delegate->calls.empty());
  EXPECT_TRUE(delegate->proxy->appended.empty());
  // Holds for the whole test: neither the fixture's setup nor the refused drags start an
  // animation.
  EXPECT_TRUE(animationLog().empty());
}

TEST_F(ToolbarTest, RotationAppliesTheStateAgainAndKeepsTheRowWhereItWas) {
  auto bar = toolbar->corrections;
  bar->errors = {serverCorrection("teh", "the", 0), serverCorrection("a", "an", 10),
                 serverCorrection("b", "c", 20)};
  toolbar->toolbarExpanded = true;
  toolbar->setToolbarExpanded(false, false);
  bar->reloadCorrectionButtons();
  auto row = bar->scrollview.lock();
  const double page = row->bounds().size.width;  // the settings button takes 54 of the 321
  EXPECT_EQ(page, 267);
  row->setContentOffset(Point(page, 0));
  bar->lastScrollviewOffset = Point(page, 0);
  // Expanding above logged an animation of its own, which would spoil the check that nothing
  // starts before the transition ends.
  animationLog().clear();

  auto coordinator = std::make_shared<platform::ui::TransitionCoordinator>(0.3);
  toolbar->viewWillTransition({375, 54}, coordinator);
  EXPECT_TRUE(animationLog().ofKind(AnimationKind::plain).empty());  // only after the transition
  // Ending the transition runs the completion, which applies the state with animation, hence 0.3
  // s. The constant is still 321 because the width passed in is the same 375 points.
  coordinator->finish();
  EXPECT_EQ(lastDuration(), 0.3);
  EXPECT_EQ(constant(), kPredictionsWidth);
  EXPECT_EQ(buttonState(), MainContentState::opened);
  advance(1.0);
  // The rotation passes false for resetCorrectionsScroll, so the row is still on its second page
  // after the animation has completed.
  EXPECT_EQ(row->contentOffset().x, page);
}

TEST_F(ToolbarTest, ThePredictionMaskEndsHalfAButtonBeforeTheMovingButton) {
  struct Case {
    double constant, x;
  };
  // b = 54: the mask moves only once the button has moved past half its
  // width, and never right of the container's origin.
  const std::vector<Case> cases = {{0, 0}, {27, 0}, {28, -1}, {100, -73}, {321, -294}};
  auto trailing = toolbar->stiloraButtonTrailingConstraint.lock();
  for (const Case& c : cases) {
    trailing->setConstant(c.constant);
    toolbar->layoutPredictionMask();
    // The solid part is always 313 points wide and the fade 8; only x changes. For a constant of
    // 100 it is 27 − 100 = −73, which puts the fade at 240.
    EXPECT_EQ(toolbar->gradientMiddle->frame(), Rect(c.x, 0, 321 - 8, 54)) << c.constant;
    EXPECT_EQ(toolbar->gradientRight->frame(), Rect(c.x + 321 - 8, 0, 8, 54)) << c.constant;
  }
  EXPECT_EQ(toolbar->predictionsContainerView.lock()->mask(), toolbar->predictionMaskView);
  const auto& subviews = toolbar->predictionMaskView->subviews();
  // Stops the test before the two indexed reads below if a piece is missing.
  ASSERT_EQ(subviews.size(), 2u);
  EXPECT_EQ(subviews[0], toolbar->gradientRight);
  EXPECT_EQ(subviews[1], toolbar->gradientMiddle);
  EXPECT_EQ(toolbar->gradientMiddle->backgroundColor(), platform::ui::Color::black());
  auto mask = toolbar->predictionMaskView;
  toolbar->setupPredictionMask();  // made once
  EXPECT_EQ(toolbar->predictionMaskView, mask);
}

TEST_F(ToolbarTest, TheFullAccessButtonAndNoteAreStyledAndTellTheDelegate) {
  using platform::ui::ControlState::normal;
  auto button = toolbar->fullAccessButton.lock();
  const auto purple = ColorAsset::named("StiloraPurple").color();
  EXPECT_EQ(button->title(normal), "Allow Full Access");
  EXPECT_EQ(button->backgroundColor(), purple);
  EXPECT_EQ(button->titleColor(normal), platform::ui::Color::whiteColor());
  EXPECT_EQ(button->layer()->cornerRadius(), 16);
  // The layer is compared with the colour resolved for the button's traits, whereas the background
  // above is compared with the colour as it was set.
  EXPECT_EQ(button->layer()->shadowColor(), purple.resolvedColor(button->traitCollection()));
  EXPECT_EQ(button->layer()->shadowRadius(), 8);
  EXPECT_EQ(button->layer()->shadowOpacity(), 0.4);
  EXPECT_EQ(button->layer()->shadowOffset(), platform::ui::Size(0, 1));

  auto note = toolbar->fullAccessInfoButton.lock();
  const auto title = note->attributedTitle(normal);
  ASSERT_TRUE(title);
  EXPECT_EQ(title->string(), "Scribora needs full access to check your writing. Learn more.");
  const std::string bold = "Learn more.";
  // The bold part closes the sentence, so its start is counted back from the end. One look at
  // index 0 and one at this index cover both styles.
  const size_t boldStart = title->string().size() - bold.size();
  const auto regular = title->attributes(0);
  const auto strong = title->attributes(boldStart);
  EXPECT_EQ(regular.font, platform::ui::Font::systemFont(15, platform::ui::FontWeight::regular));
  EXPECT_EQ(regular.foregroundColor, ColorAsset::named("CorrectionTitleColor").color());
  EXPECT_EQ(strong.font, platform::ui::Font::systemFont(15, platform::ui::FontWeight::semibold));
  EXPECT_EQ(strong.foregroundColor, purple);
  EXPECT_EQ(note->titleLabel()->numberOfLines, 0);
  EXPECT_EQ(note->titleLabel()->lineBreakMode, platform::ui::LineBreakMode::byWordWrapping);

  button->sendActions(platform::ui::ControlEvents::touchUpInside);
  note->sendActions(platform::ui::ControlEvents::touchUpInside);
  EXPECT_EQ(delegate->calls,
            (std::vector<std::string>{"toolbarDidTapFullAccess", "toolbarDidTapFullAccessInfo"}));
  toolbar->setDelegate({});
  button->sendActions(platform::ui::ControlEvents::touchUpInside);  // nobody to tell
  // The count stays at the two taps made before the delegate was removed.
  EXPECT_EQ(delegate->calls.size(), 2u);
}

}  // namespace
}  // namespace stilora
