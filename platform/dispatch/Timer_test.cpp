/*
 * Checks timers on virtual time, where a fire happens at an exact, predictable instant. Each test
 * schedules a timer on the main loop or a serial queue, moves the clock with advance, and compares
 * what the callback recorded with the expected times or counts. The table-driven tests share one
 * clock across their cases, so they compare times relative to the start of each case.
 */
#include "platform/dispatch/Timer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/testing/VirtualTimeTest.h"

namespace platform::dispatch {
namespace {

class TimerTest : public testing::VirtualTimeTest {
 protected:
  std::vector<double> fires;
  // The callback notes the virtual time of its call, which shows a late fire as well as a missing
  // or extra one.
  Timer::Callback record() {
    return [this] { fires.push_back(now()); };
  }
};

TEST_F(TimerTest, OneShotFiresOnceAndTurnsInvalid) {
  Timer timer = Timer::scheduled(RunLoop::main(), 0.5, false, record());
  EXPECT_TRUE(timer.isValid());
  advance(2);
  EXPECT_EQ(fires, std::vector<double>{0.5});
  EXPECT_FALSE(timer.isValid());
}

// The end of an advance is inclusive: the fire due at exactly 3.0 belongs to advance(3.0).
TEST_F(TimerTest, RepeatingTimerKeepsItsGrid) {
  Timer timer = Timer::scheduled(RunLoop::main(), 1.0, true, record());
  advance(3.0);
  EXPECT_EQ(fires, (std::vector<double>{1, 2, 3}));
  EXPECT_TRUE(timer.isValid());
}

// The fire due at 1 runs late, at 3.7, because the clock never goes back. The points 2 and 3 are
// skipped, and the next fire returns to the grid at 4 rather than coming at 4.7.
TEST_F(TimerTest, RepeatingTimerFiresOnceAfterAStall) {
  SerialQueue queue("busy");
  Timer timer = Timer::scheduled(queue, 1.0, true, record());
  // A task that holds the queue past several grid points.
  queue.asyncAfter(0.5, [this] {
    // A marker that shows the stalling task ran ahead of the late fire.
    fires.push_back(-1);
    executor().clock().setNow(3.7);
  });
  advance(4.5);
  EXPECT_EQ(fires, (std::vector<double>{-1, 3.7, 4}));
}

// Grid points are computed as k * 0.1 and not by repeated addition, whose rounding error would
// build up over the ten fires.
TEST_F(TimerTest, TinyIntervalsNeverFireTwiceAtOneInstant) {
  Timer timer = Timer::scheduled(RunLoop::main(), 0.1, true, record());
  advance(1.0);
  ASSERT_EQ(fires.size(), 10u);
  for (size_t i = 1; i < fires.size(); ++i) EXPECT_GT(fires[i], fires[i - 1]);
}

// Expected times count from the moment the one-second one-shot is scheduled. In the second case
// the rearm comes at 0.5 and asks for 1.0 more, so the only fire is at 1.5 and the old deadline of
// 1.0 stays quiet.
TEST_F(TimerTest, InvalidateAndRearm) {
  struct Case {
    const char* name;
    std::function<void(Timer&, TimerTest&)> script;
    std::vector<double> expected;
  };
  const std::vector<Case> cases = {
      {"invalidate before the deadline",
       [](Timer& t, TimerTest& f) {
         f.advance(0.5);
         t.invalidate();
         f.advance(2);
       },
       {}},
      {"re-arm before the deadline moves it",
       [](Timer& t, TimerTest& f) {
         f.advance(0.5);
         t.rearm(1.0);
         f.advance(3);
       },
       {1.5}},
      {"re-arm after a one-shot fired",
       [](Timer& t, TimerTest& f) {
         f.advance(1.5);
         t.rearm(0.25);
         f.advance(3);
       },
       {1.0, 1.75}},
      {"re-arm after invalidation",
       [](Timer& t, TimerTest& f) {
         t.invalidate();
         f.advance(2);
         t.rearm(0.5);
         f.advance(3);
       },
       {2.5}},
      {"re-arm as repeating",
       [](Timer& t, TimerTest& f) {
         t.rearm(0.5, true);
         f.advance(1.6);
       },
       {0.5, 1.0, 1.5}},
  };
  for (const Case& c : cases) {
    fires.clear();
    const double start = now();
    Timer timer = Timer::scheduled(RunLoop::main(), 1.0, false, record());
    c.script(timer, *this);
    std::vector<double> relative;
    for (double at : fires) relative.push_back(at - start);
    EXPECT_EQ(relative, c.expected) << c.name;
  }
}

// The owner goes after the fire at 1. The task due at 2 finds it gone, skips the callback and
// stops the timer, so nothing is posted for 3 or 4.
TEST_F(TimerTest, WeakOwnerReleasedBeforeTheDeadline) {
  auto owner = std::make_shared<int>(1);
  Timer timer = Timer::scheduled(RunLoop::main(), 1.0, true, std::weak_ptr<int>(owner), record());
  advance(1.0);
  EXPECT_EQ(fires.size(), 1u);
  owner.reset();
  advance(3.0);
  EXPECT_EQ(fires.size(), 1u);
  EXPECT_FALSE(timer.isValid());
}

// The first timer dies with its scope. Move assignment invalidates the one due at 0.5 before
// taking over the new one, which leaves a single fire at 2.
TEST_F(TimerTest, DestroyedHandleGivesNoCall) {
  { Timer timer = Timer::scheduled(RunLoop::main(), 0.5, true, record()); }
  Timer replaced = Timer::scheduled(RunLoop::main(), 0.5, false, record());
  replaced = Timer::scheduled(RunLoop::main(), 2.0, false, record());
  advance(3);
  EXPECT_EQ(fires, std::vector<double>{2.0});
}

// Calls come at 1 and 2. The second one rearms as a one-shot, which cancels the fire already armed
// for 3 and gives a last call at 7.
TEST_F(TimerTest, CallbackMayRearmOrInvalidateItself) {
  Timer timer;
  int calls = 0;
  timer = Timer::scheduled(RunLoop::main(), 1.0, true, [&] {
    ++calls;
    if (calls == 2) timer.rearm(5.0, false);
  });
  advance(20);
  EXPECT_EQ(calls, 3);
  EXPECT_FALSE(timer.isValid());
}

TEST_F(TimerTest, ATimerWhoseQueueIsGoneIsCancelled) {
  struct Case {
    const char* name;
    // Lets the queue go at some point of the timer's life.
    std::function<void(std::unique_ptr<SerialQueue>&, Timer&)> script;
    std::vector<double> expected;
  };
  const Case cases[] = {
      {"released between fires",
       [this](std::unique_ptr<SerialQueue>& queue, Timer&) {
         advance(2.5);
         queue.reset();
       },
       {1, 2}},
      {"released by its own callback",
       [this](std::unique_ptr<SerialQueue>& queue, Timer& timer) {
         // The new timer is armed before the assignment cancels the old one. Both were due at 1,
         // so a single recorded fire also shows that the old one was dropped.
         timer = Timer::scheduled(*queue, 1.0, true, [this, &queue] {
           fires.push_back(now());
           queue.reset();
         });
         advance(1.5);
       },
       {1}},
      {"released by another task of the queue",
       [this](std::unique_ptr<SerialQueue>& queue, Timer&) {
         // The queue goes at 1.5, between the fire at 1 and the one armed for 2, from inside a
         // task of its own.
         queue->asyncAfter(1.5, [&queue] { queue.reset(); });
         advance(1.7);
       },
       {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fires.clear();
    const double start = now();
    auto queue = std::make_unique<SerialQueue>("gone");
    Timer timer = Timer::scheduled(*queue, 1.0, true, record());
    c.script(queue, timer);
    ASSERT_FALSE(queue);
    EXPECT_FALSE(timer.isValid());
    timer.rearm(0.5);
    EXPECT_FALSE(timer.isValid());
    advance(5);
    std::vector<double> relative;
    for (double at : fires) relative.push_back(at - start);
    EXPECT_EQ(relative, c.expected);
    // A leftover task would not show in the recorded times, so the executor must also be empty.
    EXPECT_EQ(executor().pendingCount(), 0u);
  }
}

}  // namespace
}  // namespace platform::dispatch
