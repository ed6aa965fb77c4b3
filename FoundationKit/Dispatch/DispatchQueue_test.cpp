/*
 * Checks on virtual time that work sent to main runs inline or queued depending on the calling
 * thread, and that delayed work runs once, on the right queue, when its delay is up.
 */
#include "FoundationKit/Dispatch/DispatchQueue.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/testing/VirtualTimeTest.h"

namespace foundationkit {
namespace {

using DispatchQueueTest = platform::dispatch::testing::VirtualTimeTest;

TEST_F(DispatchQueueTest, OnMainQueueInlineOnMainDeferredElsewhere) {
  bool flag = false;
  DispatchQueue::onMainQueue([&] { flag = true; });
  EXPECT_TRUE(flag);

  platform::dispatch::SerialQueue worker("worker");
  std::vector<int> order;
  bool pendingWhenReturned = false;
  // This block runs off main, so both submissions are queued; `order` being still empty right
  // after them shows that neither ran inline.
  worker.async([&] {
    DispatchQueue::onMainQueue([&] { order.push_back(1); });
    DispatchQueue::onMainQueue([&] { order.push_back(2); });
    pendingWhenReturned = order.empty();
  });
  runUntilIdle();
  EXPECT_TRUE(pendingWhenReturned);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST_F(DispatchQueueTest, AfterRunsOnceNoEarlierThanTheDelay) {
  int runs = 0;
  DispatchQueue::main().after(0.5, [&] { ++runs; });
  // Stops 0.0001 short of the delay; the next step brings the total to 0.5.
  advance(0.4999);
  EXPECT_EQ(runs, 0);
  advance(0.0001);
  EXPECT_EQ(runs, 1);
  advance(5);
  EXPECT_EQ(runs, 1);

  platform::dispatch::SerialQueue worker("worker");
  bool offMain = false;
  DispatchQueue(worker).after(1, [&] { offMain = !platform::dispatch::RunLoop::isMainThread(); });
  advance(1);
  EXPECT_TRUE(offMain);
}

}  // namespace
}  // namespace foundationkit
