/*
 * Checks the touch feedback, progress drawing, hit area and title inset of the kit's buttons and
 * dimming view. Geometry is tested by setting values on a button and reading its layers or insets
 * back, with no touches involved. Press behaviour runs through a simulated finger in a real
 * window, where alpha shows the end value at once and animationLog() tells whether it was
 * animated, and how. The number of records matters as much as their content, because the buttons
 * must not start a fade they do not need.
 */
#include "SharedAppKit/SharedUI/TouchFeedbackViews.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/ui/EventSimulator.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTest.h"

namespace sharedappkit {
namespace {

using namespace platform::ui;
using TouchFeedbackTest = platform::ui::testing::UiTest;
// Shortens the expected angles, which are in radians.
constexpr double kPi = std::numbers::pi;

TEST_F(TouchFeedbackTest, ProgressRingGeometryFollowsTheButtonsSquare) {
  struct Case {
    Rect frame;
    double padding;
    double progress;
    Rect ring;
    double radius;
    Point center;
    double pieRadius;
  };
  // The cases are a square, a wide button, one with padding and progress above 1, and an odd side.
  // In the third the side is 40, so the ring starts at 10 + 3 = 13 and measures 40 - 6 = 34. In
  // the last the corner radius rounds 20.5 up to 21, while the pie keeps 20.5.
  for (const Case& c : {Case{{0, 0, 40, 40}, 2, 0.25, {2, 2, 36, 36}, 18, {20, 20}, 18},
                        Case{{0, 0, 60, 40}, 0, 0.5, {10, 0, 40, 40}, 20, {30, 20}, 20},
                        Case{{0, 0, 60, 40}, 3, 1.5, {13, 3, 34, 34}, 17, {30, 20}, 17},
                        Case{{0, 0, 41, 41}, 0, 0.1, {0, 0, 41, 41}, 21, {20.5, 20.5}, 20.5}}) {
    auto button = std::make_shared<ProgressButton>(c.frame);
    // With progress still 0 this draws nothing; the padding shows up when setProgress() draws.
    button->setPadding(c.padding);
    button->setProgress(c.progress);
    const double stored = std::min(c.progress, 1.0);
    EXPECT_EQ(button->progress(), stored);
    EXPECT_EQ(button->strokeLayer()->frame(), c.ring);
    EXPECT_EQ(button->strokeLayer()->cornerRadius(), c.radius) << "half the side, rounded";
    EXPECT_EQ(button->strokeLayer()->borderWidth(), 1.5);
    EXPECT_EQ(button->strokeLayer()->superlayer(), button->layer().get());
    EXPECT_EQ(button->imageView()->transform(), AffineTransform::makeScale(0, 0));
    // Stops the test here if there is no path, since the next line dereferences it.
    ASSERT_TRUE(button->progressLayer()->path());
    // A named copy, so that the references to its elements below stay valid.
    const Path pie = *button->progressLayer()->path();
    const auto& elements = pie.elements();
    // One arc and one line back to the centre make the wedge. std::get throws if an element is of
    // another kind, which also fails the test.
    ASSERT_EQ(elements.size(), 2u);
    const auto& arc = std::get<Path::Arc>(elements[0]);
    EXPECT_EQ(arc.center, c.center);
    EXPECT_EQ(arc.radius, c.pieRadius);
    // The angles come out of arithmetic with pi, so they are compared with a small tolerance; the
    // other values must match exactly.
    EXPECT_DOUBLE_EQ(arc.startAngle, -kPi / 2);
    EXPECT_DOUBLE_EQ(arc.endAngle, stored * 2 * kPi - kPi / 2);
    EXPECT_TRUE(arc.clockwise);
    EXPECT_EQ(std::get<Path::LineTo>(elements[1]).p, c.center);
    EXPECT_EQ(button->progressLayer()->fillColor, button->tintColor().cgColor());
  }
}

TEST_F(TouchFeedbackTest, ProgressClampsRefreshesOnChangeOnlyAndFollowsResizes) {
  auto button = std::make_shared<ProgressButton>(Rect{0, 0, 40, 40});
  button->setProgress(0.25);
  // A value set again must not redraw: a frame moved by hand stays.
  button->strokeLayer()->setFrame({1, 1, 1, 1});
  button->setProgress(0.25);
  EXPECT_EQ(button->strokeLayer()->frame(), (Rect{1, 1, 1, 1}));
  // A new value does redraw, which puts the ring back over the whole button and discards the frame
  // set by hand.
  button->setProgress(0.3);
  EXPECT_EQ(button->strokeLayer()->frame(), (Rect{0, 0, 40, 40}));

  // The square has a side of 40 in a width of 80, so it starts at (80 - 40) / 2 = 20. The progress
  // is left alone, so the redraw can come only from the resize.
  button->setFrame({0, 0, 80, 40});
  EXPECT_EQ(button->strokeLayer()->frame(), (Rect{20, 0, 40, 40})) << "a resize redraws";
  button->setBounds({0, 0, 20, 20});
  EXPECT_EQ(button->strokeLayer()->frame(), (Rect{0, 0, 20, 20}));

  // Clamped to 0, which differs from the stored 0.3, so the drawing is taken down: both layers
  // leave the button, the path is dropped and the icon returns to full scale.
  button->setProgress(-0.2);
  EXPECT_EQ(button->progress(), 0);
  EXPECT_EQ(button->strokeLayer()->superlayer(), nullptr);
  EXPECT_EQ(button->progressLayer()->superlayer(), nullptr);
  EXPECT_FALSE(button->progressLayer()->path());
  EXPECT_TRUE(button->imageView()->transform().isIdentity());

  // Changed while nothing is drawn, so the new colour has to be picked up when progress shows the
  // ring again.
  button->setTintColor(Color::red());
  button->setProgress(1);
  EXPECT_EQ(button->strokeLayer()->borderColor(), Color::red());
  button->setTintColor(Color::green());
  EXPECT_EQ(button->progressLayer()->fillColor, Color::green()) << "a tint change redraws";

  EXPECT_EQ(ProgressButton(Rect{}).imageView()->contentMode, ContentMode::scaleAspectFit);
  EXPECT_EQ(ProgressButton(DecodedFromNib{}).imageView()->contentMode, ContentMode::center);
}

TEST_F(TouchFeedbackTest, ExtendedHitAreaGrowsTwentyAcrossAndTenDown) {
  MotherOfAllButtons button(Rect{0, 0, 100, 40});
  struct Case {
    Point point;
    bool extended;
    bool plain;
  };
  // The 100 x 40 button grows to x -20 to 120 and y -10 to 50. The points probe both sides of
  // these limits: -15 and -8 are within, -21 and -12 are just out, and (119, 49) lies in the far
  // corner.
  for (const Case& c :
       {Case{{-15, 20}, true, false}, Case{{50, -8}, true, false}, Case{{50, -12}, false, false},
        Case{{119, 49}, true, false}, Case{{-21, 20}, false, false}, Case{{50, 20}, true, true}}) {
    // Both settings are tried on the same button, so the flag has to take effect in both
    // directions.
    button.setExtendsHitArea(false);
    EXPECT_EQ(button.pointInside(c.point, nullptr), c.plain) << c.point.x << "," << c.point.y;
    button.setExtendsHitArea(true);
    EXPECT_EQ(button.pointInside(c.point, nullptr), c.extended) << c.point.x << "," << c.point.y;
  }
}

TEST_F(TouchFeedbackTest, OneImageServesEveryState) {
  MotherOfAllButtons button;
  auto image = std::make_shared<const Image>(2, 2);
  // Set for the normal state alone; the loop then expects the very same image object for the other
  // three combinations.
  button.setImage(image, ControlState::normal);
  for (unsigned state : {ControlState::normal, ControlState::selected, ControlState::highlighted,
                         ControlState::selected | ControlState::highlighted})
    EXPECT_EQ(button.image(state), image) << state;
}

// Adds a window and a simulated finger to the base fixture. The members are initialised in the
// order of their declaration, so window_ has to stay ahead of events_, which is built from it.
class PressTest : public TouchFeedbackTest {
 protected:
  std::shared_ptr<Window> window_ = std::make_shared<Window>();
  EventSimulator events_{window_};

