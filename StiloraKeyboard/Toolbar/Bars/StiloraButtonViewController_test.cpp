/*
 * Exercises the button as loaded from its storyboard into a 100 by 100 window, calling its setters
 * and gesture handlers directly instead of sending touches. A write or update call only schedules
 * a refresh, so a test has to run the main queue before it reads the views, and has to advance the
 * clock to see animations settle or timed hiding happen. Results are read from view properties,
 * the animation log, the haptics recorder and the list of delegate calls. Haptics are counted from
 * the start of a test, so tests with several steps compare the count before and after.
 */
#include "StiloraKeyboard/Toolbar/Bars/StiloraButtonViewController.h"

#include <gtest/gtest.h>

#include "StiloraKeyboard/Assets/testing/SameColour.h"

#include <cmath>

#include "StiloraKeyboard/Assets/Assets.h"
#include "StiloraKeyboard/Controller/HapticFeedbackManager/HapticFeedbackManager.h"
#include "platform/haptics/testing/RecordingHaptics.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTest.h"

namespace stilora {
namespace {

using platform::ui::AffineTransform;
using platform::ui::AnimationKind;
using platform::ui::Color;
using platform::ui::GestureRecognizerState;
using platform::ui::Rect;
using Button = StiloraButtonViewController;
using State = Button::MainContentState;

using testing::sameColour;

// Keeps the calls in order by name, so one vector comparison checks which calls came, in what
// order, and that there were no extra ones.
struct Recorder : StiloraButtonViewControllerDelegate {
  std::vector<std::string> calls;
  void toggleToolbar() override { calls.push_back("toggleToolbar"); }
  void showKeyboardLanguageSwitcher() override { calls.push_back("showKeyboardLanguageSwitcher"); }
  void toggleKeyboardDebugMode() override { calls.push_back("toggleKeyboardDebugMode"); }
};

class MainCheckButtonTest : public platform::ui::testing::UiTest {
 protected:
  MainCheckButtonTest() {
    // The shared haptic manager and the animator list are not members of the fixture. Both are
    // cleared before the button is built and again in the destructor, so that nothing carries over
    // between tests.
    HapticFeedbackManager::setShared(nullptr);
    runningAnimators().clear();
    registerStiloraButtonStoryboard();
    // The storyboard has to be registered before it is looked up by name. The cast gives null if
    // the initial controller is of another class.
    button = std::dynamic_pointer_cast<Button>(
        platform::ui::Storyboard::named("StiloraButtonViewController")
            .instantiateInitialViewController());
    // The button holds its delegate weakly, so the fixture's own pointer is what keeps the
    // recorder alive.
    button->delegate = recorder;
    window->addSubview(button->view());
    // Lays the views out now, because the tests read sizes and the oval's mask without a layout
    // pass of their own.
    button->view()->layoutIfNeeded();
  }
  ~MainCheckButtonTest() override {
    // The destructor body runs before the members are destroyed, so animations and delayed steps
    // still pending get five seconds to finish while the button, window and haptics hardware
    // exist.
    advance(5);
    runningAnimators().clear();
    HapticFeedbackManager::setShared(nullptr);
  }

  void setState(State state) {
    button->setMainContentState(state);
    runUntilIdle();
  }
  // Setting the state stores it and the update schedules the refresh; running the queue then
  // applies it. The pop animation still needs the clock to be advanced.
  void showTop(Button::TopBadgeState state) {
    button->setTopBadgeState(state);
    button->updateTopBadge();
    runUntilIdle();
  }
  std::shared_ptr<platform::ui::View> top() const { return button->topBadgeContainerView.lock(); }
  std::shared_ptr<platform::ui::View> bottom() const {
    return button->bottomBadgeContainerView.lock();
  }
  double topSize() const { return button->topBadgeSizeConstraint.lock()->constant(); }
  size_t impacts() const { return hardware->allPlayed().size(); }
  // Turns a background back into its asset name, so that a failed check prints a readable colour.
  // A colour outside these five gives "other".
  std::string colourOf(const platform::ui::View& v) const {
    for (const char* name :
         {"CorrectionRed", "StiloraOrange", "stiloraDarkGray", "StiloraGreen", "StiloraPurple"})
      if (sameColour(v.backgroundColor(), ColorAsset::named(name).color())) return name;
    return "other";
  }

