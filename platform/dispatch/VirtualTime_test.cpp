/*
 * Checks the deterministic executor: the order of tasks across queues, how far each way of running
 * moves the clock, which context a task sees, and what happens to tasks whose queue or executor
 * goes away. Tests post to the main loop and two serial queues, run them from the test body, and
 * inspect a log or counters. Nothing posted runs until the test runs it, so setup can be written
 * in any convenient order.
 */
#include "platform/dispatch/VirtualTime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/testing/VirtualTimeTest.h"

namespace platform::dispatch {
namespace {

class DeterministicExecutorTest : public testing::VirtualTimeTest {
 protected:
  SerialQueue first{"first"};
  SerialQueue second{"second"};
  std::vector<std::string> log;

  // Any name other than main or first gives the second queue. The cast gives both branches a
  // common type.
  Executor& executorNamed(const std::string& name) {
    if (name == "main") return RunLoop::main();
    return name == "first" ? static_cast<Executor&>(first) : second;
  }
};

TEST_F(DeterministicExecutorTest, RunsByDeadlineThenFifoAcrossQueues) {
  struct Post {
    const char* queue;
    double delay;
    const char* tag;
  };
  struct Case {
    const char* name;
    std::vector<Post> posts;
    std::vector<std::string> expected;
  };
  // The posting order in the first and third cases differs from the order in which the queues are
  // declared, so running queue by queue would fail them.
  const std::vector<Case> cases = {
      {"deadline order across queues",
       {{"main", 0.3, "0.3"}, {"first", 0.1, "0.1"}, {"second", 0.2, "0.2"}},
       {"0.1", "0.2", "0.3"}},
      {"fifo within one queue",
       {{"first", 0.2, "a"}, {"first", 0.2, "b"}, {"first", 0.2, "c"}},
       {"a", "b", "c"}},
      {"fifo across queues at one deadline",
       {{"second", 0.2, "a"}, {"main", 0.2, "b"}, {"first", 0.2, "c"}, {"second", 0.2, "d"}},
       {"a", "b", "c", "d"}},
  };
  for (const Case& c : cases) {
    log.clear();
    for (const Post& p : c.posts) {
      std::string tag = p.tag;
      executorNamed(p.queue).asyncAfter(p.delay, [this, tag] { log.push_back(tag); });
    }
    // All delays are below 1.0, so each case leaves nothing queued for the next one.
    advance(1.0);
    EXPECT_EQ(log, c.expected) << c.name;
  }
}

// A deadline equal to the end of the window counts as due: the task at 0.5 waits through 0.49 and
// runs once the next 0.01 brings the clock to it.
TEST_F(DeterministicExecutorTest, AdvanceRunsExactlyWhatIsDue) {
  int runs = 0;
  double seenAt = -1;
  RunLoop::main().asyncAfter(0.5, [&] {
    ++runs;
    seenAt = now();
  });
  advance(0.49);
  EXPECT_EQ(runs, 0);
  advance(0.01);
  EXPECT_EQ(runs, 1);
  EXPECT_DOUBLE_EQ(seenAt, 0.5);
  advance(10);
  EXPECT_EQ(runs, 1);
}

// The inner task is due at 0.2, when the outer one posts it, and so falls inside the window that
// ends at 0.3. The one posted for 5.2 does not.
TEST_F(DeterministicExecutorTest, WorkPostedForNowRunsInTheSameAdvance) {
  first.asyncAfter(0.2, [&] {
    log.push_back("outer at " + std::to_string(now()));
    RunLoop::main().async([&] { log.push_back("inner at " + std::to_string(now())); });
    second.asyncAfter(5, [&] { log.push_back("too late"); });
  });
  advance(0.3);
  EXPECT_EQ(log, (std::vector<std::string>{"outer at 0.200000", "inner at 0.200000"}));
  EXPECT_DOUBLE_EQ(now(), 0.3);
}

TEST_F(DeterministicExecutorTest, RunUntilIdleNeverMovesTime) {
  RunLoop::main().async([&] { log.push_back("now"); });
  RunLoop::main().asyncAfter(0.1, [&] { log.push_back("later"); });
  runUntilIdle();
  EXPECT_EQ(log, std::vector<std::string>{"now"});
  EXPECT_DOUBLE_EQ(now(), 0);
}

TEST_F(DeterministicExecutorTest, MainMeansMainTasksAndTheTestBody) {
  EXPECT_TRUE(RunLoop::isMainThread());
  // Each flag starts as the opposite of what is expected, so a task that never ran fails the test.
  bool onMainInQueue = true, onMainInLoop = false;
  SerialQueue* seenQueue = nullptr;
  first.async([&] {
    onMainInQueue = RunLoop::isMainThread();
    seenQueue = SerialQueue::current();
  });
  RunLoop::main().async([&] { onMainInLoop = RunLoop::isMainThread(); });
  runUntilIdle();
  EXPECT_FALSE(onMainInQueue);
  EXPECT_EQ(seenQueue, &first);
  EXPECT_TRUE(onMainInLoop);
}

// The synchronous call first runs what is already due on its queue, so "queued" is logged before
// "sync". From inside that call, a second one onto the main loop gives 41, which becomes 42 on the
// way out.
TEST_F(DeterministicExecutorTest, SyncRunsTheQueuesDueTasksFirstAndReturnsTheValue) {
  first.async([&] { log.push_back("queued"); });
  int value = first.sync([&] {
    log.push_back("sync");
    return RunLoop::main().sync([] { return 41; }) + 1;
  });
  EXPECT_EQ(value, 42);
  EXPECT_EQ(log, (std::vector<std::string>{"queued", "sync"}));
}

// Both tasks of the first queue are done by 0.5. At 0.9 the second queue's task still waits; at
// 1.0 it runs and posts to the first queue for that same instant.
TEST_F(DeterministicExecutorTest, CountsPendingTasksPerExecutor) {
  first.asyncAfter(0.5, [] {});
  first.async([] {});
  second.asyncAfter(1, [&] { first.async([] {}); });
  EXPECT_EQ(executor().pendingCount(&first), 2u);
  EXPECT_EQ(executor().pendingCount(&second), 1u);
  EXPECT_EQ(executor().pendingCount(&RunLoop::main()), 0u);
  advance(0.5);
  EXPECT_EQ(executor().pendingCount(&first), 0u);
  advance(0.4);
  EXPECT_EQ(executor().pendingCount(&second), 1u);
  advance(0.1);
  EXPECT_EQ(executor().pendingCount(&second), 0u);
  EXPECT_EQ(executor().pendingCount(&first), 0u) << "posted for now within the advance, so run";
}

// The task is dropped with its queue at time 0, so reaching its deadline of 0.1 later runs
// nothing.
TEST_F(DeterministicExecutorTest, DestroyedQueueDropsItsTasks) {
  int runs = 0;
  {
    SerialQueue shortLived("short");
    shortLived.asyncAfter(0.1, [&] { ++runs; });
  }
  advance(1);
  EXPECT_EQ(runs, 0);
}

// The main loop outlives the scope, but the task waits in the executor and goes with it. The
// second installation starts empty, with its clock at 0.
TEST(VirtualTime, NothingLeaksBetweenInstallations) {
  int runs = 0;
  {
    ScopedVirtualTime time;
    RunLoop::main().asyncAfter(1, [&] { ++runs; });
    EXPECT_EQ(time.executor().pendingCount(), 1u);
  }
  EXPECT_EQ(DeterministicExecutor::installed(), nullptr);
  ScopedVirtualTime again;
  EXPECT_EQ(again.executor().pendingCount(), 0u);
  EXPECT_DOUBLE_EQ(again.now(), 0);
  again.advance(2);
  EXPECT_EQ(runs, 0);
}

using SerialQueueDeathTest = testing::VirtualTimeTest;

TEST_F(SerialQueueDeathTest, SyncOntoTheCurrentQueueAbortsWithAMessage) {
  // In this style the child process runs the test afresh instead of continuing from a fork, which
  // matters when other threads may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The queue is made inside the statement, so it exists in the child alone. The pattern asks for
  // its label in the error output, so an abort that does not name the queue fails the test.
  EXPECT_DEATH(
      {
        SerialQueue queue("com.example.self");
        queue.sync([&] { queue.sync([] {}); });
      },
      "com.example.self");
}

}  // namespace
}  // namespace platform::dispatch
