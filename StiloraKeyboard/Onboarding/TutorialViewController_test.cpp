/*
 * Runs the tutorial panel on simulated screens and checks which controls show, where the pages
 * come to rest and how the shared picture looks between them. The fixture makes the panel from its
 * storyboard, puts it in a window, forces a layout pass and drains the queue, so a test starts
 * with the pages built. Tests then call actions or set an offset by hand, and advance the clock
 * where a scroll needs time to arrive. A recorder acts as the delegate and keeps the calls in
 * order.
 */
#include "StiloraKeyboard/Onboarding/TutorialViewController.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTest.h"

namespace stilora {
namespace {

using platform::ui::AffineTransform;
using platform::ui::Point;
using platform::ui::Rect;

struct Recorder : TutorialViewControllerDelegate {
  std::vector<std::string> calls;
  void tutorialViewControllerDidSkip(TutorialViewController&) override { calls.push_back("skip"); }
  void tutorialViewControllerDidFinish(TutorialViewController&) override {
    calls.push_back("finish");
  }
};

// The tutorial panel on a screen of the given profile, laid out once so
// that its view is added, and a turn later with its pages built.
class TutorialTest : public platform::ui::testing::UiTest {
 protected:
  explicit TutorialTest(const char* profile = "375x667@2")
      : UiTest(*platform::ui::DeviceProfile::builtin(profile)) {
    // Registration has to come before the lookup by name in the next statement.
    registerTutorialStoryboard();
    panel = std::dynamic_pointer_cast<TutorialViewController>(
        platform::ui::Storyboard::named("TutorialViewController")
            .instantiateInitialViewController());
    panel->delegate = recorder;
    panel->view()->setFrame(Rect(0, 0, 343, 230));
    window->addSubview(panel->view());
    // The panel adds its tutorial view in this layout pass; without it `tutorialView` would still
    // be empty below.
    panel->view()->layoutIfNeeded();
    // The pages are built on a later turn of the main queue, so `slides` stays empty until the
    // queue has run.
    runUntilIdle();
    // Null when the panel added no view, which is why the tests begin with an assertion on
    // `tutorial`.
    tutorial = panel->tutorialView.lock();
  }
  // The body runs before the members are destroyed, so work due within the next second still finds
  // the panel and the window alive.
  ~TutorialTest() override { advance(1); }

  // True means visible, the reverse of `isHidden`. The defaulted comparison lets one expectation
  // check all four flags.
  struct Controls {
    bool skip, back, next, picture;
    friend bool operator==(const Controls&, const Controls&) = default;
  };
  Controls shown() const {
    return {!tutorial->skipTutorialButton.lock()->isHidden(),
            !tutorial->backwardButton.lock()->isHidden(),
            !tutorial->forwardButton.lock()->isHidden(), !tutorial->imageView.lock()->isHidden()};
  }
  int page() const { return tutorial->pageControl.lock()->currentPage(); }
  // Calls the scroll callback itself after moving the offset, so a test does not depend on the
  // scroll view reporting the change.
  void scrollTo(double offset) {
    auto scroller = tutorial->scrollView.lock();
    scroller->setContentOffset(Point(offset, 0));
    tutorial->scrollViewDidScroll(*scroller);
  }

