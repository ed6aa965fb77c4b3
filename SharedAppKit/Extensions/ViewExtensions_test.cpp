/*
 * Tests the view helpers, and related ones for controls, layers, scroll views and a search bar, by
 * calling them and reading back constraints, frames and logged animations. The UiTest fixture
 * supplies the animation log and a clock that the tests move with advance. Animation blocks run
 * during the call, so end values can be checked at once, while completions need time to pass or
 * pending work to run. Steps within a test build on each other, so their order matters.
 */
#include "SharedAppKit/Extensions/ViewExtensions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "SharedAppKit/Extensions/ControlExtensions.h"
#include "SharedAppKit/Extensions/LayerExtensions.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/testing/UiTest.h"

namespace sharedappkit {
namespace {

using namespace platform::ui;
using ViewExtensionsTest = platform::ui::testing::UiTest;
constexpr double kPi = 3.14159265358979323846;

// Each comparison adds 0 or 1. Only constraints held by the view itself are seen, and an
// aspect-ratio constraint counts as a width because width is its first attribute.
int countAttribute(const ViewPtr& v, LayoutAttribute a) {
  int n = 0;
  for (const auto& c : v->constraints()) n += c->firstAttribute == a;
  return n;
}

TEST_F(ViewExtensionsTest, ConstraintHelpersKeepTheirEdgeCases) {
  auto v = std::make_shared<View>();
  addConstantWidthConstraint(v, 10);
  addConstantWidthConstraint(v, 20);
  // Of the widths 10 and 20 the first added goes, which is why 20 is left.
  removeConstantWidthConstraint(v);
  ASSERT_EQ(countAttribute(v, LayoutAttribute::width), 1) << "removes only one";
  EXPECT_EQ(v->constraints()[0]->constant(), 20);
  addConstantWidthConstraint(v, 30);
  // The view holds widths 20 and 30 here, so this shows that the setter clears more than one.
  setWidth(v, 44);
  ASSERT_EQ(countAttribute(v, LayoutAttribute::width), 1) << "setWidth removes both, adds one";
  EXPECT_EQ(v->constraints()[0]->constant(), 44);
  // setHeight removes whatever the relation.
  v->addConstraint(
      LayoutConstraint::make(v, LayoutAttribute::height, LayoutRelation::greaterThanOrEqual));
  setHeight(v, 54);
  ASSERT_EQ(countAttribute(v, LayoutAttribute::height), 1);
  EXPECT_EQ(constantHeightConstraint(v, 3)->hasSecondItem(), false);
  EXPECT_EQ(countAttribute(v, LayoutAttribute::height), 1) << "returned, not added";

  auto aspect = std::make_shared<View>();
  // A zero height takes the branch that avoids the division and yields a multiplier of 0.
  addConstraintsWithAspectRatio(aspect, {16, 0});
  EXPECT_EQ(aspect->constraints()[0]->multiplier, 0);
  addConstraintsWithAspectRatio(aspect, {16, 9});
  // Read at index 1 because adding a second ratio doesn't replace the first.
  EXPECT_DOUBLE_EQ(aspect->constraints()[1]->multiplier, 16.0 / 9.0);
  // Both ratios have width as their first attribute, so one call empties the list.
  removeConstraint(aspect, LayoutAttribute::width);
  EXPECT_TRUE(aspect->constraints().empty());
}

TEST_F(ViewExtensionsTest, SubviewHelpersLayOutThroughConstraints) {
  auto parent = std::make_shared<View>(Rect{0, 0, 200, 100});
  // Made without a frame, so the 200 by 100 checked below can only come from the constraints.
  auto child = std::make_shared<View>();
  addSubviewWithConstraints(parent, child);
  EXPECT_FALSE(child->translatesAutoresizingMaskIntoConstraints);
  parent->layoutIfNeeded();
  EXPECT_EQ(child->frame(), (Rect{0, 0, 200, 100}));
  // The frame's size matters here, as addCenteredSubview turns it into constraints; its origin
  // doesn't.
  auto centered = std::make_shared<View>(Rect{0, 0, 20, 10});
  addCenteredSubview(parent, centered, 5, -5);
  // The parent has already been laid out above, so it is marked again to get a fresh pass.
  parent->setNeedsLayout();
  parent->layoutIfNeeded();
  // The parent's centre is (100, 50); the offsets move it to (105, 45), and taking off half of 20
  // by 10 gives the origin (95, 40).
  EXPECT_EQ(centered->frame(), (Rect{95, 40, 20, 10}));
  // The width constraint is held by the centered view, not by its parent.
  EXPECT_EQ(countAttribute(centered, LayoutAttribute::width), 1);
}

TEST_F(ViewExtensionsTest, SpacerPinsItsSeparatorToTheBottomExceptForTop) {
  struct Case {
    SeperatorView::Position position;
    double separatorY;
  };
  // For top, y is the top inset of 3. For the others it is the height 30 less the bottom inset 1
  // and the line's thickness 1, which makes 28. The left case covers the fallback to the bottom.
  for (const Case c :
       {Case{SeperatorView::Position::top, 3}, Case{SeperatorView::Position::left, 28},
        Case{SeperatorView::Position::bottom, 28}}) {
    auto host = std::make_shared<View>(Rect{0, 0, 100, 100});
    // The insets are in the order top, left, bottom, right. In a host 100 wide, the separator
    // starts at x 4 and is 100 - 4 - 6 = 90 wide.
    auto spacer = spacerView(30, c.position, {3, 4, 1, 6}, Color::whiteColor(), Color::red());
    host->addSubview(spacer);
    host->addConstraints(constraintsWithVisualFormat("H:|[s]|", {}, {{"s", spacer}}));
    // The bottom edge is left open, so the spacer's own height constraint of 30 decides its
    // height.
    host->addConstraints(constraintsWithVisualFormat("V:|[s]", {}, {{"s", spacer}}));
    host->layoutIfNeeded();
    EXPECT_EQ(spacer->frame(), (Rect{0, 0, 100, 30}));
    auto separator = std::dynamic_pointer_cast<SeperatorView>(spacer->subviews()[0]);
    ASSERT_TRUE(separator);
    EXPECT_EQ(separator->frame(), (Rect{4, c.separatorY, 90, 1}));
    EXPECT_EQ(separator->tintColor(), Color::red());
    EXPECT_EQ(separator->position(), static_cast<int64_t>(c.position));
  }
}

// Returns a reference into the log, so it must be fetched again after each new animation to see
// the newest record.
const AnimationRecord& last(AnimationLog& log) { return log.back(); }

TEST_F(ViewExtensionsTest, HideAndShowRecordTheirConstantsAndEndStates) {
  auto v = std::make_shared<View>(Rect{0, 0, 10, 10});
  std::vector<bool> done;
  hide(v, true, [&](bool f) { done.push_back(f); });
  const AnimationRecord& r = last(animationLog());
  EXPECT_EQ(r.kind, AnimationKind::spring);
  EXPECT_EQ(r.duration, 0.2);
  EXPECT_EQ(r.delay, 0.1);
  EXPECT_EQ(r.dampingRatio, 1.0);
  EXPECT_EQ(r.initialVelocity, 0.0);
  EXPECT_EQ(r.options, 0x20002u);
  // The record keeps the value set in the block, which matters because the completion later puts
  // alpha back to 1.
  EXPECT_EQ(r.change(v.get(), "alpha")->newValue, Value(0.0));
  const auto moved = std::get<AffineTransform>(r.change(v.get(), "transform")->newValue);
  EXPECT_EQ(moved, (AffineTransform{0.9, 0, 0, 0.9, 0, 80}));
  // Completion at delay + duration (0.1 + 0.2 in doubles, so checked within
  // a microsecond on either side).
  advance(0.3 - 1e-6);
  EXPECT_TRUE(done.empty());
  // Moves the clock from one microsecond before the end to one microsecond after it.
  advance(2e-6);
  EXPECT_EQ(done, std::vector<bool>{true});
  // Hidden, yet with identity transform and full alpha: the completion has reset both for the next
  // time the view is shown.
  EXPECT_TRUE(v->isHidden());
  EXPECT_TRUE(v->transform().isIdentity());
  EXPECT_EQ(v->alpha(), 1);

  // show removes the running hide: the hide completes unfinished.
  done.clear();
  // The view is hidden at this point; hide makes it visible again before animating, so there is a
  // running animation for show to cut off.
  hide(v, true, [&](bool f) { done.push_back(f); });
  std::vector<bool> shown;
  show(v, true, 0.05, [&](bool f) { shown.push_back(f); });
  // The interrupted hide doesn't report from inside show; its completion is delivered only when
  // pending work runs.
  EXPECT_TRUE(done.empty());
  // Delivers the pending completion without finishing show, whose own completion is still
  // outstanding further down.
  runUntilIdle();
  EXPECT_EQ(done, std::vector<bool>{false});
  const AnimationRecord& s = last(animationLog());
  EXPECT_EQ(s.duration, 0.3);
  EXPECT_EQ(s.delay, 0.05);
  // Shows that the start transform was in place before the animation block ran.
  EXPECT_EQ(s.change(v.get(), "transform")->oldValue, Value(hiddenTransform()));
  // The end is due at delay plus duration, 0.05 + 0.3 = 0.35.
  advance(0.35 - 1e-6);
  EXPECT_TRUE(shown.empty());
  advance(2e-6);
  EXPECT_EQ(shown, std::vector<bool>{true});
  EXPECT_FALSE(v->isHidden());
  EXPECT_EQ(v->alpha(), 1);

  // Without animation: at once.
  hide(v, false, [&](bool f) { done.push_back(f); });
  // No advance is needed, since both the flag and the completion are handled inside the call.
  EXPECT_TRUE(v->isHidden());
  EXPECT_EQ(done.back(), true);
}

TEST_F(ViewExtensionsTest, FadesBlinkToggleAndRotateUseTheirConstants) {
  auto v = std::make_shared<View>();
  int fadedIn = 0, fadedOut = 0;
  fadeIn(v, 0.4, [&] { ++fadedIn; });
  EXPECT_EQ(last(animationLog()).change(v.get(), "alpha")->oldValue, Value(0.0));
  EXPECT_EQ(last(animationLog()).dampingRatio, 1.0);
  // Starts while the fade-in is still running, so both count from the same moment: this one ends
  // at 0.25, the fade-in at 0.25 + 0.15 = 0.4.
  fadeOut(v, 0.25, [&] { ++fadedOut; });
  advance(0.25);
  EXPECT_EQ(fadedOut, 1);
  EXPECT_TRUE(v->isHidden());
  advance(0.15);
  EXPECT_EQ(fadedIn, 1);

  blink(v, 0.5, 0.2);
  EXPECT_EQ(last(animationLog()).kind, AnimationKind::plain);
  // Repeat and autoreverse combined, with none of the standard options mixed in.
  EXPECT_EQ(last(animationLog()).options, 24u);
  EXPECT_EQ(last(animationLog()).delay, 0.2);

  toggleSize(v, 0.3);
  const AnimationRecord& t = last(animationLog());
  EXPECT_EQ(t.dampingRatio, 0.7);
  EXPECT_EQ(t.initialVelocity, 0.8);
  // The target scale can be read before any time has passed.
  EXPECT_EQ(v->transform(), AffineTransform::makeScale(0.1, 0.1));
  toggleSize(v, 0.3);
  // The second call finds a transform other than the identity and so restores it. The rotate
  // checks below rely on starting from here.
  EXPECT_TRUE(v->transform().isIdentity());

  rotate(v, 0.3);
  // The ease-out curve alone: the standard options would add the bit 2 for user interaction.
  EXPECT_EQ(last(animationLog()).options, 0x20000u);
  // The first matrix entry is the cosine of the angle, -1 for half a turn; the tolerance allows
  // for rounding. The way back is exact because the identity is assigned, not computed.
  EXPECT_NEAR(v->transform().a, -1, 1e-12);
  rotate(v, 0.3);
  EXPECT_TRUE(v->transform().isIdentity());

  rotate(v, 1.0, true, 3);
  const AnimationRecord& spin = last(animationLog());
  EXPECT_EQ(spin.kind, AnimationKind::basic);
  EXPECT_EQ(spin.keyPath, "transform.rotation");
  EXPECT_EQ(spin.key, "transform.rotation");
  // Counterclockwise shows up as a negative end angle.
  EXPECT_EQ(spin.toValue, Value(-kPi));
  EXPECT_TRUE(spin.cumulative);
  EXPECT_EQ(spin.repeatCount, 3);

  applyScale(v, 0.95);
  EXPECT_EQ(v->transform(), AffineTransform::makeScale(0.95, 0.95));
  applyScale(v, 1);
  EXPECT_TRUE(v->transform().isIdentity());
}

TEST_F(ViewExtensionsTest, ControlHighlightsAndIconChangeRecordTheirAnimations) {
  auto parent = std::make_shared<View>(Rect{0, 0, 300, 300});
  auto button = std::make_shared<Button>(Button::ButtonType::custom, Rect{100, 100, 40, 20});
  parent->addSubview(button);
  button->setHighlighted(true);
  // Pressing shrinks the button over 0.2 seconds, while releasing restores it with a duration of
  // 0.
  applyBasicHighlightScale(button, true);
  EXPECT_EQ(last(animationLog()).duration, 0.2);
  EXPECT_EQ(button->transform(), AffineTransform::makeScale(0.95, 0.95));
  button->setHighlighted(false);
  applyBasicHighlightScale(button, false);
  EXPECT_EQ(last(animationLog()).duration, 0);
  EXPECT_TRUE(button->transform().isIdentity());

  showHighlight(button, Color::red());
  ASSERT_EQ(parent->subviews().size(), 2u);
  auto circle = parent->subviews()[0];  // just below the button
  // The circle is as wide as the 40 by 20 button, and its radius of 20 is half of that. Its scale
  // and alpha already read as their end values.
  EXPECT_EQ(circle->bounds().size, (Size{40, 40}));
  EXPECT_EQ(circle->center(), button->center());
  EXPECT_EQ(circle->layer()->cornerRadius(), 20);
  EXPECT_EQ(circle->transform(), AffineTransform::makeScale(1.8, 1.8));
  EXPECT_EQ(circle->alpha(), 0);
  // The circle is removed from the parent when its animation ends, leaving the button alone.
  advance(0.2);
  EXPECT_EQ(parent->subviews().size(), 1u);

  auto oldImage = std::make_shared<Image>(1, 1);
  auto newImage = std::make_shared<Image>(2, 2);
  // The old image has to be set first, as the contents animation starts from it.
  button->setImage(oldImage, ControlState::normal);
  changeIconAnimated(button, newImage);
  const AnimationRecord& group = last(animationLog());
  EXPECT_EQ(group.kind, AnimationKind::group);
  EXPECT_EQ(group.key, "changeImage");
  // The group runs on the layer of the button's image view, not on the button's own layer.
  EXPECT_EQ(group.target, button->imageView()->layer().get());
  EXPECT_EQ(group.duration, 0.3);
  ASSERT_EQ(group.children.size(), 2u);
  EXPECT_EQ(group.children[0].keyPath, "contents");
  EXPECT_FALSE(group.children[0].removedOnCompletion);
  EXPECT_EQ(group.children[0].fillMode, FillMode::forwards);
  EXPECT_EQ(group.children[0].fromValue, Value(ImagePtr(oldImage)));
  EXPECT_EQ(group.children[1].keyPath, "transform.scale");
  // Half the group's length: 0.15 out and 0.15 back by autoreverse fill the 0.3 seconds.
  EXPECT_EQ(group.children[1].duration, 0.15);
  EXPECT_TRUE(group.children[1].autoreverses);
  EXPECT_EQ(button->image(ControlState::normal), newImage);
}

TEST_F(ViewExtensionsTest, LayerHelpersAnimateAndSetModelValues) {
  auto layer = std::make_shared<Layer>();
  layer->setBounds({0, 0, 100, 50});
  layer->setCornerRadius(8);
  applySketchShadow(*layer, Color::black(), 0.3, 0, 2, 10, 0, true);
  // The radius is half of the blur value 10.
  EXPECT_EQ(layer->shadowRadius(), 5);
  EXPECT_EQ(layer->shadowOffset(), (Size{0, 2}));
  EXPECT_FALSE(layer->shadowPath) << "spread 0 leaves the path empty";
  applySketchShadow(*layer, Color::black(), 0.3, 0, 2, 10, 4, true);
  ASSERT_TRUE(layer->shadowPath);
  // A spread of 4 grows the 100 by 50 bounds on each side: the origin moves to -4 and the size
  // gains 8 both ways.
  EXPECT_EQ(layer->shadowPath->bounds(), (Rect{-4, -4, 108, 58}));

  animateOpacity(*layer, 0.5, 0.2);
  const AnimationRecord& r = last(animationLog());
  EXPECT_EQ(r.keyPath, "opacity");
  EXPECT_EQ(r.key, "opacity");
  EXPECT_EQ(r.fromValue, Value(1.0));
  EXPECT_EQ(r.timingFunction, TimingFunctionName::easeInEaseOut);
  // The layer's own value is the target at once, although the animation has only just been added.
  EXPECT_EQ(layer->opacity(), 0.5);
  animateProperty(*layer, "opacity", 0.0, 1.0, 1.0, 0.5, TimingFunctionName::linear, FLT_MAX, true,
                  "pulse");
  // The delay of 0.5 is turned into an absolute start time on the media clock.
  EXPECT_EQ(last(animationLog()).beginTime, currentMediaTime() + 0.5);
  EXPECT_FALSE(last(animationLog()).removedOnCompletion);

  auto shape = std::make_shared<ShapeLayer>();
  animatePath(*shape, Path::rect({0, 0, 1, 1}), 0.2, TimingFunctionName::easeInEaseOut);
  EXPECT_EQ(last(animationLog()).fromValue, Value()) << "no presentation layer yet";
  EXPECT_TRUE(shape->path());
}

TEST_F(ViewExtensionsTest, TransitionsAndViewBorderHelpers) {
  auto v = std::make_shared<View>();
  animateTransition(v, TransitionType::push, TransitionSubtype::fromRight, 0.25,
                    TimingFunctionName::easeOut);
  const AnimationRecord& t = last(animationLog());
  EXPECT_EQ(t.kind, AnimationKind::transition);
  EXPECT_EQ(t.key, kTransitionKey);
  EXPECT_EQ(t.fillMode, FillMode::both);
  EXPECT_EQ(t.transitionSubtype, "fromRight");
  animateBorderWidth(v, 2, 0.3);
  EXPECT_EQ(last(animationLog()).keyPath, "borderWidth");
  EXPECT_EQ(v->layer()->borderWidth(), 2);
  animateBorderColor(v, Color::red(), 0.3);
  EXPECT_EQ(v->layer()->borderColor(), Color::red());
  int ran = 0;
  animateWithEaseOut(0.3, 0, AnimationOptions::beginFromCurrentState, [&] { ++ran; });
  // The standard 0x20002 plus the bit 4 for beginFromCurrentState.
  EXPECT_EQ(last(animationLog()).options, 0x20006u);
  animateWithOptions(0.3, 0.1, 0, [&] { ++ran; });
  EXPECT_EQ(last(animationLog()).options, 0u);
  // Both blocks have run although the clock was never advanced in this test.
  EXPECT_EQ(ran, 2);
}

TEST_F(ViewExtensionsTest, ScrollAndSearchBarHelpers) {
  auto scroll = std::make_shared<ScrollView>(Rect{0, 0, 100, 200});
  scroll->setContentSize({400, 150});
  scrollToBottom(*scroll, false);
  EXPECT_EQ(scroll->contentOffset(), (Point{0, 0})) << "shorter content scrolls to 0";
  scroll->setContentSize({400, 500});
  scroll->contentInset.bottom = 20;
  scrollToBottom(*scroll, false);
  // Content 500 plus bottom inset 20, less the visible height 200, gives 320.
  EXPECT_EQ(scroll->contentOffset(), (Point{0, 320}));
  scrollToTop(*scroll, false);
  EXPECT_EQ(scroll->contentOffset(), (Point{0, 0}));
  scrollToRight(*scroll, false);
  advance(1);
  // Content width 400 less the visible width 100.
  EXPECT_EQ(scroll->contentOffset().x, 300);

  SearchBar bar;
  setColors(bar, Color::gray(), Color::blue(), Color::red());
  EXPECT_EQ(bar.searchBarStyle, SearchBar::Style::minimal);
  EXPECT_EQ(textField(bar)->textColor, Color::blue());
  EXPECT_EQ(textField(bar)->tintColor(), Color::red());
  EXPECT_EQ(textField(bar)->backgroundView()->layer()->cornerRadius(), 10);
  // Clipping makes the background's content follow the rounded corners.
  EXPECT_TRUE(textField(bar)->backgroundView()->clipsToBounds());
}

}  // namespace
}  // namespace sharedappkit
