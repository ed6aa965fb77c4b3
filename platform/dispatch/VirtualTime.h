#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Executor.h"

namespace platform::dispatch {

// A clock that moves only when the deterministic executor moves it.
class VirtualClock final : public Clock {
 public:
  double now() const override { return now_; }
  WallTime wallNow() const override;

  void setNow(double seconds) { now_ = seconds; }
  // Wall time at virtual time 0.
  void setWallStart(WallTime start) { wallStart_ = start; }

 private:
  double now_ = 0;
  WallTime wallStart_ = WallTime(std::chrono::seconds(1'798'761'600));  // 2027-01-01 UTC
};

// Runs the tasks of every executor (the main loop and all serial queues) on
// the calling thread, in deadline order and FIFO among equal deadlines, with
// time that moves only through `advance`. Installed for one test at a time.
class DeterministicExecutor {
 public:
  DeterministicExecutor();
  ~DeterministicExecutor();
  DeterministicExecutor(const DeterministicExecutor&) = delete;
  DeterministicExecutor& operator=(const DeterministicExecutor&) = delete;

  static DeterministicExecutor* installed();

  VirtualClock& clock() { return clock_; }
  double now() const { return clock_.now(); }

  // Runs every task due up to now + seconds, each with the clock at its own
  // deadline, including tasks that running tasks post within that window;
  // then leaves the clock at now + seconds.
  void advance(double seconds);
  // Runs everything due now, and what that posts for now; never moves time.
  void runUntilIdle();
  // Moves from task to task until `predicate` holds or `timeoutSeconds` of
  // virtual time passed.
  bool runUntil(const std::function<bool()>& predicate, double timeoutSeconds);

  size_t pendingCount() const;
  // The tasks queued for one executor (a simulator waits for the predictions
  // queue to drain without moving time).
  size_t pendingCount(const Executor* target) const;

  // Used by the executors.
  TaskHandle post(Executor* target, double deadline, Task fn);
  void cancel(const TaskHandle& handle);
  void purge(const Executor* target);
  // A synchronous call onto `target`: first the target's tasks that are
  // already due, then `fn`, all in the target's context.
  void runInline(Executor* target, const Task& fn);

 private:
  struct Entry {
    Executor* target;
    Task fn;
  };
  using Key = std::pair<double, uint64_t>;

  bool runNextDueBy(double limit, const Executor* onlyFor = nullptr);
  void runAs(Executor* target, const Task& fn);

  VirtualClock clock_;
  mutable std::recursive_mutex mutex_;
  std::map<Key, Entry> tasks_;
};

// Installs a deterministic executor for the scope; restores real time after.
class ScopedVirtualTime {
 public:
  ScopedVirtualTime();
  ~ScopedVirtualTime();
  DeterministicExecutor& executor() { return executor_; }
  void advance(double seconds) { executor_.advance(seconds); }
  void runUntilIdle() { executor_.runUntilIdle(); }
  double now() const { return executor_.now(); }

 private:
  DeterministicExecutor executor_;
};

}  // namespace platform::dispatch
