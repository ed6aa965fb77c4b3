/*
 * Tests the weighted fraction, cancellation through a tree of children, and both of them with the
 * counts advanced from other threads.
 */
#include "platform/core/Progress.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace platform {
namespace {

TEST(Progress, FractionWeighsChildrenByTheirPendingCounts) {
  Progress parent(100);
  auto a = std::make_shared<Progress>(10);
  auto b = std::make_shared<Progress>(4);
  parent.addChild(a, 60);
  parent.addChild(b, 30);
  parent.setCompletedUnitCount(10);
  EXPECT_DOUBLE_EQ(parent.fractionCompleted(), 0.10);
  // Half of the first child's 10 units, times its pending 60, adds 30 to the parent's own 10 of
  // 100.
  a->setCompletedUnitCount(5);
  EXPECT_DOUBLE_EQ(parent.fractionCompleted(), 0.10 + 0.30);
  // 8 of 4 units is a fraction of 2.0, clamped to 1.0, so this child adds its pending 30 and not
  // 60.
  b->setCompletedUnitCount(8);  // overshoot counts as done
  EXPECT_DOUBLE_EQ(parent.fractionCompleted(), 0.10 + 0.30 + 0.30);
  EXPECT_DOUBLE_EQ(Progress(0).fractionCompleted(), 0.0);
  EXPECT_DOUBLE_EQ(Progress(-1).fractionCompleted(), 0.0);
}

TEST(Progress, CancellationReachesChildrenNowAndLater) {
  Progress parent(2);
  auto before = std::make_shared<Progress>(1);
  auto grandchild = std::make_shared<Progress>(1);
  before->addChild(grandchild, 1);
  parent.addChild(before, 1);
  EXPECT_FALSE(grandchild->isCancelled());
  parent.cancel();
  EXPECT_TRUE(parent.isCancelled());
  EXPECT_TRUE(before->isCancelled());
  EXPECT_TRUE(grandchild->isCancelled());
  auto after = std::make_shared<Progress>(1);
  // The parent's cancel has already run, so addChild itself has to cancel the newcomer.
  parent.addChild(after, 1);
  EXPECT_TRUE(after->isCancelled());
  // A child's cancellation does not reach up.
  Progress other(1);
  auto child = std::make_shared<Progress>(1);
  other.addChild(child, 1);
  child->cancel();
  EXPECT_FALSE(other.isCancelled());
}

TEST(Progress, CountsAndCancellationAcrossThreads) {
  Progress parent(4 * 10000);
  std::vector<std::shared_ptr<Progress>> children;
  for (int i = 0; i < 4; ++i) {
    children.push_back(std::make_shared<Progress>(10000));
    // The four pending counts sum to the parent's total of 40000, so the fraction reaches 1.0 once
    // all children finish.
    parent.addChild(children.back(), 10000);
  }
  std::vector<std::thread> workers;
  for (auto& child : children) {
    workers.emplace_back([child] {
      for (int i = 0; i < 10000; ++i) child->addCompletedUnitCount(1);
    });
  }
  std::thread watcher([&] {
    double last = 0;
    while (last < 1.0) {
      const double now = parent.fractionCompleted();
      // Counts only grow here, so a later reading may not be lower. The loop ends when the
      // workers' last unit brings the fraction to 1.0.
      ASSERT_GE(now, last);
      last = now;
    }
  });
  for (auto& worker : workers) worker.join();
  watcher.join();
  EXPECT_DOUBLE_EQ(parent.fractionCompleted(), 1.0);

  std::thread canceller([&] { parent.cancel(); });
  canceller.join();
  for (auto& child : children) EXPECT_TRUE(child->isCancelled());
}

}  // namespace
}  // namespace platform
