/*
 * These tests run flows against a real window and check which controller ends up presented, pushed
 * or set, and whether the completion ran. Each flow test gives a controller a sequence, calls
 * showNextViewController() and inspects the presentation chain or the navigation stack. Where a
 * result depends on a finished presentation or dismissal, settle() comes between the call and the
 * check. The remaining tests cover the bare queue, the status bar answers and the launch bar's
 * tint.
 */
#include "SharedAppKit/SharedUI/ViewSequences.h"

#include <gtest/gtest.h>

#include "SharedAppKit/SharedUI/Palette.h"
#include "platform/dispatch/NotificationCenter.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTest.h"

namespace sharedappkit {
namespace {

using namespace platform::ui;
using Element = ViewSequenceElement;

// The sequence is a public field, so a test can start with none and assign one later. Null means
// no flow at all, which ends differently from an empty queue.
class FlowController : public ViewController, public ViewSequenceViewController {
 public:
  std::shared_ptr<ViewSequence> viewSequence() const override { return sequence; }
  void setViewSequence(std::shared_ptr<ViewSequence> s) override { sequence = std::move(s); }
  std::shared_ptr<ViewSequence> sequence;
};

// The body is empty because the navigation controllers look only for the marker base, by
// dynamic_cast.
class DarkController : public ViewController, public DarkStatusBarStyledViewController {};

// The full-screen flag is static and outlives a test, so the constructor resets it; otherwise a
// value left by one test would change the styles seen in the next.
class ViewSequencesTest : public platform::ui::testing::UiTest {
 protected:
  std::shared_ptr<Window> window_ = std::make_shared<Window>();
  std::shared_ptr<FlowController> root_ = std::make_shared<FlowController>();
  ViewSequencesTest() {
    window_->setRootViewController(root_);
    ViewSequenceController::shouldPresentInitialVCInFullScreen = false;
  }
  // Gives presentations and dismissals time to complete, together with the calls chained in their
  // completions.
  void settle() {
    advance(1);
    turn();
  }
};

TEST(ViewSequenceControllerTest, StepsComeOutInOrderOnce) {
  ViewSequenceController sequence;
  // An empty sequence is asked first, to show that it answers nullopt instead of failing.
  EXPECT_FALSE(sequence.nextViewSequenceElement());
  EXPECT_FALSE(sequence.hasNextElement());
  for (const char* name : {"a", "b", "c"}) sequence.append({Element::PostNotification{name}});
  for (const char* name : {"a", "b", "c"}) {
    auto next = sequence.nextViewSequenceElement();
    ASSERT_TRUE(next);
    EXPECT_EQ(std::get<Element::PostNotification>(next->step).name, name);
  }
  EXPECT_FALSE(sequence.hasNextElement());
}

TEST_F(ViewSequencesTest, StackedPresentationsCloseTopFirstThenTheNextStepShows) {
  auto sequence = std::make_shared<ViewSequenceController>();
  auto next = std::make_shared<ViewController>();
  // The step is queued before anything is presented, so the test also shows that clearing the
  // screens doesn't use it up.
  sequence->append({Element::ShowViewController{next, Element::SequenceNavigationType::push}});
  root_->sequence = sequence;
  auto first = std::make_shared<ViewController>();
  auto second = std::make_shared<ViewController>();
  root_->present(first, false);
  settle();
  first->present(second, false);
  settle();

  bool completed = false;
  // One call takes three rounds: it dismisses `second`, then `first`, and in the third finds
  // nothing presented and shows the step. The completion is handed along and runs in that last
  // round.
  showNextViewController(root_, false, false, [&completed] { completed = true; });
  settle();
  EXPECT_EQ(first->presentedViewController(), nullptr);
  auto wrapper = std::dynamic_pointer_cast<PortraitOnlyNavigationViewController>(
      root_->presentedViewController());
  ASSERT_TRUE(wrapper) << "no navigation controller: the step is wrapped and presented";
  EXPECT_EQ(wrapper->topViewController(), next);
  EXPECT_TRUE(wrapper->isModalInPresentation);
  // The call isn't an initial presentation and the flag is false, so the form sheet is used.
  EXPECT_EQ(wrapper->modalPresentationStyle, ModalPresentationStyle::formSheet);
  EXPECT_TRUE(completed);
}

TEST_F(ViewSequencesTest, ANotificationStepPostsThenShowsTheNextAsNonInitial) {
  auto sequence = std::make_shared<ViewSequenceController>();
  auto next = std::make_shared<ViewController>();
  sequence->append({Element::PostNotification{"onboardingStep"}});
  sequence->append({Element::ShowViewController{next, Element::SequenceNavigationType::push}});
  root_->sequence = sequence;
  int posts = 0;
  auto token = platform::dispatch::NotificationCenter::defaultCenter()->addObserver(
      "onboardingStep", nullptr, [&posts](const platform::dispatch::Notification&) { ++posts; });
  // The call starts as an initial presentation, which on a phone would give full screen. The
  // notification step passes false on, and that is what the style check below detects.
  showNextViewController(root_, true, false);
  // There is no settle() before this check: the post and the following presentation both happen
  // inside the call.
  EXPECT_EQ(posts, 1);
  auto wrapper = std::dynamic_pointer_cast<PortraitOnlyNavigationViewController>(
      root_->presentedViewController());
  ASSERT_TRUE(wrapper);
  EXPECT_EQ(wrapper->modalPresentationStyle, ModalPresentationStyle::formSheet)
      << "after a notification the step is no longer the initial one";
  platform::dispatch::NotificationCenter::defaultCenter()->removeObserver(token);
}

TEST_F(ViewSequencesTest, AClosureStepEndsTheRunWithoutTheCompletion) {
  auto sequence = std::make_shared<ViewSequenceController>();
  int ran = 0;
  sequence->append({Element::RunClosure{[&ran] { ++ran; }}});
  // This second step is there to stay behind. If the closure step went on to the next one, the
  // queue would be empty at the end.
  sequence->append({Element::PostNotification{"never"}});
  root_->sequence = sequence;
  bool completed = false;
  showNextViewController(root_, false, false, [&completed] { completed = true; });
  EXPECT_EQ(ran, 1);
  EXPECT_FALSE(completed);
  EXPECT_TRUE(sequence->hasNextElement());
}

TEST_F(ViewSequencesTest, InANavigationStackStepsPushOrSetAndTheEndPopsOrDismisses) {
  // The stack starts with one controller and gets two pushes. That leaves enough below `inner` for
  // a pop to be possible.
  auto navigation = std::make_shared<NavigationController>(std::make_shared<ViewController>());
  root_->present(navigation, false);
  settle();
  // `inner` has no sequence yet, and that is the condition for being popped instead of dismissed.
  auto inner = std::make_shared<FlowController>();
  navigation->pushViewController(std::make_shared<ViewController>(), false);
  navigation->pushViewController(inner, false);
  settle();
  ASSERT_EQ(navigation->viewControllers().size(), 3u);

  // No sequence at all: popped.
  bool completed = false;
  showNextViewController(inner, false, false, [&completed] { completed = true; });
  // Only `inner` leaves, so 3 controllers become 2.
  EXPECT_EQ(navigation->viewControllers().size(), 2u);
  EXPECT_TRUE(completed);

  navigation->pushViewController(inner, false);
  auto sequence = std::make_shared<ViewSequenceController>();
  auto replacement = std::make_shared<ViewController>();
  sequence->append(
      {Element::ShowViewController{replacement, Element::SequenceNavigationType::set}});
  // The same controller, pushed again, now has a flow, so the next call takes a step instead of
  // popping.
  inner->sequence = sequence;
  showNextViewController(inner, false, false);
  // A set step replaces the whole stack, so the three controllers, `inner` included, give way to
  // one.
  EXPECT_EQ(navigation->viewControllers(),
            (std::vector<std::shared_ptr<ViewController>>{replacement}));
  // The style was written onto the navigation controller that was already on screen, not onto a
  // new wrapper.
  EXPECT_EQ(navigation->modalPresentationStyle, ModalPresentationStyle::formSheet);

  // An exhausted sequence dismisses, even in a stack.
  navigation->pushViewController(inner, false);
  settle();
  // The stack holds two controllers, enough for a pop. The sequence is empty but not null, so
  // finish() dismisses the navigation controller from the root instead.
  showNextViewController(inner, false, false);
  settle();
  EXPECT_EQ(root_->presentedViewController(), nullptr);
}

TEST_F(ViewSequencesTest, TheFirstScreenIsFullScreenOnPhonesAndAFormSheetOnTablets) {
  struct Case {
    const char* profile;
    bool flag;
    ModalPresentationStyle style;
    uint64_t orientations;
  };
  // On the phone the first screen is full screen although the flag is false. On the pad the flag
  // decides: false gives a form sheet, which allows all orientations (30), and true gives full
  // screen, which is held to portrait (2).
  for (const Case& c : {Case{"390x844@3", false, ModalPresentationStyle::fullScreen, 2},
                        Case{"pad-810x1080@2", false, ModalPresentationStyle::formSheet, 30},
                        Case{"pad-810x1080@2", true, ModalPresentationStyle::fullScreen, 2}}) {
    // The profile is switched before the window and controllers are made, and each case builds its
    // own, so no screen presented in an earlier case is dismissed first.
    context().setProfile(*DeviceProfile::builtin(c.profile));
    ViewSequenceController::shouldPresentInitialVCInFullScreen = c.flag;
    auto window = std::make_shared<Window>();
    auto root = std::make_shared<FlowController>();
    window->setRootViewController(root);
    auto sequence = std::make_shared<ViewSequenceController>();
    sequence->append({Element::ShowViewController{std::make_shared<ViewController>(),
                                                  Element::SequenceNavigationType::push}});
    root->sequence = sequence;
    showNextViewController(root, true, false);
    auto wrapper = std::dynamic_pointer_cast<PortraitOnlyNavigationViewController>(
        root->presentedViewController());
    ASSERT_TRUE(wrapper) << c.profile;
    EXPECT_EQ(wrapper->modalPresentationStyle, c.style) << c.profile;
    EXPECT_EQ(wrapper->supportedInterfaceOrientations(), c.orientations) << c.profile;
  }
  // An ASSERT failure in the loop would leave before this line; the fixture's constructor then
  // does the reset for the next test.
  ViewSequenceController::shouldPresentInitialVCInFullScreen = false;
}

TEST_F(ViewSequencesTest, StatusBarAnswersAndTheLaunchBarTint) {
  NavigationController empty;
  EXPECT_EQ(empty.preferredStatusBarStyle(), StatusBarStyle::lightContent);
  NavigationController dark(std::make_shared<DarkController>());
  EXPECT_EQ(dark.preferredStatusBarStyle(), StatusBarStyle::defaultStyle);
  NavigationController plain(std::make_shared<ViewController>());
  EXPECT_EQ(plain.preferredStatusBarStyle(), StatusBarStyle::lightContent);
  PortraitOnlyNavigationViewController portraitEmpty;
  EXPECT_EQ(portraitEmpty.preferredStatusBarStyle(), StatusBarStyle::lightContent);
  PortraitOnlyNavigationViewController portraitDark(std::make_shared<DarkController>());
  EXPECT_EQ(portraitDark.preferredStatusBarStyle(), StatusBarStyle::defaultStyle);
  // The same plain controller gives light content in NavigationController above. Here the wrapper
  // passes the question on to the controller itself.
  PortraitOnlyNavigationViewController portraitPlain(std::make_shared<ViewController>());
  EXPECT_EQ(portraitPlain.preferredStatusBarStyle(), StatusBarStyle::defaultStyle)
      << "the top controller's own answer";

  LaunchNavigationBar framed(Rect{0, 0, 390, 44});
  ASSERT_TRUE(framed.barTintColor);
  const auto light = TraitCollection::withUserInterfaceStyle(UserInterfaceStyle::light);
  const auto dark2 = TraitCollection::withUserInterfaceStyle(UserInterfaceStyle::dark);
  // The tint is one colour that resolves differently for each appearance, so the bar needs no
  // update when the appearance changes.
  EXPECT_EQ(framed.barTintColor->resolvedColor(light), Color::displayP3(0.1, 0.6, 1, 1));
  EXPECT_EQ(framed.barTintColor->resolvedColor(dark2), Color::displayP3(0, 0, 0, 1));
  // Only the constructor taking a frame assigns the tint; the default one leaves it unset.
  EXPECT_FALSE(LaunchNavigationBar().barTintColor);
}

}  // namespace
}  // namespace sharedappkit