  std::shared_ptr<platform::haptics::testing::RecordingHaptics> hardware =
      std::make_shared<platform::haptics::testing::RecordingHaptics>();
  // Members are built in declaration order and destroyed in reverse. The recording hardware is
  // therefore installed before the window and button exist and removed only after they are gone.
  platform::haptics::ScopedHapticsHardware installed{hardware};
  std::shared_ptr<platform::ui::Window> window =
      std::make_shared<platform::ui::Window>(Rect(0, 0, 100, 100));
  std::shared_ptr<Button> button;
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

// Equality compares only the index of the case: three animated mistakes equal five plain ones,
// while mistakes and warnings with identical fields differ. Elsewhere in these tests, comparing
// with an empty Mistakes{} therefore checks the case and not the count.
TEST(TopBadgeState, ValuesOfOneCaseAreEqual) {
  EXPECT_EQ(Button::TopBadgeState(Button::Mistakes{3, true}),
            Button::TopBadgeState(Button::Mistakes{5, false}));
  EXPECT_NE(Button::TopBadgeState(Button::Mistakes{3, true}),
            Button::TopBadgeState(Button::Warnings{3, true}));
  EXPECT_NE(Button::TopBadgeState(Button::None{}), Button::TopBadgeState(Button::AllClear{}));
}

TEST_F(MainCheckButtonTest, TheSceneIsStyled) {
  const auto outer = button->mainOuterContainerView.lock();
  EXPECT_EQ(outer->bounds().size, (platform::ui::Size{42, 42}));
  // Half of the 42 point side, which makes the square view a circle.
  EXPECT_EQ(outer->layer()->cornerRadius(), 21);
  const auto inner = button->mainInnerContainerView.lock();
  EXPECT_EQ(inner->layer()->cornerRadius(), 18);
  EXPECT_EQ(colourOf(*inner), "StiloraPurple");
  EXPECT_EQ(inner->layer()->shadowOpacity(), 0.4);
  EXPECT_TRUE(button->iconsContainerView.lock()->clipsToBounds());
  EXPECT_EQ(button->expandIconImageViewCenterConstraint.lock()->constant(), 34);
  EXPECT_TRUE(top()->isHidden());
  EXPECT_TRUE(bottom()->isHidden());
  // The oval shows its colour as the ellipse in its bounds.
  const auto oval = button->mainPulseOvalView.lock();
  const auto mask = std::dynamic_pointer_cast<platform::ui::ShapeLayer>(oval->layer()->mask());
  // Stops here if the mask is missing or is no shape layer, since the next lines dereference it.
  ASSERT_TRUE(mask);
  EXPECT_EQ(mask->frame(), oval->bounds());
  EXPECT_EQ(mask->path(), platform::ui::Path::ellipse(oval->bounds()));
  EXPECT_EQ(mask->fillColor, Color::black());
  // The sides differ, so a circle would not pass for the ellipse. The mask pointer was taken
  // before this resize, so layout has to update the existing mask layer; putting a new one in its
  // place would leave the old path here.
  oval->setBounds(Rect(0, 0, 40, 30));
  oval->layoutIfNeeded();
  EXPECT_EQ(mask->path(), platform::ui::Path::ellipse(Rect(0, 0, 40, 30)));
}

TEST_F(MainCheckButtonTest, TheTopBadgeByStateAndToolbar) {
  // Closed, mistakes and warnings are a 13 point dot without a number; opened, they are 16 points
  // with the count written out in full, even 1000000. Only the animated ones play an impact.
  const struct {
    Button::TopBadgeState state;
    State content;
    bool hidden;
    double size, radius;
    const char* colour;
    const char* count;  // null: the icon shows
    size_t impacts;
  } cases[] = {
      {Button::Mistakes{12, true}, State::closed, false, 13, 6.5, "CorrectionRed", nullptr, 1},
      {Button::Mistakes{12, true}, State::opened, false, 16, 8, "CorrectionRed", "12", 1},
      {Button::Mistakes{3, false}, State::opened, false, 16, 8, "CorrectionRed", "3", 0},
      {Button::Warnings{1000000, true}, State::opened, false, 16, 8, "StiloraOrange", "1000000", 1},
      {Button::Warnings{2, false}, State::closed, false, 13, 6.5, "StiloraOrange", nullptr, 0},
      {Button::LockedToolbar{}, State::closed, false, 16, 8, "stiloraDarkGray", nullptr, 0},
      {Button::AllClear{}, State::opened, false, 15, 8, "StiloraGreen", nullptr, 0},
      {Button::None{}, State::opened, true, 16, 8, nullptr, nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.state.index() << " " << static_cast<int>(c.content));
    // The rows share one button, so size and radius are put back first. Otherwise the closed
    // warnings row would leave 13 and 6.5 behind for the locked row, which expects 16 and 8.
    button->topBadgeSizeConstraint.lock()->setConstant(16);
    top()->layer()->setCornerRadius(8);
    setState(c.content);
    // Read after the toolbar state is set, because opening refreshes the badge still stored from
    // the previous row, and an animated one pops again with its own impact.
    const size_t before = impacts();
    showTop(c.state);
    EXPECT_EQ(top()->isHidden(), c.hidden);
    EXPECT_EQ(impacts() - before, c.impacts);
    // The hidden row has a null colour, and comparing a string with a null pointer is undefined,
    // so the remaining checks must be skipped.
    if (c.hidden) continue;
    EXPECT_EQ(topSize(), c.size);
    EXPECT_EQ(top()->layer()->cornerRadius(), c.radius);
    EXPECT_EQ(colourOf(*top()), c.colour);
    EXPECT_TRUE(sameColour(top()->layer()->shadowColor(), top()->backgroundColor()));
    const auto label = button->topBadgeCountLabel.lock();
    const auto icon = button->topBadgeIconImageView.lock();
    if (c.count) {
      EXPECT_FALSE(label->isHidden());
      EXPECT_EQ(label->text(), std::optional<std::string>(c.count));
      EXPECT_TRUE(icon->isHidden());
    } else {
      EXPECT_TRUE(label->isHidden());
    }
    advance(0.3);  // pop and settle
    EXPECT_EQ(top()->alpha(), 1);
    EXPECT_EQ(top()->transform(), AffineTransform::identity());
  }
}

TEST_F(MainCheckButtonTest, OpeningRefreshesTheBadgeAtOnceIntoItsNumberedForm) {
  showTop(Button::Mistakes{4, true});
  advance(0.3);
  EXPECT_TRUE(button->topBadgeCountLabel.lock()->isHidden());
  button->setMainContentState(State::opened);
  // One turn has to be enough for the numbered form. The clock stands still, so the 1.2 scale that
  // starts the pop can still be seen.
  turn();
  EXPECT_EQ(topSize(), 16);
  EXPECT_FALSE(button->topBadgeCountLabel.lock()->isHidden());
  // Popping again: the stored state is animated.
  EXPECT_EQ(top()->transform(), AffineTransform::makeScale(1.2, 1.2));
}

TEST_F(MainCheckButtonTest, TheIconsSlideWhenTheToolbarOpensAndCloses) {
  const auto main = button->mainIconImageViewCenterConstraint.lock();
  const auto expand = button->expandIconImageViewCenterConstraint.lock();
  // Drops the animations logged while the button was set up, so that the single spring counted
  // below belongs to the opening.
  animationLog().clear();
  setState(State::opened);
  EXPECT_EQ(main->constant(), -34);
  EXPECT_EQ(expand->constant(), 0);
  const auto plain = animationLog().ofKind(AnimationKind::plain);
  ASSERT_FALSE(plain.empty());
  EXPECT_EQ(plain.front().duration, 0.2);
  // The options are a bit mask, so the flag is masked out and other flags may be set beside it.
  EXPECT_EQ(plain.front().options & platform::ui::AnimationOptions::curveEaseOut,
            platform::ui::AnimationOptions::curveEaseOut);
  const auto springs = animationLog().ofKind(AnimationKind::spring);
  ASSERT_EQ(springs.size(), 1u);
  EXPECT_EQ(springs[0].duration, 0.63);
  EXPECT_EQ(springs[0].dampingRatio, std::optional<double>(0.5196152422706631));
  EXPECT_EQ(springs[0].initialVelocity, std::optional<double>(0));
  setState(State::closed);
  EXPECT_EQ(main->constant(), 0);
  EXPECT_EQ(expand->constant(), 34);
}

TEST_F(MainCheckButtonTest, AllClearHidesAfterTwoSecondsButANewerBadgeStays) {
  showTop(Button::AllClear{});
  EXPECT_EQ(impacts(), 0u);  // an icon pops without a haptic
  advance(0.2);              // pop and settle
  // With the 0.2 s of settling this makes 2.19 s, just short of the hide at 2.2 s. The next step
  // reaches 2.21 s, where the state is already none while the fade is still under way.
  advance(1.99);
  EXPECT_FALSE(top()->isHidden());
  advance(0.02);  // 2.0 s after settling: none, then a 0.2 s fade
  EXPECT_EQ(button->topBadgeState(), Button::TopBadgeState(Button::None{}));
  advance(0.3);
  EXPECT_TRUE(top()->isHidden());

  // All clear, then a new check's mistakes a second later: they stay.
  showTop(Button::AllClear{});
  advance(1);
  showTop(Button::Mistakes{2, true});
  // The hide of the first badge falls due about 1.2 s into this wait. It must leave the newer
  // badge alone: neither state, visibility nor alpha may change.
  advance(4);
  EXPECT_EQ(button->topBadgeState(), Button::TopBadgeState(Button::Mistakes{}));
  EXPECT_FALSE(top()->isHidden());
  EXPECT_EQ(colourOf(*top()), "CorrectionRed");
  EXPECT_EQ(top()->alpha(), 1);

  // A locked toolbar stays too.
  showTop(Button::LockedToolbar{});
  advance(10);
  EXPECT_FALSE(top()->isHidden());
}

TEST_F(MainCheckButtonTest, TheBottomBadgeShowsALostConnectionOnly) {
  button->setBottomBadgeState(Button::BottomBadgeState::connectionIssue);
  button->updateBottomBadge();
  runUntilIdle();
  EXPECT_FALSE(bottom()->isHidden());
  EXPECT_EQ(colourOf(*bottom()), "stiloraDarkGray");
  EXPECT_EQ(impacts(), 1u);
  EXPECT_TRUE(button->bottomBadgeIconImageView.lock()->image());
  advance(1);
  EXPECT_EQ(bottom()->alpha(), 1);
  // An error leaves the badge as it is.
  button->setBottomBadgeState(Button::BottomBadgeState::error);
  button->updateBottomBadge();
  runUntilIdle();
  EXPECT_FALSE(bottom()->isHidden());
  // The count runs from the start of the test, so a total still at one means that the error
  // refresh played nothing.
  EXPECT_EQ(impacts(), 1u);
  button->setBottomBadgeState(Button::BottomBadgeState::none);
  button->updateBottomBadge();
  runUntilIdle();
  EXPECT_TRUE(bottom()->isHidden());
}

TEST_F(MainCheckButtonTest, TapsAreGuardedAfterALongPress) {
  // A tap is dropped until 0.5 s have passed since either long press began. The limit itself
  // already lets it through: 0.4999 s blocks, 0.5 s toggles.
  const struct {
    std::function<void()> press;
    double wait;
    bool toggles;
  } cases[] = {
      {[&] { button->debugTapGesture(GestureRecognizerState::began); }, 0.4999, false},
      {[&] { button->debugTapGesture(GestureRecognizerState::began); }, 0.5, true},
      {[&] { button->didTapAndHoldButton(GestureRecognizerState::began); }, 0.4999, false},
      {[&] { button->didTapAndHoldButton(GestureRecognizerState::began); }, 0.5, true},
  };
  for (const auto& c : cases) {
    c.press();
    advance(c.wait);
    // The long press has itself called the delegate, so its entry is removed before the tap is
    // judged by whether the list is empty.
    recorder->calls.clear();
    const size_t before = impacts();
    button->didTapButton();
    EXPECT_EQ(!recorder->calls.empty(), c.toggles) << c.wait;
    // A tap plays the shared light impact and a new one.
    EXPECT_EQ(impacts() - before, c.toggles ? 2u : 0u);
    // Outlasts the guard, so that one row's press cannot block the tap of the next. The recorder
    // never opens the toolbar, so it stays closed, as the language rows need.
    advance(1);
  }
}

TEST_F(MainCheckButtonTest, TheLanguageLongPressWorksOnlyWhileClosed) {
  button->didTapAndHoldButton(GestureRecognizerState::changed);
  EXPECT_TRUE(recorder->calls.empty());
  setState(State::opened);
  button->didTapAndHoldButton(GestureRecognizerState::began);
  EXPECT_TRUE(recorder->calls.empty());
  setState(State::closed);
  button->didTapAndHoldButton(GestureRecognizerState::began);
  // Follows the language press with no time between: the guard holds back taps, not another long
  // press. The ended state after it must add no second call.
  button->debugTapGesture(GestureRecognizerState::began);
  button->debugTapGesture(GestureRecognizerState::ended);
  EXPECT_EQ(recorder->calls,
            (std::vector<std::string>{"showKeyboardLanguageSwitcher", "toggleKeyboardDebugMode"}));
}

TEST_F(MainCheckButtonTest, ThePressShrinksTheButtonAndOnlyEndsRestoreIt) {
  const auto outer = button->mainOuterContainerView.lock();
  const auto inner = button->mainInnerContainerView.lock();
  button->didPressButton(GestureRecognizerState::began);
  EXPECT_EQ(outer->transform(), AffineTransform::makeScale(0.98, 0.98));
  EXPECT_EQ(inner->layer()->shadowRadius(), 2);
  EXPECT_EQ(animationLog().records().back().duration, 0.1);
  // A failed gesture leaves the button shrunk; the cancelled one after it restores scale and
  // shadow.
  button->didPressButton(GestureRecognizerState::failed);
  EXPECT_EQ(outer->transform(), AffineTransform::makeScale(0.98, 0.98));
  button->didPressButton(GestureRecognizerState::cancelled);
  EXPECT_EQ(outer->transform(), AffineTransform::identity());
  EXPECT_EQ(inner->layer()->shadowOpacity(), 0.4);
}

TEST_F(MainCheckButtonTest, ThePulseEndsOnAGrowStepAndAFailedCheckShowsTheConnectionBadge) {
  // Both badges are shown first, so that finding them hidden after the start proves that loading
  // hides them.
  showTop(Button::Mistakes{2, false});
  button->setBottomBadgeState(Button::BottomBadgeState::connectionIssue);
  button->updateBottomBadge();
  runUntilIdle();
  button->startLoadingAnimation();
  // The flag is set by the call itself, before the queue has run the scheduled start of the pulse.
  EXPECT_TRUE(button->isLoading());
  runUntilIdle();
  EXPECT_TRUE(top()->isHidden());
  EXPECT_TRUE(bottom()->isHidden());
  const auto inner = button->mainInnerContainerView.lock();
  const auto oval = button->mainPulseOvalView.lock();
  // A view's transform reads as the target of the running step, so 0.9 means shrinking and
  // identity means growing, even partway through.
  EXPECT_EQ(inner->transform(), AffineTransform::makeScale(0.9, 0.9));
  advance(2.0);  // into the grow step of the first cycle
  EXPECT_EQ(inner->transform(), AffineTransform::identity());
  advance(0.9);  // back in a shrink step
  EXPECT_EQ(inner->transform(), AffineTransform::makeScale(0.9, 0.9));

  button->stopLoadingAnimation(false);
  runUntilIdle();
  // The shrink step was cut where it stood: a grow step follows, and the
  // 0.3 s reset runs beside it.
  EXPECT_EQ(inner->transform(), AffineTransform::identity());
  EXPECT_EQ(oval->transform().a, 1);
  EXPECT_TRUE(bottom()->isHidden());
  // Passes the end of the 0.3 s reset, which the connection badge waits for; just before this it
  // is still hidden.
  advance(0.31);
  runUntilIdle();
  EXPECT_EQ(button->bottomBadgeState(), Button::BottomBadgeState::connectionIssue);
  EXPECT_FALSE(bottom()->isHidden());
  advance(5);
  EXPECT_EQ(inner->transform(), AffineTransform::identity());
  for (const auto& animator : runningAnimators()) EXPECT_FALSE(animator->isRunning());
}

// The keyboard may be closed or rebuilt while a check is still loading: the
// pulse of a button whose views are gone stops instead of stopping the process.
TEST_F(MainCheckButtonTest, ThePulseOfAReleasedButtonStopsQuietly) {
  button->startLoadingAnimation();
  runUntilIdle();
  // Copied while the button still exists, since its members cannot be reached after the reset.
  const std::weak_ptr<platform::ui::View> inner = button->mainInnerContainerView;
  ASSERT_FALSE(inner.expired());
  // The window holds the view as a subview, so it has to let go too before the views can be
  // released.
  button->view()->removeFromSuperview();
  button.reset();
  // Checked before any time passes: the pulse animators still in the list must not keep the views
  // alive.
  EXPECT_TRUE(inner.expired());
  advance(5);
  runUntilIdle();
  for (const auto& animator : runningAnimators()) EXPECT_FALSE(animator->isRunning());
}

}  // namespace
}  // namespace stilora
