// Lifetimes of serial queues on real threads: a queue may be released by one
// of its own tasks, and whatever way it goes, its tasks run or are dropped,
// its worker ends, and nothing touches the queue after it is gone.
#include "platform/dispatch/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/Timer.h"
#include "platform/dispatch/testing/Threads.h"

namespace platform::dispatch {
namespace {

using testing::eventually;
using testing::threadCount;
using testing::threadCountFallsTo;

// What one round of a case saw.
struct Round {
  std::shared_ptr<SerialQueue> queue = std::make_shared<SerialQueue>("test.lifetime");
  SerialQueue& raw = *queue;
  // Every closure holds a copy: once it is gone, every task was destroyed.
  std::shared_ptr<int> token = std::make_shared<int>();
  std::latch gate{1};
  std::atomic<int> ran{0};
  // Whether what a case checks from inside the releasing task held.
  std::atomic<bool> sound{true};
  Timer timer;

  // A due task that counts its run.
  void postCounted() {
    raw.async([token = token, this] { ++ran; });
  }
};

TEST(SerialQueueLifetime, QueuesReleasedAnyWayEndTheirWorkerAndEachTaskRunsOrIsDropped) {
  struct Case {
    const char* name;
    // Lets the round's queue go; the round's `queue` is null afterwards.
    std::function<void(Round&)> release;
    int expectedRuns;
  };
  const Case cases[] = {
      {"released in the body of its task, tasks still queued behind it",
       [](Round& r) {
         auto owner = std::make_shared<std::shared_ptr<SerialQueue>>(std::move(r.queue));
         r.raw.async([owner, token = r.token, &r] {
           r.gate.wait();
           owner->reset();
           // The rest of the task runs as no queue's task.
           r.sound = SerialQueue::current() == nullptr && Executor::current() == nullptr;
           ++r.ran;
         });
         for (int i = 0; i < 3; ++i) r.postCounted();
         r.gate.count_down();
       },
       1},
      {"released with the captures of its task, tasks still queued behind it",
       [](Round& r) {
         r.raw.async([owner = std::move(r.queue), token = r.token, &r] {
           r.gate.wait();
           ++r.ran;
         });
         for (int i = 0; i < 3; ++i) r.postCounted();
         r.gate.count_down();
       },
       1},
      {"released by another thread while due and delayed tasks wait",
       [](Round& r) {
         r.raw.async([token = r.token, &r] {
           r.gate.wait();
           ++r.ran;
         });
         for (int i = 0; i < 3; ++i) r.postCounted();
         r.raw.asyncAfter(3600, [token = r.token, &r] { r.ran += 100; });
         std::thread releaser([&r] { r.queue.reset(); });
         r.gate.count_down();
         releaser.join();
       },
       4},
      {"released by its task on a borrowed thread, tasks queued behind it",
       [](Round& r) {
         auto owner = std::make_shared<std::shared_ptr<SerialQueue>>(std::move(r.queue));
         auto started = std::make_shared<std::latch>(1);
         std::thread borrowed([owner, started, &r] {
           const bool ran = r.raw.runHereIfIdle([owner, started, token = r.token, &r] {
             started->count_down();
             r.gate.wait();
             owner->reset();
             r.sound = r.sound && SerialQueue::current() == nullptr;
             ++r.ran;
           });
           if (!ran) r.sound = false;
         });
         started->wait();
         for (int i = 0; i < 3; ++i) r.postCounted();
         r.gate.count_down();
         borrowed.join();
       },
       1},
      {"released by a task that a timer on the queue fires",
       [](Round& r) {
         auto owner = std::make_shared<std::shared_ptr<SerialQueue>>(std::move(r.queue));
         // Armed on the queue, so that the timer is in place before it fires.
         r.raw.sync([&] {
           r.timer = Timer::scheduled(r.raw, 0.001, true, [owner, &r] {
             owner->reset();
             r.sound = !r.timer.isValid();
             ++r.ran;
           });
         });
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = threadCount();
    for (int round = 0; round < 40; ++round) {
      Round r;
      std::weak_ptr<int> token = r.token;
      c.release(r);
      r.token.reset();
      ASSERT_TRUE(eventually([&] { return token.expired() && r.ran >= c.expectedRuns; }))
          << "a task was never destroyed, or too few ran";
      EXPECT_EQ(r.ran, c.expectedRuns);
      EXPECT_TRUE(r.sound);
      EXPECT_FALSE(r.queue);
    }
    EXPECT_TRUE(threadCountFallsTo(before)) << threadCount() << " threads, " << before << " before";
  }
}

TEST(SerialQueueLifetime, ATimerWhoseQueueIsGoneIsInvalidAndStaysQuiet) {
  auto queue = std::make_unique<SerialQueue>("test.timer");
  std::atomic<int> fires{0};
  Timer timer = Timer::scheduled(*queue, 0.001, true, [&] { ++fires; });
  ASSERT_TRUE(eventually([&] { return fires >= 2; }));
  queue.reset();
  EXPECT_FALSE(timer.isValid());
  const int fired = fires;
  timer.rearm(0.0005);
  EXPECT_FALSE(timer.isValid());
  timer.invalidate();
  EXPECT_EQ(fires, fired);
}

// A thread with nothing else to do may run a task of an idle queue itself,
// saving the worker's wake-up, as long as the queue stays serial: the task
// runs as the queue's, nothing else of the queue runs beside it, and what is
// posted meanwhile follows it in order.
TEST(SerialQueueBorrowedRun, RunsHereAsTheQueueAndKeepsItSerial) {
  auto queue = std::make_shared<SerialQueue>("test.borrowed");
  std::vector<int> order;  // touched only by the queue's tasks
  bool asTheQueue = false;
  const auto caller = std::this_thread::get_id();
  ASSERT_TRUE(queue->runHereIfIdle([&] {
    asTheQueue = SerialQueue::current() == queue.get() && Executor::current() == queue &&
                 std::this_thread::get_id() == caller;
    // Posted while the borrowed run lasts: these wait for it.
    queue->async([&] { order.push_back(2); });
    queue->async([&] { order.push_back(3); });
    // Nothing of the queue may run beside its running task.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    order.push_back(1);
  }));
  EXPECT_TRUE(asTheQueue);
  queue->sync([] {});
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(SerialQueueBorrowedRun, RefusedWhileTheQueueIsBusy) {
  auto queue = std::make_shared<SerialQueue>("test.borrowed.busy");
  std::latch entered(1);
  std::latch release(1);
  queue->async([&] {
    entered.count_down();
    release.wait();
  });
  entered.wait();
  bool ran = false;
  // The worker runs a task, and another one is due behind it.
  queue->async([] {});
  EXPECT_FALSE(queue->runHereIfIdle([&] { ran = true; }));
  release.count_down();
  // From the queue's own task: it is the queue that is busy.
  bool fromItsOwnTask = true;
  queue->sync([&] { fromItsOwnTask = queue->runHereIfIdle([&] { ran = true; }); });
  EXPECT_FALSE(fromItsOwnTask);
  EXPECT_FALSE(ran);
  // Idle again once the worker is done with that task (its caller may wake
  // a little before the worker lets go of it).
  EXPECT_TRUE(eventually([&] { return queue->runHereIfIdle([&] { ran = true; }); }));
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace platform::dispatch
