// Lifetimes of serial queues on real threads: a queue may be released by one
// of its own tasks, and whatever way it goes, its tasks run or are dropped,
// its worker ends, and nothing touches the queue after it is gone.
#include "platform/dispatch/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <latch>
#include <memory>
#include <thread>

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

}  // namespace
}  // namespace platform::dispatch
