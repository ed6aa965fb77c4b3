/*
 * Checks where code runs, and in what order, when it moves between the main loop, serial queues
 * and plain threads. Virtual-time cases are driven by `runUntilIdle` and `advance`; real-thread
 * cases pump main with `runUntil`, or let it wait inside a queue's `sync`, where it serves
 * synchronous hops alone. The main loop is one object shared by the whole process, so a case that
 * adds a turn observer must remove it again, or it would run in later cases with references to
 * dead locals.
 */
#include "platform/dispatch/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/testing/VirtualTimeTest.h"

namespace platform::dispatch {
namespace {

// Bounded wait for the real-thread cases: a deadlock fails the test.
constexpr double kWait = 10.0;

using OnMainQueueVirtualTest = testing::VirtualTimeTest;

TEST_F(OnMainQueueVirtualTest, InlineOnMainDeferredFromAQueue) {
  bool ran = false;
  RunLoop::main().onMainQueue([&] { ran = true; });
  EXPECT_TRUE(ran);

  std::vector<int> order;
  bool returnedBeforeRun = false;
  SerialQueue queue("worker");
  // Virtual time runs this task on the test's own thread, yet it does not count as main while a
  // queue is current, so the closures are queued instead of run inline.
  queue.async([&] {
    for (int i = 0; i < 3; ++i)
      RunLoop::main().onMainQueue([&order, i] {
        EXPECT_TRUE(RunLoop::isMainThread());
        order.push_back(i);
      });
    returnedBeforeRun = order.empty();
  });
  runUntilIdle();
  EXPECT_TRUE(returnedBeforeRun);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST(OnMainQueueRealThreads, InlineOnMainDeferredFromAQueue) {
  bool ran = false;
  RunLoop::main().onMainQueue([&] { ran = true; });
  EXPECT_TRUE(ran);

  SerialQueue queue("worker");
  bool returnedBeforeRun = false;
  // Needs no lock: the closures append on main, and the queue's task reads it while main is
  // blocked in `sync`.
  std::vector<int> order;
  int onMainCount = 0;
  // Main waits in sync, where it serves only synchronous hops, so the
  // closures cannot have run when onMainQueue returns.
  queue.sync([&] {
    for (int i = 0; i < 50; ++i) {
      RunLoop::main().onMainQueue([&order, &onMainCount, i] {
        if (RunLoop::isMainThread()) ++onMainCount;
        order.push_back(i);
      });
    }
    returnedBeforeRun = order.empty();
  });
  EXPECT_TRUE(returnedBeforeRun);
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return order.size() == 50; }, kWait));
  EXPECT_EQ(onMainCount, 50);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
}

TEST(CurrentExecutor, IsWhereTheCallingCodeRuns) {
  EXPECT_EQ(Executor::current().get(), &RunLoop::main());

  // Held by a shared_ptr because `current` hands out shared ownership of the executor.
  auto shared = std::make_shared<SerialQueue>("shared");
  Executor* seenInShared = nullptr;
  shared->sync([&] { seenInShared = Executor::current().get(); });
  EXPECT_EQ(seenInShared, shared.get());

  // A queue that no shared_ptr owns cannot be handed out safely.
  SerialQueue unowned("unowned");
  bool nullInUnowned = false;
  unowned.sync([&] { nullInUnowned = Executor::current() == nullptr; });
  EXPECT_TRUE(nullInUnowned);

  bool nullOnThread = false;
  // A plain thread is neither main nor a queue's thread, so it has no executor.
  std::thread([&] { nullOnThread = Executor::current() == nullptr; }).join();
  EXPECT_TRUE(nullOnThread);

  // Main stays main when reached from a queue through a synchronous hop.
  Executor* seenInHop = nullptr;
  // Main waits in the outer `sync` and serves the inner one itself. The current queue is kept per
  // thread, so on main none is set during the hop.
  shared->sync([&] { RunLoop::main().sync([&] { seenInHop = Executor::current().get(); }); });
  EXPECT_EQ(seenInHop, &RunLoop::main());
}

