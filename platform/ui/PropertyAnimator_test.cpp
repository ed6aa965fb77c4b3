/*
 * Drives one view property animator through each way it can end: running out, being stopped and
 * then finished at a position, and being stopped for good. The completions collect positions in a
 * vector, so the test checks how often they ran as well as what they reported.
 */
#include "platform/ui/PropertyAnimator.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/View.h"
#include "platform/ui/testing/UiTest.h"

namespace platform::ui {
namespace {

using PropertyAnimatorTest = testing::UiTest;

TEST_F(PropertyAnimatorTest, RunsToTheEndOrStopsAndFinishesAtAPosition) {
  auto v = std::make_shared<View>();
  std::vector<AnimatingPosition> ends;
  auto animator = ViewPropertyAnimator::runningPropertyAnimator(
      1.4, 0, AnimationOptions::allowUserInteraction | AnimationOptions::curveEaseOut,
      [&] { v->setTransform(AffineTransform::makeScale(0.9, 0.9)); },
      [&](AnimatingPosition p) { ends.push_back(p); });
  EXPECT_EQ(animationLog().back().kind, AnimationKind::propertyAnimator);
  // The scale set inside the block must be logged against this view, which shows the block ran
  // while recording was on.
  EXPECT_NE(animationLog().back().change(v.get(), "transform"), nullptr);
  EXPECT_TRUE(animator->isRunning());
  EXPECT_EQ(animator->state(), AnimatingState::active);
  advance(1.4);
  EXPECT_EQ(ends, std::vector<AnimatingPosition>{AnimatingPosition::end});
  EXPECT_EQ(animator->state(), AnimatingState::inactive);

  ends.clear();
  auto second = ViewPropertyAnimator::runningPropertyAnimator(
      1.4, 0, 0, nullptr, [&](AnimatingPosition p) { ends.push_back(p); });
  // Stops well inside the 1.4 seconds, while the end task is still pending.
  advance(0.5);
  second->stopAnimation(false);
  EXPECT_FALSE(second->isRunning());
  EXPECT_EQ(second->state(), AnimatingState::stopped);
  second->finishAnimation(AnimatingPosition::current);
  EXPECT_TRUE(ends.empty());  // never inside the call
  runUntilIdle();
  EXPECT_EQ(ends, std::vector<AnimatingPosition>{AnimatingPosition::current});
  // Passes the original end time, to show the cancelled task adds no second completion.
  advance(5);
  EXPECT_EQ(ends.size(), 1u);

  auto third = ViewPropertyAnimator::runningPropertyAnimator(
      1, 0, 0, nullptr, [&](AnimatingPosition p) { ends.push_back(p); });
  // Stopped for good, so the count stays at the one entry left by the second animator.
  third->stopAnimation(true);
  EXPECT_EQ(third->state(), AnimatingState::inactive);
  advance(5);
  EXPECT_EQ(ends.size(), 1u);
}

}  // namespace
}  // namespace platform::ui
