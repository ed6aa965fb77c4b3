/*
 * Exercises operations and the queue that runs them: readiness through dependencies, cancellation,
 * the accounting of slots, and the order of starts and completion blocks. Two small operations
 * serve as probes, one that ends when the test says so and one that counts the runs of its main.
 * The cases on the virtual-time fixture drain the queue by hand with `runUntilIdle`, so a check
 * placed before that call sees the state before the queue has acted. The last case lets real
 * threads work and waits on a condition variable instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dispatch/Operation.h"
#include "platform/dispatch/OperationQueue.h"
#include "platform/dispatch/testing/OperationRecorder.h"
#include "platform/dispatch/testing/VirtualTimeTest.h"

namespace platform::dispatch {
namespace {

using testing::VirtualTimeTest;

// An operation that stays executing after `start` until the test ends it,
// under the key the test names.
class HeldOperation : public Operation {
 public:
  // Being asynchronous, the operation keeps its slot after `start` returns, which is what lets a
  // test occupy a queue for as long as it likes.
  bool isAsynchronous() const override { return true; }
  bool isExecuting() const override { return executing_.load(); }
  bool isFinished() const override { return finished_.load(); }
  // Replaces the whole start and does not look at cancellation, so a cancelled one would still
  // begin executing. The flag changes between the two announcements: an observer of the second one
  // already reads the new value.
  void start() override {
    ++starts;
    willChangeValue("isExecuting");
    executing_.store(true);
    didChangeValue("isExecuting");
  }
  // Both flags change inside a single announcement, made under `key` alone. It may come before any
  // start, and a second call stores the same values again and merely repeats the announcement.
  void end(const std::string& key = "isFinished") {
    willChangeValue(key);
    executing_.store(false);
    finished_.store(true);
    didChangeValue(key);
  }
  // Tells an operation that was dropped without a start (0) from one that was started (1).
  std::atomic<int> starts{0};

 private:
  // Two separate stores in `end` mean that a reader on another thread can briefly see an operation
  // neither executing nor finished.
  std::atomic<bool> executing_{false};
  std::atomic<bool> finished_{false};
};

class CountingOperation : public Operation {
 public:
  void main() override { ++mains; }
  // Needs no atomic in the threaded case: the test reads it after the completion blocks have
  // passed through the mutex it holds.
  int mains = 0;
};

class OperationQueueTest : public VirtualTimeTest {};

TEST_F(OperationQueueTest, SynchronousOperationAnnouncesRunsMainAndCompletesOnce) {
  OperationQueue queue("test");
  auto operation = std::make_shared<CountingOperation>();
  platform::dispatch::testing::OperationRecorder recorder;
  recorder.attach(*operation);
  int completions = 0;
  operation->setCompletionBlock([&] { ++completions; });
  queue.addOperation(operation);
  EXPECT_EQ(queue.operationCount(), 1u);
  runUntilIdle();
  EXPECT_EQ(operation->mains, 1);
  EXPECT_TRUE(operation->isFinished());
  EXPECT_FALSE(operation->isExecuting());
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(queue.operationCount(), 0u);
  // The first pair belongs to the start, the other four to the end. There the announcement of
  // isExecuting encloses the one of isFinished, so an observer hears "did isFinished" before "did
  // isExecuting".
  EXPECT_EQ(recorder.events,
            (std::vector<std::string>{"will isExecuting", "did isExecuting", "will isExecuting",
                                      "will isFinished", "did isFinished", "did isExecuting"}));
}

TEST_F(OperationQueueTest, CancelledBeforeStartNeverRunsMainButFinishes) {
  OperationQueue queue("test");
  auto blocker = std::make_shared<HeldOperation>();
  auto operation = std::make_shared<CountingOperation>();
  // The blocker is never added to the queue, so nothing will finish it and only the cancellation
  // below can release the operation.
  operation->addDependency(blocker);
  EXPECT_FALSE(operation->isReady());
  int completions = 0;
  operation->setCompletionBlock([&] { ++completions; });
  queue.addOperation(operation);
  runUntilIdle();
  EXPECT_EQ(queue.operationCount(), 1u);
  operation->cancel();
  // Cancelling makes the operation ready although its dependency is unfinished. The queue can then
  // start it, and that start ends it without calling main.
  EXPECT_TRUE(operation->isReady());
  runUntilIdle();
  EXPECT_EQ(operation->mains, 0);
  EXPECT_TRUE(operation->isFinished());
  EXPECT_TRUE(operation->isCancelled());
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(queue.operationCount(), 0u);
}

TEST_F(OperationQueueTest, OneSlotStartsInOrderOfAdditionAndHoldsTheSlotUntilFinished) {
  OperationQueue queue("test");
  queue.setMaxConcurrentOperationCount(1);
  std::vector<std::shared_ptr<HeldOperation>> operations;
  std::vector<int> completed;
  for (int i = 0; i < 3; ++i) {
    operations.push_back(std::make_shared<HeldOperation>());
    operations.back()->setCompletionBlock([&completed, i] { completed.push_back(i); });
    queue.addOperation(operations.back());
  }
  runUntilIdle();
  EXPECT_EQ(operations[0]->starts, 1);
  EXPECT_EQ(operations[1]->starts, 0);
  EXPECT_EQ(operations[2]->starts, 0);

  operations[0]->end();
  runUntilIdle();
  EXPECT_EQ(operations[1]->starts, 1);
  EXPECT_EQ(operations[2]->starts, 0);
  EXPECT_EQ(completed, std::vector<int>{0});

  operations[1]->end();
  operations[2]->end();  // finished before its turn: dropped without a start
  runUntilIdle();
  EXPECT_EQ(operations[2]->starts, 0);
  // The third completion block ran as well, and in its turn, although its operation was never
  // started.
  EXPECT_EQ(completed, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(queue.operationCount(), 0u);
}

// On a one-slot queue each operation's completion block runs before the
// next operation starts, also when a whole chain ends at once.
TEST_F(OperationQueueTest, OneSlotCompletesEachOperationBeforeTheNextStarts) {
  // Writes to the same log as the completion blocks, so that one sequence shows how the two
  // interleave.
  class Logged : public Operation {
   public:
    Logged(std::vector<std::string>& log, int index) : log_(log), index_(index) {}
    void main() override { log_.push_back("main " + std::to_string(index_)); }

   private:
    std::vector<std::string>& log_;
    int index_;
  };
  OperationQueue queue("test");
  queue.setMaxConcurrentOperationCount(1);
  // Holds the only slot and heads the dependency chain, so all three operations are queued before
  // the first can run. Ending it lets the whole chain go through in one drain.
  auto gate = std::make_shared<HeldOperation>();
  queue.addOperation(gate);
  runUntilIdle();
  std::vector<std::string> log;
  std::shared_ptr<Operation> previous = gate;
  for (int i = 0; i < 3; ++i) {
    auto operation = std::make_shared<Logged>(log, i);
    // The end of one operation both frees the slot and makes the next one ready; its completion
    // block must still come in between.
    operation->addDependency(previous);
    operation->setCompletionBlock([&log, i] { log.push_back("done " + std::to_string(i)); });
    queue.addOperation(operation);
    previous = operation;
  }
  runUntilIdle();
  EXPECT_TRUE(log.empty());
  gate->end();
  runUntilIdle();
  EXPECT_EQ(log,
            (std::vector<std::string>{"main 0", "done 0", "main 1", "done 1", "main 2", "done 2"}));
  EXPECT_EQ(queue.operationCount(), 0u);
}

// However an operation ends (the usual key, a key of its own, or twice),
// the queue releases one slot and runs the completion block once.
TEST_F(OperationQueueTest, EndingUnderAnyKeyReleasesTheSlotOnce) {
  struct Case {
    const char* name;
    // One call of `end` per key, with a drain after each.
    std::vector<std::string> endKeys;
  };
  const Case cases[] = {
      {"finished", {"isFinished"}},
      {"own key", {"isCached"}},
      {"twice", {"isFinished", "isFinished"}},
      {"own key then finished", {"isCached", "isFinished"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OperationQueue queue("test");
    queue.setMaxConcurrentOperationCount(1);
    auto first = std::make_shared<HeldOperation>();
    auto dependent = std::make_shared<HeldOperation>();
    auto other = std::make_shared<HeldOperation>();
    dependent->addDependency(first);
    int completions = 0;
    first->setCompletionBlock([&] { ++completions; });
    // Added ahead of the operation it depends on: the queue has to pass over it while it is not
    // ready and give the slot to `first`.
    queue.addOperation(dependent);
    queue.addOperation(first);
    queue.addOperation(other);
    runUntilIdle();
    EXPECT_EQ(first->starts, 1);
    EXPECT_EQ(dependent->starts, 0);
    EXPECT_EQ(other->starts, 0);
    // The drain between two ends matters. By the second announcement the dependent already has the
    // slot, so releasing it again would start `other` too.
    for (const auto& key : c.endKeys) {
      first->end(key);
      runUntilIdle();
    }
    EXPECT_EQ(completions, 1);
    // The dependent comes first by order of addition; the slot is released
    // once, so the other one still waits.
    EXPECT_EQ(dependent->starts, 1);
    EXPECT_EQ(other->starts, 0);
    EXPECT_EQ(queue.operationCount(), 2u);
    // Shows the opposite error is absent as well: the slot was not lost and goes on to the last
    // operation.
    dependent->end();
    runUntilIdle();
    EXPECT_EQ(other->starts, 1);
  }
}

// Uses no queue: readiness is asked of the operation itself, and neither operation is ever
// started.
TEST_F(OperationQueueTest, ReadinessFollowsDependencies) {
  struct Case {
    const char* name;
    bool finishDependency;
    bool cancelDependency;
    bool cancelSelf;
    bool ready;
  };
  const Case cases[] = {
      {"waiting", false, false, false, false},
      {"dependency finished", true, false, false, true},
      {"dependency cancelled", false, true, false, true},
      {"self cancelled", false, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto dependency = std::make_shared<HeldOperation>();
    auto operation = std::make_shared<CountingOperation>();
    operation->addDependency(dependency);
    platform::dispatch::testing::OperationRecorder recorder;
    recorder.attach(*operation);
    if (c.finishDependency) dependency->end();
    // A cancelled dependency stops holding its dependent back even though its own `isFinished`
    // still answers false.
    if (c.cancelDependency) dependency->cancel();
    if (c.cancelSelf) operation->cancel();
    EXPECT_EQ(operation->isReady(), c.ready);
    if (c.finishDependency || c.cancelDependency) {
      // Dependents learn of the change under their own readiness key.
      EXPECT_NE(std::find(recorder.events.begin(), recorder.events.end(), "did isReady"),
                recorder.events.end());
    }
  }
}

// A dependency's readiness is not passed on down a chain: a long chain of
// dependents would otherwise announce once per link, nested.
TEST_F(OperationQueueTest, LongDependencyChainRunsThrough) {
  constexpr int kChain = 10'000;
  OperationQueue queue("test");
  queue.setMaxConcurrentOperationCount(1);
  std::vector<std::shared_ptr<CountingOperation>> chain;
  for (int i = 0; i < kChain; ++i) {
    auto operation = std::make_shared<CountingOperation>();
    if (i > 0) operation->addDependency(chain.back());
    chain.push_back(operation);
  }
  // Watches the third link because the second depends on the head directly and is rightly told of
  // its change.
  testing::OperationRecorder third;
  third.attach(*chain[2]);
  chain[0]->cancel();  // the head's readiness changes; the third's does not
  EXPECT_TRUE(third.events.empty());
  for (const auto& operation : chain) queue.addOperation(operation);
  runUntilIdle();
  EXPECT_EQ(queue.operationCount(), 0u);
  // The head was cancelled and the rest were not: cancellation does not pass along the chain, so
  // the last operation runs its main.
  EXPECT_EQ(chain.back()->mains, 1);
}

TEST_F(OperationQueueTest, CancelAllOperationsEndsEveryWaitingOperationWithoutMain) {
  OperationQueue queue("test");
  queue.setMaxConcurrentOperationCount(1);
  auto running = std::make_shared<HeldOperation>();
  queue.addOperation(running);
  std::vector<std::shared_ptr<CountingOperation>> waiting;
  int completions = 0;
  for (int i = 0; i < 3; ++i) {
    waiting.push_back(std::make_shared<CountingOperation>());
    waiting.back()->setCompletionBlock([&] { ++completions; });
    queue.addOperation(waiting.back());
  }
  runUntilIdle();
  queue.cancelAllOperations();
  // Cancelling only marks the running operation. It keeps the slot until `end` is called, and the
  // waiting ones get their turn after that.
  EXPECT_TRUE(running->isCancelled());
  running->end();
  runUntilIdle();
  for (const auto& operation : waiting) {
    EXPECT_EQ(operation->mains, 0);
    EXPECT_TRUE(operation->isFinished());
  }
  EXPECT_EQ(completions, 3);
  EXPECT_EQ(queue.operationCount(), 0u);
}

// On real threads: operations ended from another thread while the queue
// starts the next ones; every completion block runs once.
TEST(OperationQueueThreads, CompletionBlocksRunOnceEach) {
  constexpr int kCount = 200;
  OperationQueue queue("threads");
  queue.setMaxConcurrentOperationCount(2);
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<int> completions(kCount, 0);
  int done = 0;
  std::vector<std::shared_ptr<CountingOperation>> operations;
  for (int i = 0; i < kCount; ++i) {
    auto operation = std::make_shared<CountingOperation>();
    // Blocks may run on different threads, so the mutex guards both counts. The index is copied
    // because the loop variable is gone by the time the block runs.
    operation->setCompletionBlock([&, i] {
      std::lock_guard lock(mutex);
      ++completions[i];
      ++done;
      cv.notify_all();
    });
    // Every third operation after the first waits for its neighbour: 3 for 2, 6 for 5, up to 198
    // for 197. The others compete freely for the two slots.
    if (i > 0 && i % 3 == 0) operation->addDependency(operations[i - 1]);
    operations.push_back(operation);
  }
  for (const auto& operation : operations) queue.addOperation(operation);
  // Main blocks here without pumping its run loop, so the completion blocks have to run on the
  // queue's own threads.
  std::unique_lock lock(mutex);
  ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return done == kCount; }));
  // A total of 200 could hide one block that ran twice and another that never ran, hence the check
  // per index.
  for (int count : completions) EXPECT_EQ(count, 1);
  for (const auto& operation : operations) EXPECT_EQ(operation->mains, 1);
}

}  // namespace
}  // namespace platform::dispatch