TEST(SyncHopRealThreads, FromAQueueTaskWhileMainPumps) {
  SerialQueue queue("hop");
  std::atomic<int> answer{0};
  queue.async([&] {
    answer = RunLoop::main().sync([] {
      EXPECT_TRUE(RunLoop::isMainThread());
      return 7;
    });
  });
  // The answer is stored on the queue's thread after the hop has ended, and that store wakes
  // nobody. The loop notices it at its next poll at the latest.
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return answer == 7; }, kWait));
}

TEST(SyncHopRealThreads, FromMainItselfRunsInline) {
  const std::thread::id caller = std::this_thread::get_id();
  std::thread::id ranOn;
  // Main runs the closure directly; queueing it and waiting would leave main waiting for itself.
  int value = RunLoop::main().sync([&] {
    ranOn = std::this_thread::get_id();
    return 3;
  });
  EXPECT_EQ(value, 3);
  EXPECT_EQ(ranOn, caller);
}

TEST(SyncHopRealThreads, MainToQueueSyncToMainSyncReturns) {
  SerialQueue queue("round-trip");
  std::atomic<bool> finished{false};
  // A deadlock would block main inside `sync`, where no expectation could fail any more, so
  // another thread has to end the process. It allows 1000 waits of 10 ms, about ten seconds.
  std::thread watchdog([&] {
    for (int i = 0; i < 1000 && !finished; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!finished) {
      std::fprintf(stderr, "main -> queue.sync -> main.sync deadlocked\n");
      std::abort();
    }
  });
  int value = queue.sync([] {
    EXPECT_FALSE(RunLoop::isMainThread());
    // The hop yields 20 and the queue's task adds 1, so 21 shows that both results travelled back.
    return RunLoop::main().sync([] { return 20; }) + 1;
  });
  // Must be set before the join, or the watchdog would use up its time and abort.
  finished = true;
  watchdog.join();
  EXPECT_EQ(value, 21);
}

TEST(SyncHopRealThreads, OrdinaryMainTasksWaitWhileMainIsInSync) {
  SerialQueue queue("order");
  std::vector<std::string> log;
  // Posted first and due at once, but not a synchronous hop, so main passes over it while waiting
  // in `sync`.
  RunLoop::main().async([&] { log.push_back("async"); });
  queue.sync([&] { RunLoop::main().sync([&] { log.push_back("hop"); }); });
  EXPECT_EQ(log, std::vector<std::string>{"hop"});
  // Pumping runs the leftover task, which also must not outlive the log it refers to.
  RunLoop::main().runUntil([&] { return log.size() == 2; }, kWait);
  EXPECT_EQ(log, (std::vector<std::string>{"hop", "async"}));
}

TEST(SerialQueueRealThreads, RunsInOrderOffMainAndRethrowsFromSync) {
  SerialQueue queue("ordered");
  std::vector<int> seen;
  for (int i = 0; i < 100; ++i) queue.async([&seen, i] { seen.push_back(i); });
  // Queued behind the 100 tasks, so its return means they are all done and `seen` can be read
  // without a lock.
  bool offMain = queue.sync([] { return !RunLoop::isMainThread(); });
  EXPECT_TRUE(offMain);
  ASSERT_EQ(seen.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
  EXPECT_EQ(queue.sync([] { return SerialQueue::current()->label(); }), "ordered");
  // The exception is caught on the queue's side and thrown again in the caller.
  EXPECT_THROW(queue.sync([] { throw std::runtime_error("inside"); }), std::runtime_error);
}

TEST(SerialQueueRealThreads, DelayedTaskRunsNoEarlier) {
  SerialQueue queue("delayed");
  // Taken before the task is posted, so the measured span covers the full delay. Only the lower
  // bound is checked, since a busy machine may run the task late.
  const auto start = std::chrono::steady_clock::now();
  std::atomic<bool> done{false};
  std::chrono::steady_clock::time_point ranAt;
  queue.asyncAfter(0.05, [&] {
    // Written before `done`, whose atomic store makes the time visible to main.
    ranAt = std::chrono::steady_clock::now();
    done = true;
  });
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return done.load(); }, kWait));
  EXPECT_GE(ranAt - start, std::chrono::milliseconds(50));
}

using TurnObserverVirtualTest = testing::VirtualTimeTest;