  // The view covers x 50 to 150 and y 50 to 90, so the tests press its centre at (100, 70).
  // Returning the concrete type lets a test create and place a view in one expression.
  template <typename T>
  std::shared_ptr<T> place(std::shared_ptr<T> view) {
    window_->addSubview(view);
    view->setFrame({50, 50, 100, 40});
    turn();
    return view;
  }
};

TEST_F(PressTest, OnlyButtonsFromANibFadeWithTheirSprings) {
  // This button is never woken from a nib, so no touch actions are registered on it and its alpha
  // stays at 1.
  auto coded = place(std::make_shared<MotherOfAllButtons>());
  events_.down(1, {100, 70});
  EXPECT_EQ(coded->alpha(), 1.0) << "made in code: no fading";
  // Ends this touch before the nib-made button is placed over the same spot, where the next press
  // must reach the newer button.
  events_.up(1);

  // The name has to be registered before instantiate() can look it up. The fading seen below shows
  // that the loaded button had its awakeFromNib() run.
  Nib::registerNib("MotherOfAllButtons", [](NibLoadContext& nib) {
    return std::vector<std::shared_ptr<Responder>>{nib.make<MotherOfAllButtons>()};
  });
  auto fromNib =
      std::dynamic_pointer_cast<MotherOfAllButtons>(Nib::instantiate("MotherOfAllButtons").at(0));
  place(fromNib);
  // From here on the log holds just what the touches on this button cause.
  animationLog().clear();
  events_.down(1, {100, 70});
  EXPECT_EQ(fromNib->alpha(), 0.3);
  EXPECT_TRUE(animationLog().empty()) << "touch down fades at once";
  // The button ends at y 90, so both 250 and 260 are well outside it.
  events_.move(1, {100, 250});  // leaving is a drag exit, which does nothing
  EXPECT_TRUE(animationLog().empty());
  events_.move(1, {100, 260});  // moving on outside is a drag outside
  ASSERT_EQ(animationLog().size(), 1u);
  // The reference is read in full before the next moves add more records to the log.
  const auto& back = animationLog()[0];
  EXPECT_EQ(back.kind, AnimationKind::spring);
  EXPECT_EQ(back.duration, 0.35);
  EXPECT_EQ(back.options, 0x20006u);
  EXPECT_EQ(back.dampingRatio, 1.0);
  EXPECT_EQ(back.initialVelocity, 0.0);
  EXPECT_EQ(fromNib->alpha(), 1.0);
  events_.move(1, {100, 70});  // entering is a drag enter
  events_.move(1, {101, 70});  // moving on inside fades again from full
  EXPECT_EQ(fromNib->alpha(), 0.3);
  events_.up(1);
  EXPECT_EQ(fromNib->alpha(), 1.0);
  // One record for dragging out, one for dragging back in and one for the release; the press
  // itself adds none.
  EXPECT_EQ(animationLog().size(), 3u);
}

TEST_F(PressTest, DimmingViewDimsWhileTouchedAndKeepsItsTouches) {
  auto view = place(std::make_shared<DimmingOnTouchView>());
  animationLog().clear();
  events_.down(1, {100, 70});
  EXPECT_EQ(view->alpha(), 0.3);
  // Cancelling instead of lifting the finger covers the handler for interrupted touches, which
  // must restore the alpha as well.
  events_.cancel(1);
  EXPECT_EQ(view->alpha(), 1.0);
  // One record for dimming and one for restoring. Unlike the nib-made button, this view animates
  // the touch down too.
  ASSERT_EQ(animationLog().size(), 2u);
  for (const auto& record : animationLog().records()) {
    EXPECT_EQ(record.duration, 0.25);
    EXPECT_EQ(record.options, 0x20002u);
    EXPECT_EQ(record.dampingRatio, 1.0);
  }
}

TEST_F(TouchFeedbackTest, LeftAlignedIconCentresTheTitleInTheRoomLeft) {
  // A 20-point icon in a 200-point button: without a title the inset is
  // (200 - 2 x 20) / 2; with one it shrinks by half the title's width.
  auto button = std::make_shared<LeftAlignedIconButton>(Rect{0, 0, 200, 44});
  // 40 pixels at scale 2 make 20 points, which the assertion after the layout confirms before the
  // inset is judged.
  button->setImage(std::make_shared<const Image>(40, 40, 2), ControlState::normal);
  button->layoutIfNeeded();
  ASSERT_EQ(button->imageView()->frame().width(), 20);
  EXPECT_EQ(button->titleEdgeInsets.left, 80);
  EXPECT_EQ(button->contentHorizontalAlignment, ContentHorizontalAlignment::left);

  button->setTitle("Translate", ControlState::normal);
  // Requests another pass, because the inset is computed only in layoutSubviews().
  button->setNeedsLayout();
  button->layoutIfNeeded();
  const double title = button->titleLabel()->frame().width();
  // The width depends on the font, so it is measured, not assumed. It must be above 0, or the
  // check below would merely repeat the result without a title.
  ASSERT_GT(title, 0);
  EXPECT_DOUBLE_EQ(button->titleEdgeInsets.left, 80 - title / 2);
}

}  // namespace
}  // namespace sharedappkit
