/*
 * Checks the main button's animation routines on a small hand-built view tree with simulated time.
 * The fixture wires the views and two centre constraints into one shared parts object, which the
 * tests pass to the routines. Tests move the clock with advance, let queued completions run with
 * turn, and then read transforms, constraint constants and the list of animators. Those values
 * change as soon as an animation starts, so many checks need no time to pass.
 */
#include "StiloraKeyboard/Toolbar/MainButtonAnimations.h"

#include <gtest/gtest.h>

#include <cmath>

#include "StiloraKeyboard/Assets/Assets.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/testing/UiTest.h"

namespace stilora {
namespace {

using platform::ui::AffineTransform;
using platform::ui::GestureRecognizerState;
using platform::ui::LayoutAttribute;
using platform::ui::LayoutConstraint;
using platform::ui::LayoutRelation;
using platform::ui::Rect;
using platform::ui::View;

// The parts hold weak pointers, so the shared pointers declared here keep the views and
// constraints alive for the length of a test. Their order counts: the constraints are built from
// the icons and the outer view, which must be initialised first.
class MainButtonTest : public platform::ui::testing::UiTest {
 protected:
  MainButtonTest() {
    // The animator list is process-wide and the tests assert its exact size, so it is emptied
    // before and after every test.
    runningAnimators().clear();
    root->addSubview(outer);
    outer->addSubview(inner);
    outer->addSubview(oval);
    outer->addSubview(mainIcon);
    outer->addSubview(expandIcon);
    parts->rootView = root;
    parts->mainOuterContainerView = outer;
    parts->mainInnerContainerView = inner;
    parts->mainPulseOvalView = oval;
    parts->mainIconImageViewCenterConstraint = mainCenter;
    parts->expandIconImageViewCenterConstraint = expandCenter;
  }
  ~MainButtonTest() override { runningAnimators().clear(); }

  // Finished animators stay in the list until a later stop call drops them, so its size alone does
  // not tell how many still run.
  size_t runningCount() const {
    size_t n = 0;
    for (const auto& a : runningAnimators()) n += a->isRunning() ? 1 : 0;
    return n;
  }