TEST_F(TurnObserverVirtualTest, RunsAfterEveryMainTaskButNotAfterQueueTasks) {
  std::vector<std::string> log;
  const auto token = RunLoop::main().addTurnObserver([&] { log.push_back("turn"); });
  RunLoop::main().async([&] { log.push_back("a"); });
  RunLoop::main().asyncAfter(1.0, [&] { log.push_back("b"); });
  SerialQueue queue("worker");
  queue.async([&] { log.push_back("queue"); });
  runUntilIdle();
  // "b" is due one second later, so draining what is due now leaves it until the clock is
  // advanced.
  EXPECT_EQ(log, (std::vector<std::string>{"a", "turn", "queue"}));
  advance(1.0);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "turn", "queue", "b", "turn"}));

  RunLoop::main().removeTurnObserver(token);
  RunLoop::main().async([&] { log.push_back("c"); });
  runUntilIdle();
  EXPECT_EQ(log.back(), "c");
}

TEST_F(TurnObserverVirtualTest, TurnsBegunCountsMainTasksAsTheyStart) {
  SerialQueue queue("worker");
  // The count runs on for the life of the process, so the case compares with its value at this
  // point.
  const uint64_t before = RunLoop::main().turnsBegun();
  std::vector<uint64_t> seenInTask;
  std::vector<uint64_t> seenAtEnd;
  const auto token =
      RunLoop::main().addTurnObserver([&] { seenAtEnd.push_back(RunLoop::main().turnsBegun()); });
  RunLoop::main().async([&] { seenInTask.push_back(RunLoop::main().turnsBegun()); });
  // Sits between the two main tasks: were it counted as a turn, the second would see `before + 3`.
  queue.async([] {});
  RunLoop::main().async([&] { seenInTask.push_back(RunLoop::main().turnsBegun()); });
  runUntilIdle();
  // The running turn is already counted, queue tasks are no turns, and the
  // observer sees the count of the turn it ends.
  EXPECT_EQ(seenInTask, (std::vector<uint64_t>{before + 1, before + 2}));
  EXPECT_EQ(seenAtEnd, (std::vector<uint64_t>{before + 1, before + 2}));
  RunLoop::main().removeTurnObserver(token);
}

TEST_F(TurnObserverVirtualTest, ChangesDuringATurnFollowTheContract) {
  std::vector<std::string> log;
  // Captured by reference, so the first observer sees the token that is assigned further down,
  // before any turn runs.
  RunLoop::TurnObserverToken second = 0;
  std::vector<RunLoop::TurnObserverToken> tokens;
  tokens.push_back(RunLoop::main().addTurnObserver([&] {
    log.push_back("first");
    // Removing a later observer stops it at once; adding one waits a turn.
    RunLoop::main().removeTurnObserver(second);
    // In the first turn `tokens` holds two entries, so an observer is added and the size becomes
    // 3; later turns add no more.
    if (tokens.size() == 2)
      tokens.push_back(RunLoop::main().addTurnObserver([&] { log.push_back("added"); }));
  }));
  second = RunLoop::main().addTurnObserver([&] { log.push_back("second"); });
  tokens.push_back(second);
  RunLoop::main().async([] {});
  runUntilIdle();
  // "second" was removed before its place in the turn came, and "added" joined after the turn had
  // copied its list of observers.
  EXPECT_EQ(log, (std::vector<std::string>{"first"}));
  RunLoop::main().async([] {});
  runUntilIdle();
  EXPECT_EQ(log, (std::vector<std::string>{"first", "first", "added"}));
  // `second` is already gone by now; removing an unknown token does nothing.
  for (auto token : tokens) RunLoop::main().removeTurnObserver(token);
}

TEST(TurnObserverRealThreads, RunsOnMainAfterATask) {
  std::atomic<int> turns{0};
  bool observerOnMain = false;
  const auto token = RunLoop::main().addTurnObserver([&] {
    observerOnMain = RunLoop::isMainThread();
    ++turns;
  });
  bool ran = false;
  SerialQueue queue("poster");
  queue.async([&] { RunLoop::main().async([&] { ran = true; }); });
  // `ran` and `observerOnMain` can be plain because main alone writes and reads them, the latter
  // in the observer that follows the posted task.
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return ran && turns > 0; }, kWait));
  EXPECT_TRUE(observerOnMain);
  RunLoop::main().removeTurnObserver(token);
}

}  // namespace
}  // namespace platform::dispatch