  std::shared_ptr<platform::ui::Window> window =
      std::make_shared<platform::ui::Window>(Rect(0, 0, 400, 300));
  std::shared_ptr<TutorialViewController> panel;
  std::shared_ptr<KeyboardTutorialView> tutorial;
  // The panel holds its delegate weakly, so the fixture must own the recorder or it would be gone
  // before the first call.
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(TutorialTest, EachPageShowsItsControls) {
  ASSERT_TRUE(tutorial);
  EXPECT_EQ(panel->containerStyle(), DetailContainerStyle::tutorial);
  EXPECT_EQ(tutorial->superview(), panel->view());
  ASSERT_EQ(tutorial->slides.size(), 8u);
  EXPECT_EQ(tutorial->pageControl.lock()->numberOfPages(), 8);
  EXPECT_EQ(tutorial->skipTutorialButton.lock()->title(platform::ui::ControlState::normal),
            std::optional<std::string>("Skip"));
  const auto scroller = tutorial->scrollView.lock();
  // Each page is as wide as the 343-point card: eight pages take 2744 points, and the page at
  // index 2 starts at 686.
  EXPECT_EQ(scroller->contentSize().width, 8 * 343.0);
  EXPECT_EQ(tutorial->slides[2]->frame(), Rect(2 * 343.0, 0, 343, 230));
  const struct {
    int page;
    Controls controls;
  } cases[] = {
      {0, {true, false, true, true}},
      {3, {true, true, true, true}},
      {7, {false, true, false, false}},
  };
  // The page number goes in directly, without scrolling, so only the choice of controls is tested
  // here.
  for (const auto& c : cases) {
    tutorial->updateControls(c.page);
    EXPECT_EQ(shown(), c.controls) << c.page;
  }
  const auto last = tutorial->slides.back();
  EXPECT_FALSE(last->finishTutorialContainerView.lock()->isHidden());
  EXPECT_EQ(last->containerViewCenterYConstraint.lock()->constant(), 0);
  EXPECT_EQ(last->finishTutorialButton.lock()->title(platform::ui::ControlState::normal),
            std::optional<std::string>("Finish Tutorial"));
  EXPECT_TRUE(tutorial->slides[0]->finishTutorialContainerView.lock()->isHidden());
  // The centre constraint is 10 on a page without the finish button and 0 on the last page, which
  // has it.
  EXPECT_EQ(tutorial->slides[0]->containerViewCenterYConstraint.lock()->constant(), 10);
}

TEST_F(TutorialTest, NextAndBackStopAtTheEnds) {
  ASSERT_TRUE(tutorial);
  tutorial->backwardButtonAction();
  EXPECT_EQ(page(), 0);
  tutorial->forwardButtonAction();
  EXPECT_EQ(page(), 1);
  // The page control has moved at once, but the offset is read only after half a second, when the
  // scroll has arrived.
  advance(0.5);
  EXPECT_EQ(tutorial->scrollView.lock()->contentOffset().x, 343);
  tutorial->backwardButtonAction();
  EXPECT_EQ(page(), 0);
  for (int i = 0; i < 10; ++i) tutorial->forwardButtonAction();
  // Ten steps from page 0 would pass the end; the page stops at 7, the last index of eight.
  EXPECT_EQ(page(), 7);
  advance(0.5);
  EXPECT_EQ(tutorial->scrollView.lock()->contentOffset().x, 7 * 343.0);
}

TEST_F(TutorialTest, BetweenLaterPagesThePictureFadesAndSinks) {
  ASSERT_TRUE(tutorial);
  const auto picture = tutorial->imageView.lock();
  // First to second: the controls switch halfway, the picture stays.
  scrollTo(343 * 0.4);
  EXPECT_EQ(tutorial->currentSlideNumber, 0);
  scrollTo(343 * 0.6);
  EXPECT_EQ(tutorial->currentSlideNumber, 1);
  EXPECT_EQ(picture->alpha(), 1);
  // From the second page on.
  scrollTo(343 * 1.25);
  // A quarter of the way past page 1 the alpha is 1 - 2 × 0.25 = 0.5 and the shift 20 × 0.25 = 5
  // points. Halfway they reach 0 and 10.
  EXPECT_DOUBLE_EQ(picture->alpha(), 0.5);
  EXPECT_EQ(picture->transform(), AffineTransform::makeTranslation(0, 5));
  scrollTo(343 * 1.5);
  EXPECT_DOUBLE_EQ(picture->alpha(), 0);
  EXPECT_EQ(picture->transform(), AffineTransform::makeTranslation(0, 10));
  EXPECT_EQ(tutorial->currentSlideNumber, 2);
  scrollTo(343 * 2);
  tutorial->scrollViewDidEndDecelerating(*tutorial->scrollView.lock());
  EXPECT_EQ(page(), 2);
  EXPECT_EQ(picture->alpha(), 1);

  // A view without width has no pages: nothing changes, frames stay finite.
  tutorial->setFrame(Rect(0, 0, 0, 230));
  scrollTo(343 * 4.3);
  tutorial->scrollViewDidEndDragging(*tutorial->scrollView.lock(), false);
  EXPECT_EQ(tutorial->currentSlideNumber, 2);
  EXPECT_EQ(page(), 2);
  // A page fraction divided by a zero width would spread into the picture's transform and from
  // there into its frame.
  const Rect f = picture->frame();
  EXPECT_TRUE(std::isfinite(f.origin.y) && std::isfinite(f.size.height));
}

TEST_F(TutorialTest, SkipAndFinishBothEndTheTutorial) {
  ASSERT_TRUE(tutorial);
  // Sending the touch event instead of calling the methods also tests the wiring from button to
  // view, panel and delegate.
  tutorial->skipTutorialButton.lock()->sendActions(platform::ui::ControlEvents::touchUpInside);
  tutorial->slides.back()->finishTutorialButton.lock()->sendActions(
      platform::ui::ControlEvents::touchUpInside);
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"skip", "finish"}));
  panel->delegate.reset();
  tutorial->skipTutorialButtonAction();  // nobody to tell
}

class NarrowTutorialTest : public TutorialTest {
 protected:
  NarrowTutorialTest() : TutorialTest("320x568@2") {}
};

TEST_F(NarrowTutorialTest, TheCardAndItsPagesShrinkOnASmallScreen) {
  ASSERT_TRUE(tutorial);
  EXPECT_EQ(tutorial->smallScreenProportion, 0.8396501457725948);
  EXPECT_EQ(tutorial->imageView.lock()->transform(),
            AffineTransform::makeScale(0.8396501457725948, 0.8396501457725948));
  ASSERT_EQ(tutorial->slides.size(), 8u);
  EXPECT_DOUBLE_EQ(tutorial->slides[0]->frame().size.width, 343 * 288 / 343.0);
  // 230 × 288 / 343 is about 193.12. The pages keep the fraction, whereas the tutorial view's own
  // frame, checked at the end, is a whole 193.
  EXPECT_DOUBLE_EQ(tutorial->slides[0]->frame().size.height, 230 * 288 / 343.0);
  EXPECT_DOUBLE_EQ(tutorial->scrollView.lock()->contentSize().width, 8 * 288.0);

  auto alone = KeyboardTutorialView::instantiate(true, {});
  ASSERT_TRUE(alone);
  // Made without the storyboard and without a layout pass, so `setupTutorialView` is tested alone
  // for the size it gives the card.
  auto fresh = std::make_shared<TutorialViewController>();
  fresh->view()->setFrame(Rect(0, 0, 320, 230));
  fresh->setupTutorialView();
  EXPECT_EQ(fresh->tutorialView.lock()->frame().size, (platform::ui::Size{288, 193}));
}

}  // namespace
}  // namespace stilora