  std::shared_ptr<View> root = std::make_shared<View>(Rect(0, 0, 100, 54));
  std::shared_ptr<View> outer = std::make_shared<View>(Rect(0, 0, 54, 54));
  std::shared_ptr<View> inner = std::make_shared<View>(Rect(5, 5, 44, 44));
  std::shared_ptr<View> oval = std::make_shared<View>(Rect(5, 5, 44, 44));
  std::shared_ptr<View> mainIcon = std::make_shared<View>(Rect(15, 15, 24, 24));
  std::shared_ptr<View> expandIcon = std::make_shared<View>(Rect(15, 15, 24, 24));
  std::shared_ptr<LayoutConstraint> mainCenter = LayoutConstraint::make(
      mainIcon, LayoutAttribute::centerX, LayoutRelation::equal, outer, LayoutAttribute::centerX);
  std::shared_ptr<LayoutConstraint> expandCenter = LayoutConstraint::make(
      expandIcon, LayoutAttribute::centerX, LayoutRelation::equal, outer, LayoutAttribute::centerX);
  MainButton parts = std::make_shared<MainButtonParts>();
};

TEST_F(MainButtonTest, IconsSlideOutAndBack) {
  EXPECT_EQ(kIconSpringDamping, 0.3 * std::sqrt(3.0));
  slideMainIcon(parts);
  EXPECT_EQ(mainCenter->constant(), -34);
  resetIconOffset(parts, IconConstraint::expand);
  EXPECT_EQ(expandCenter->constant(), 0);
  slideExpandIcon(parts);
  // The expand constant is still 34 after this, which shows that a reset touches just the
  // constraint it names.
  resetIconOffset(parts, IconConstraint::main);
  EXPECT_EQ(expandCenter->constant(), 34);
  EXPECT_EQ(mainCenter->constant(), 0);
}

TEST_F(MainButtonTest, PressAndReleaseTransforms) {
  pressDownTransforms(parts);
  EXPECT_EQ(inner->transform(), AffineTransform::makeScale(0.9, 0.9));
  EXPECT_EQ(oval->transform(), AffineTransform::makeScale(1.1, 1.0));
  resetPressTransforms(parts);
  EXPECT_TRUE(inner->transform().isIdentity());
  EXPECT_TRUE(oval->transform().isIdentity());
}

TEST_F(MainButtonTest, PulseAndTurnLoopWhileLoading) {
  parts->isLoading = true;
  startPressAnimator(parts);
  startLoadingAnimator(parts);
  // One entry is the press phase and the other the turn. Each later phase appends a new animator
  // beside the finished one, hence 2, 4 and 6 entries with two running.
  ASSERT_EQ(runningAnimators().size(), 2u);
  EXPECT_EQ(runningAnimators()[0]->duration(), 1.4);
  EXPECT_EQ(inner->transform(), AffineTransform::makeScale(0.9, 0.9));
  advance(1.4);  // press ends: release; the oval has turned once
  EXPECT_TRUE(inner->transform().isIdentity());
  EXPECT_EQ(runningAnimators().size(), 4u);
  advance(1.4);  // release ends: press again; another half turn
  EXPECT_EQ(inner->transform(), AffineTransform::makeScale(0.9, 0.9));
  EXPECT_EQ(runningAnimators().size(), 6u);
  EXPECT_EQ(runningCount(), 2u);
}

TEST_F(MainButtonTest, TheOvalTurnsByHalfTurnsFromWhereItIs) {
  oval->setTransform(AffineTransform::makeScale(1.1, 1.0));
  rotatePulseOval(parts);
  // Turning a scale of (1.1, 1.0) by 180 degrees negates both diagonal entries. The comparison is
  // approximate because the sine of pi is not exactly zero in floating point.
  EXPECT_NEAR(oval->transform().a, -1.1, 1e-9);
  EXPECT_NEAR(oval->transform().d, -1.0, 1e-9);
  rotatePulseOval(parts);
  EXPECT_NEAR(oval->transform().a, 1.1, 1e-9);
  EXPECT_NEAR(oval->transform().b, 0, 1e-9);
}

TEST_F(MainButtonTest, StoppingDuringAPressLetsOneReleaseRun) {
  parts->isLoading = true;
  startPressAnimator(parts);
  startLoadingAnimator(parts);
  // The flag has to drop before the stop: the completions read it to decide whether another phase
  // starts, and would otherwise go on looping.
  parts->isLoading = false;
  stopRunningAnimators();
  EXPECT_EQ(runningAnimators().size(), 2u);
  EXPECT_EQ(runningCount(), 0u);
  turn();  // the stopped animators' completions: one release phase, no turn
  EXPECT_TRUE(inner->transform().isIdentity());
  EXPECT_EQ(runningAnimators().size(), 3u);
  EXPECT_EQ(runningCount(), 1u);

  stopRunningAnimators();  // the list keeps only the running release
  EXPECT_EQ(runningAnimators().size(), 1u);
  turn();
  advance(3);
  EXPECT_EQ(runningCount(), 0u);  // no press phase once loading is off
  EXPECT_EQ(runningAnimators().size(), 1u);
  EXPECT_TRUE(inner->transform().isIdentity());
  // The release has ended by now but is still listed, and this call removes it.
  stopRunningAnimators();
  EXPECT_TRUE(runningAnimators().empty());
}

TEST_F(MainButtonTest, HighlightLooks) {
  struct Case {
    GestureRecognizerState state;
    double radius, opacity, scale;
  };
  // The order of the rows matters, since the views carry their look from one case to the next. The
  // failed row repeats the values of the changed row before it because that state leaves
  // everything alone.
  const std::vector<Case> cases = {
      {GestureRecognizerState::began, 2, 0.2, 0.98},
      {GestureRecognizerState::ended, 5, 0.4, 1},
      {GestureRecognizerState::changed, 2, 0.2, 0.98},
      {GestureRecognizerState::failed, 2, 0.2, 0.98},  // nothing changes
      {GestureRecognizerState::cancelled, 5, 0.4, 1},
      {GestureRecognizerState::possible, 5, 0.4, 1},
  };
  for (const Case& c : cases) {
    applyHighlightTransforms(c.state, parts);
    EXPECT_EQ(inner->layer()->shadowRadius(), c.radius) << static_cast<int>(c.state);
    EXPECT_EQ(inner->layer()->shadowOpacity(), c.opacity) << static_cast<int>(c.state);
    EXPECT_EQ(outer->transform(), AffineTransform::makeScale(c.scale, c.scale));
    // The direct subviews get the same scale as their parent, so on screen the two multiply: 0.98
    // × 0.98 = 0.9604.
    for (const auto& sub : outer->subviews())
      EXPECT_EQ(sub->transform(), AffineTransform::makeScale(c.scale, c.scale));
  }
}

TEST_F(MainButtonTest, BadgesPopSettleAndHideUnlessANewerOneCame) {
  for (bool newerBadge : {false, true}) {
    auto badge = std::make_shared<View>(Rect(0, 0, 12, 12));
    badge->addSubview(std::make_shared<View>(Rect(0, 0, 6, 6)));
    int cleared = 0, completed = 0;
    parts->clearTopBadge = [&] { ++cleared; };
    badge->setAlpha(0);
    View::animate(
        0.1, 0, 0, [&] { popBadge(badge); },
        [&](bool) { settleBadge(badge, parts, true, [&] { ++completed; }); });
    EXPECT_EQ(badge->alpha(), 0.5);
    EXPECT_EQ(badge->subviews()[0]->transform(), AffineTransform::makeScale(1.2, 1.2));
    advance(0.2);  // pop and settle, 0.1 s each
    EXPECT_EQ(badge->alpha(), 1);
    EXPECT_TRUE(badge->transform().isIdentity());
    // The bump comes after the settle has noted the generation, so the delayed hide finds a
    // different number and gives up.
    if (newerBadge) ++parts->topBadgeGeneration;
    // The badge settled at 0.2 s, so the hide is due at 2.2 s. This step reaches 2.15 s, just
    // before it, and the next one 2.25 s, just after.
    advance(1.95);
    EXPECT_EQ(cleared, 0);
    advance(0.1);  // 2.0 s after settling
    EXPECT_EQ(cleared, newerBadge ? 0 : 1);
    EXPECT_EQ(badge->alpha(), newerBadge ? 1 : 0);
    EXPECT_EQ(completed, 0);
    advance(0.25);  // the 0.2 s fade
    // When a newer badge took over, the completion is not called at all, since it belongs to the
    // fade that was skipped.
    EXPECT_EQ(completed, newerBadge ? 0 : 1);
  }
}

TEST_F(MainButtonTest, ASettleWithoutAutoHideStays) {
  auto badge = std::make_shared<View>(Rect(0, 0, 12, 12));
  int completed = 0;
  settleBadge(badge, parts, false, [&] { ++completed; });
  advance(5);
  EXPECT_EQ(badge->alpha(), 1);
  EXPECT_EQ(completed, 0);
}

TEST_F(MainButtonTest, TheSeparatorFollowsItsContainer) {
  registerToolbarSeparatorNib();
  auto separator = std::dynamic_pointer_cast<ToolbarSeparatorView>(
      platform::ui::Nib::instantiate("ToolbarSeparatorView").front());
  ASSERT_TRUE(separator);
  EXPECT_EQ(separator->autoresizingMask, 21u);
  EXPECT_EQ(separator->lineView.lock()->backgroundColor(),
            ColorAsset::named("ToolbarSeparatorColor").color());
  auto container = std::make_shared<View>(Rect(0, 0, 100, 54));
  // In a container 100 wide this leaves margins of 49 on the left and 50 on the right. Width and
  // top stay fixed, while the height takes all 26 points of growth, 30 to 56.
  separator->setFrame(Rect(49, 12, 1, 30));
  container->addSubview(separator);
  container->setFrame(Rect(0, 0, 140, 80));
  // The 40 points of new width go to the margins in proportion (49 : 50).
  const Rect frame = separator->frame();
  EXPECT_NEAR(frame.origin.x, 49 + 40.0 * 49 / 99, 1e-9);
  EXPECT_EQ(frame.size.width, 1);
  EXPECT_EQ(frame.origin.y, 12);
  EXPECT_EQ(frame.size.height, 56);
}

}  // namespace
}  // namespace stilora
