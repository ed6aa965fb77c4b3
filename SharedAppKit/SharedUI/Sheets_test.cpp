/*
 * Checks where the two kinds of sheet place their content, how they dim what lies behind, and
 * which presentation a delegate hands out. The geometry tests build presentation controllers
 * directly, without running a transition; the later ones go through present() and let it finish
 * with advance(). A transition is judged by the end values found on the views right after the call
 * and, for the modal sheet, by the springs in animationLog(), cleared before the step being
 * measured. Tests that need a pad set the device profile first and then create a window of their
 * own, because the fixture's window_ exists before the test body runs.
 */
#include "SharedAppKit/SharedUI/Sheets.h"

#include <gtest/gtest.h>

#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTest.h"

namespace sharedappkit {
namespace {

using namespace platform::ui;

// The constructor body runs after both members are built, so root_ is in window_ before a test
// starts. Tests on the default screen use root_ as the presenting controller.
class SheetsTest : public platform::ui::testing::UiTest {
 protected:
  std::shared_ptr<Window> window_ = std::make_shared<Window>();
  std::shared_ptr<ViewController> root_ = std::make_shared<ViewController>();
  SheetsTest() { window_->setRootViewController(root_); }

  // Returns content that is not yet presented; its preferred size is the one input the frame
  // calculations are tested with.
  std::shared_ptr<ViewController> presented(Size preferred) {
    auto controller = std::make_shared<ViewController>();
    controller->preferredContentSize = preferred;
    return controller;
  }
};

TEST_F(SheetsTest, ModalSheetIsCentredAndCappedInItsContainer) {
  struct Case {
    Size preferred;
    Rect frame;
  };
  // On each axis the origin is half of what remains: (1024 - 540) / 2 = 242 and (768 - 620) / 2 =
  // 74. The oversized request is cut to the container less 22 points on each side, 1024 - 44 = 980
  // by 768 - 44 = 724.
  for (const Case& c :
       {Case{{540, 620}, {242, 74, 540, 620}}, Case{{2000, 2000}, {22, 22, 980, 724}}}) {
    auto content = presented(c.preferred);
    auto sheet = std::make_shared<ModalSheetPresentationController>(content, root_);
    auto container = std::make_shared<View>(Rect{0, 0, 1024, 768});
    sheet->setContainerView(container);
    EXPECT_EQ(sheet->frameOfPresentedViewInContainerView(), c.frame);
  }
  // This controller never gets a container view, so there is nothing to centre in. Its dimming
  // view must exist all the same, black at 40 percent.
  ModalSheetPresentationController alone(presented({540, 620}), root_);
  EXPECT_EQ(alone.frameOfPresentedViewInContainerView(), Rect{}) << "no container: all zeros";
  EXPECT_EQ(alone.dimmingView()->backgroundColor(), Color::white(0, 0.4));
}

TEST_F(SheetsTest, HalfSheetLeavesSixtyFourPointsOfScreenAndDimsByStyle) {
  struct Case {
    double preferredHeight;
    Rect frame;
  };
  // The default screen is 390 x 844.
  for (const Case& c :
       {Case{0, {0, 844, 390, 0}}, Case{300, {0, 544, 390, 300}}, Case{5000, {0, 64, 390, 780}}}) {
    // The preferred width of 0 plays no part, since the sheet takes the full 390 points. The
    // height sets the top edge: 844 - 300 = 544, while 5000 is capped at 844 - 64 = 780 and so
    // starts at y 64.
    auto content = presented({0, c.preferredHeight});
    auto sheet = HalfSheetPresentationController::make(content, root_, false, 12);
    EXPECT_EQ(sheet->frameOfPresentedViewInContainerView(), c.frame) << c.preferredHeight;
  }
  struct StyleCase {
    UserInterfaceStyle style;
    double alpha;
  };
  for (const StyleCase& c :
       {StyleCase{UserInterfaceStyle::light, 0.4}, StyleCase{UserInterfaceStyle::dark, 0.6}}) {
    // The style is put on the presenting view before the sheet is made, and a new sheet is made
    // for each style, so neither case can inherit the other's dimming colour.
    root_->view()->setOverrideUserInterfaceStyle(c.style);
    auto sheet = HalfSheetPresentationController::make(presented({0, 100}), root_, false, 12);
    EXPECT_EQ(sheet->dimmingView()->backgroundColor(), Color::white(0, c.alpha));
  }
}

TEST_F(SheetsTest, TheDelegatePicksTheModalSheetOnlyForRegularWidthWhenAsked) {
  struct Case {
    const char* profile;
    bool modally;
    bool expectModal;
  };
  // The modal sheet needs both conditions: a phone that asks for it still gets the half sheet, and
  // so does a pad that does not ask.
  for (const Case& c : {Case{"390x844@3", true, false}, Case{"pad-810x1080@2", false, false},
                        Case{"pad-810x1080@2", true, true}}) {
    context().setProfile(*DeviceProfile::builtin(c.profile));
    auto window = std::make_shared<Window>();
    auto source = std::make_shared<ViewController>();
    window->setRootViewController(source);
    SheetPresentation delegate(c.modally, 12, true);
    auto controller = delegate.presentationController(presented({540, 620}), source, source);
    // The cast yields null for any other controller type, so this one comparison covers both
    // outcomes.
    EXPECT_EQ(dynamic_cast<ModalSheetPresentationController*>(controller.get()) != nullptr,
              c.expectModal)
        << c.profile;
    // The custom animator goes with the modal sheet; for the half sheet the delegate returns null.
    EXPECT_EQ(delegate.animationControllerForPresented(nullptr, source, source) != nullptr,
              c.expectModal);
    EXPECT_EQ(controller->presentationStyle(), ModalPresentationStyle::custom);
  }
}

TEST_F(SheetsTest, PresentingAHalfSheetRoundsTheTopAndFadesTheDimmingIn) {
  auto sheet = presented({0, 300});
  auto delegate = std::make_shared<SheetPresentation>(false, 12, true);
  sheet->modalPresentationStyle = ModalPresentationStyle::custom;
  sheet->transitioningDelegate = delegate;
  // The controller is read back from the sheet afterwards, so this also shows that the delegate
  // was consulted during the presentation.
  root_->present(sheet, true);
  auto controller =
      std::dynamic_pointer_cast<HalfSheetPresentationController>(sheet->presentationController());
  ASSERT_TRUE(controller);
  EXPECT_EQ(sheet->view()->layer()->cornerRadius(), 12);
  EXPECT_EQ(sheet->view()->layer()->maskedCorners,
            unsigned(RectCorner::topLeft | RectCorner::topRight));
  // No time has passed yet: the animation has already written its end value to the view, and
  // advance() below only lets the transition finish.
  EXPECT_EQ(controller->dimmingView()->alpha(), 1) << "faded in alongside the transition";
  EXPECT_EQ(controller->dimmingView()->superview(), controller->containerView());
  advance(1);
  EXPECT_EQ(root_->presentedViewController(), sheet);
  // A tap on the dimmed area dismisses.
  controller->dismissPresentedVC();
  advance(1);
  EXPECT_EQ(root_->presentedViewController(), nullptr);
  EXPECT_EQ(controller->dimmingView()->superview(), nullptr);
}

TEST_F(SheetsTest, TheModalAnimatorsRecordTheirSpringsAndTheDismissalSlidesDown) {
  context().setProfile(*DeviceProfile::builtin("pad-810x1080@2"));
  auto window = std::make_shared<Window>();
  auto root = std::make_shared<ViewController>();
  window->setRootViewController(root);
  turn();
  // 880 high in a 1080-point container: centred at y 100.
  auto sheet = presented({540, 880});
  auto delegate = std::make_shared<SheetPresentation>(true, 12, false);
  sheet->modalPresentationStyle = ModalPresentationStyle::custom;
  sheet->transitioningDelegate = delegate;
  animationLog().clear();
  root->present(sheet, true);
  // A fatal assertion, because the lines below index both records. The first spring moves the
  // sheet up and the second fades it in.
  ASSERT_EQ(animationLog().ofKind(AnimationKind::spring).size(), 2u);
  // Copied by value, so the record does not depend on the lifetime of the list ofKind() returns.
  const auto rise = animationLog().ofKind(AnimationKind::spring)[0];
  EXPECT_EQ(rise.duration, 0.8);
  EXPECT_EQ(rise.dampingRatio, 0.4330127018922193);
  EXPECT_EQ(rise.options, AnimationOptions::curveEaseOut);
  const auto fade = animationLog().ofKind(AnimationKind::spring)[1];
  EXPECT_EQ(fade.duration, 0.3);
  EXPECT_EQ(fade.dampingRatio, 1.0);
  EXPECT_EQ(fade.options, 0x20002u);
  // Both springs have already left their end values on the view, although the clock has not moved.
  EXPECT_EQ(sheet->view()->alpha(), 1);
  EXPECT_TRUE(sheet->view()->transform().isIdentity());
  advance(1);
  turn();
  // Centred in 810 x 1080: (810 - 540) / 2 = 135 and (1080 - 880) / 2 = 100.
  EXPECT_EQ(sheet->view()->frame(), (Rect{135, 100, 540, 880}));
  EXPECT_EQ(sheet->view()->layer()->cornerRadius(), 15) << "the delegate's radius is ignored";
  ASSERT_TRUE(sheet->view()->layer()->shadowPath);

  // Drops the presentation's two springs, so that the count below covers the dismissal alone.
  animationLog().clear();
  // Keeps the view at hand, so its final state can still be checked after the controller has been
  // dismissed.
  auto view = sheet->view();
  root->dismiss(true);
  ASSERT_EQ(animationLog().ofKind(AnimationKind::spring).size(), 1u);
  EXPECT_EQ(animationLog().ofKind(AnimationKind::spring)[0].duration, 0.3);
  // The sheet rested at y 100, so the dismissal moves it 50 points down while it fades to 0.
  EXPECT_EQ(view->frame().minY(), 150);
  EXPECT_EQ(view->alpha(), 0);
  advance(1);
  EXPECT_EQ(view->superview(), nullptr);
  EXPECT_EQ(root->presentedViewController(), nullptr);
}

}  // namespace
}  // namespace sharedappkit
