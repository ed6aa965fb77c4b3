/*
 * Checks the state machine of the operation base class, both alone and on a one-slot queue, where
 * a second operation can start only after the first has ended. Most tests run on virtual time:
 * they add operations, call runUntilIdle() to let the queue act, then change state by hand and
 * look at what started. A recorder captures the order of announcements. The last test uses real
 * threads to race cancel() against a finishing write.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "SpeechKit/TextToSpeech/ConcurrentTTSOperation.h"
#include "platform/dispatch/OperationQueue.h"
#include "platform/dispatch/testing/OperationRecorder.h"
#include "platform/dispatch/testing/VirtualTimeTest.h"

namespace speechkit {
namespace {

using platform::dispatch::Operation;
using platform::dispatch::OperationQueue;
using State = ConcurrentTTSOperation::State;

// main() only counts and returns without ending the operation, so it stays executing and keeps its
// slot until a test writes an ended state or cancels it. That stands in for work that waits on a
// download or a player.
class WorkOperation : public ConcurrentTTSOperation {
 public:
  void main() override { ++mains; }
  int mains = 0;
};

// Checks the generic error's fields and also that the typed error can be recovered from it with
// as(), so callers may test for either.
bool isCancelledError(const std::optional<platform::Error>& error) {
  return error && error->domain() == "com.quorvexapp.concurrent_operation" && error->code() == -1 &&
         error->message() == "Operation got canceled" &&
         error->as<ConcurrentTTSOperationError>() != nullptr;
}

class ConcurrentTTSOperationTest : public platform::dispatch::testing::VirtualTimeTest {};

TEST_F(ConcurrentTTSOperationTest, Lifecycle) {
  enum class Step { cancelBeforeStart, cancelWhileExecuting, cache, finish };
  struct Case {
    const char* name;
    Step step;
    State endState;
    bool cancelledError;
    int mains;
  };
  // Each row gives the expected end state, whether the cancelled error is set, and how often
  // main() ran. Cancelling before start must give 0 runs, while cancelling during execution comes
  // after the single run.
  const Case cases[] = {
      {"cancelled before start", Step::cancelBeforeStart, State::finished, true, 0},
      {"cancelled while executing", Step::cancelWhileExecuting, State::finished, true, 1},
      {"served from the cache", Step::cache, State::cached, false, 1},
      {"finished", Step::finish, State::finished, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OperationQueue queue("speech");
    queue.setMaxConcurrentOperationCount(1);
    auto operation = std::make_shared<WorkOperation>();
    auto dependent = std::make_shared<WorkOperation>();
    auto next = std::make_shared<WorkOperation>();
    // Only the dependent waits for the operation itself; next has no dependency and is held back
    // by the single slot alone.
    dependent->addDependency(operation);
    int completions = 0;
    operation->setCompletionBlock([&] { ++completions; });
    if (c.step == Step::cancelBeforeStart) operation->cancel();
    // This holds for the row cancelled in advance as well: cancel() sets the flag and the error
    // but ends only an executing operation.
    EXPECT_EQ(operation->state(), State::ready);
    queue.addOperation(operation);
    queue.addOperation(dependent);
    queue.addOperation(next);
    runUntilIdle();
    // The row cancelled in advance is left out because start() has already finished it during the
    // first runUntilIdle(), so its dependent is running by now.
    if (c.step != Step::cancelBeforeStart) {
      EXPECT_TRUE(operation->isExecuting());
      // Started: no longer ready, though every dependency (none) is done.
      EXPECT_FALSE(operation->isReady());
      EXPECT_EQ(dependent->mains, 0);
      EXPECT_EQ(next->mains, 0);
    }
    switch (c.step) {
      case Step::cancelBeforeStart:
        break;
      case Step::cancelWhileExecuting:
        operation->cancel();
        EXPECT_TRUE(operation->isFinished());  // at once, before the queue moves
        break;
      case Step::cache:
        operation->setState(State::cached);
        EXPECT_FALSE(operation->isExecuting());
        EXPECT_TRUE(operation->isFinished());
        break;
      case Step::finish:
        operation->setState(State::finished);
        break;
    }
    runUntilIdle();
    EXPECT_EQ(operation->state(), c.endState);
    EXPECT_EQ(operation->mains, c.mains);
    EXPECT_EQ(isCancelledError(operation->error()), c.cancelledError);
    // The helper returning false would also accept some other error, so the rows without
    // cancellation must have no error whatsoever.
    if (!c.cancelledError) {
      EXPECT_EQ(operation->error(), std::nullopt);
    }
    EXPECT_EQ(completions, 1);
    // The dependent starts, and after it the next one.
    EXPECT_EQ(dependent->mains, 1);
    // The dependent's main() has returned but it still occupies the slot, so it has to be ended by
    // hand before next can run.
    dependent->setState(State::finished);
    runUntilIdle();
    EXPECT_EQ(next->mains, 1);
  }
}

TEST_F(ConcurrentTTSOperationTest, EveryStateWriteAnnouncesNewOldThenOldNew) {
  auto operation = std::make_shared<WorkOperation>();
  platform::dispatch::testing::OperationRecorder recorder;
  recorder.attach(*operation);
  // Called directly, without a queue, so that the recorder sees just the announcements made by
  // these three writes.
  operation->start();
  operation->setState(State::executing);
  operation->setState(State::cached);
  EXPECT_EQ(recorder.events,
            (std::vector<std::string>{
                "will isExecuting", "will isReady", "did isReady", "did isExecuting",  // start
                "will isExecuting", "will isExecuting", "did isExecuting",
                "did isExecuting",  // again
                "will isCached", "will isExecuting", "did isExecuting", "did isCached"}));
}

// A cancel finishes an executing operation at once; the subclass's own
// callback then writes `finished` again. It is announced, but the queue runs
// the completion block once and releases the slot once.
TEST_F(ConcurrentTTSOperationTest, CancelThenFinishCompletesOnceAndReleasesOneSlot) {
  OperationQueue queue("speech");
  queue.setMaxConcurrentOperationCount(1);
  auto operation = std::make_shared<WorkOperation>();
  auto second = std::make_shared<WorkOperation>();
  auto third = std::make_shared<WorkOperation>();
  int completions = 0;
  operation->setCompletionBlock([&] { ++completions; });
  platform::dispatch::testing::OperationRecorder recorder;
  recorder.attach(*operation);
  queue.addOperation(operation);
  queue.addOperation(second);
  queue.addOperation(third);
  runUntilIdle();
  operation->cancel();
  // The cancel has already written finished, so this write and the one after it change nothing in
  // the state. Both still announce, which is why the recorder holds one "did isCached" although
  // the final state is finished.
  operation->setState(State::finished);
  operation->setState(State::cached);
  runUntilIdle();
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(operation->state(), State::finished);
  EXPECT_EQ(second->mains, 1);
  // The second operation is still executing and fills the only slot. A slot released twice would
  // have let the third one start too.
  EXPECT_EQ(third->mains, 0);  // one slot released, not two
  EXPECT_EQ(std::count(recorder.events.begin(), recorder.events.end(), "did isCached"), 1);
}

TEST_F(ConcurrentTTSOperationTest, CancelledDependencyMakesItsDependentReady) {
  auto dependency = std::make_shared<WorkOperation>();
  auto dependent = std::make_shared<WorkOperation>();
  dependent->addDependency(dependency);
  EXPECT_FALSE(dependent->isReady());
  // The dependency was never started and stays in ready, so readiness of the dependent here comes
  // from the cancelled flag and not from an ended state.
  dependency->cancel();
  EXPECT_TRUE(dependent->isReady());
  EXPECT_EQ(dependency->state(), State::ready);
}

TEST(ConcurrentTTSOperationError, Values) {
  const auto error = ConcurrentTTSOperationError::cancelled();
  EXPECT_EQ(error.message(), "Operation got canceled");
  EXPECT_EQ(error.errorCode(), -1);
  EXPECT_EQ(error.domain(), "com.quorvexapp.concurrent_operation");
}

// Cancels from one thread while completions finish the same operations from
// another; under ThreadSanitizer this reports any unguarded access.
TEST(ConcurrentTTSOperationThreads, CancelRacingFinishCompletesEachOnce) {
  constexpr int kCount = 1000;
  OperationQueue queue("speech");
  queue.setMaxConcurrentOperationCount(1);
  // Filled before either thread starts and only read after that, so the threads can walk it
  // without the mutex.
  std::vector<std::shared_ptr<WorkOperation>> operations;
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<int> completions(kCount, 0);
  int done = 0;
  for (int i = 0; i < kCount; ++i) {
    auto operation = std::make_shared<WorkOperation>();
    // The index is captured by value, because the loop variable changes and is gone when the block
    // runs; everything else outlives the wait at the end.
    operation->setCompletionBlock([&, i] {
      std::lock_guard lock(mutex);
      ++completions[i];
      ++done;
      cv.notify_all();
    });
    operations.push_back(operation);
  }
  std::thread finisher([&] {
    for (const auto& operation : operations) {
      // An operation cancelled before its turn can still be ready, so the loop also stops on the
      // flag. The write below may then finish an operation that the queue has not started.
      while (operation->state() == State::ready && !operation->isCancelled()) {
        std::this_thread::yield();
      }
      operation->setState(State::finished);
    }
  });
  for (const auto& operation : operations) queue.addOperation(operation);
  std::thread canceller([&] {
    for (const auto& operation : operations) operation->cancel();
  });
  canceller.join();
  finisher.join();
  std::unique_lock lock(mutex);
  // Joining the threads does not mean the queue has run every completion block, hence the wait on
  // the count. The lock stays held afterwards, so the counters are read under the same mutex the
  // blocks use.
  ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return done == kCount; }));
  for (int count : completions) EXPECT_EQ(count, 1);
}

}  // namespace
}  // namespace speechkit
