/*
 * Runs the tasks of all executors on the calling thread from a single map ordered by deadline and
 * then by posting sequence. One step, runNextDueBy, takes the earliest eligible task out, moves
 * the clock up to its deadline and runs it in its target's context; the public run methods repeat
 * that step with different limits and stop conditions. A process-wide pointer tells callers which
 * executor is installed, and the scope object sets and clears it.
 */
#include "platform/dispatch/VirtualTime.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/SerialQueue.h"

namespace platform::dispatch {
namespace {
std::atomic<DeterministicExecutor*> installedExecutor{nullptr};
}

Clock::WallTime VirtualClock::wallNow() const {
  return wallStart_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                          std::chrono::duration<double>(now_));
}

DeterministicExecutor::DeterministicExecutor() = default;
DeterministicExecutor::~DeterministicExecutor() = default;

DeterministicExecutor* DeterministicExecutor::installed() {
  return installedExecutor.load(std::memory_order_acquire);
}

// The sequence breaks ties, so two tasks due at 0.2 run in posting order. The handle carries both
// halves of the key, which lets cancel find the entry directly.
TaskHandle DeterministicExecutor::post(Executor* target, double deadline, Task fn) {
  std::lock_guard lock(mutex_);
  TaskHandle handle{deadline, Executor::nextSequence()};
  tasks_.emplace(Key{deadline, handle.sequence}, Entry{target, std::move(fn)});
  return handle;
}

// Removed closures are destroyed after the lock is let go: their captures may
// own an executor, whose destruction purges again.
void DeterministicExecutor::cancel(const TaskHandle& handle) {
  Task removed;
  std::lock_guard lock(mutex_);
  auto it = tasks_.find(Key{handle.deadline, handle.sequence});
  // A task is erased before it runs, so cancelling one that has started or finished does nothing.
  if (it == tasks_.end()) return;
  removed = std::move(it->second.fn);
  tasks_.erase(it);
}

// Entries hold plain target pointers, so a target's tasks must be purged before it is destroyed.
void DeterministicExecutor::purge(const Executor* target) {
  std::vector<Task> removed;
  std::lock_guard lock(mutex_);
  for (auto it = tasks_.begin(); it != tasks_.end();) {
    if (it->second.target == target) {
      removed.push_back(std::move(it->second.fn));
      it = tasks_.erase(it);
    } else {
      ++it;
    }
  }
}

size_t DeterministicExecutor::pendingCount() const {
  std::lock_guard lock(mutex_);
  return tasks_.size();
}

size_t DeterministicExecutor::pendingCount(const Executor* target) const {
  std::lock_guard lock(mutex_);
  size_t count = 0;
  for (const auto& [key, entry] : tasks_)
    if (entry.target == target) ++count;
  return count;
}

void DeterministicExecutor::runAs(Executor* target, const Task& fn) {
  // A serial-queue task runs "off main"; a main-loop task runs as main, also
  // when reached from inside a serial task through a synchronous hop.
  if (auto* queue = dynamic_cast<SerialQueue*>(target)) {
    SerialQueue::runTask(queue, fn);
  } else {
    SerialQueue::runOutsideQueues(fn);
  }
}

bool DeterministicExecutor::runNextDueBy(double limit, const Executor* onlyFor) {
  Entry entry{nullptr, nullptr};
  double deadline = 0;
  {
    std::lock_guard lock(mutex_);
    auto it = tasks_.begin();
    if (onlyFor != nullptr) {
      while (it != tasks_.end() && it->second.target != onlyFor) ++it;
    }
    if (it == tasks_.end() || it->first.first > limit) return false;
    deadline = it->first.first;
    // Taken out before it runs, so the task may post, cancel or purge without disturbing an
    // iterator in use here.
    entry = std::move(it->second);
    tasks_.erase(it);
  }
  // Time never runs backwards: a task posted for an earlier deadline than
  // the clock (a negative delay, say) runs at the current time.
  if (deadline > clock_.now()) clock_.setNow(deadline);
  // Read before the task runs: a task may release its own queue, and the target must not be
  // touched after that.
  const bool mainTurn = entry.target->isMainLoop();
  if (mainTurn) static_cast<RunLoop*>(entry.target)->beginTurn();
  runAs(entry.target, entry.fn);
  if (mainTurn) static_cast<RunLoop*>(entry.target)->endTurn();
  return true;
}

void DeterministicExecutor::advance(double seconds) {
  // Written as a negation so that NaN is refused too. With an infinite window a repeating timer
  // would keep the loop going forever.
  if (!(seconds >= 0) || std::isinf(seconds)) {
    std::fprintf(stderr, "DeterministicExecutor::advance needs a finite, non-negative time\n");
    std::abort();
  }
  // Fixed before the loop, because running tasks moves the clock and would otherwise stretch the
  // window.
  const double end = clock_.now() + seconds;
  while (runNextDueBy(end)) {
  }
  clock_.setNow(end);
}

void DeterministicExecutor::runUntilIdle() {
  while (runNextDueBy(clock_.now())) {
  }
}

// The predicate is tested before the first task and after each one, and success leaves the clock
// where it stands. With tasks at 1 and 7 and a timeout of 5 from 0, the first runs, the second
// stays queued and the clock ends at 5. An empty predicate runs the whole window and gives false.
bool DeterministicExecutor::runUntil(const std::function<bool()>& predicate,
                                     double timeoutSeconds) {
  const double giveUpAt = clock_.now() + timeoutSeconds;
  for (;;) {
    if (predicate && predicate()) return true;
    if (!runNextDueBy(giveUpAt)) break;
  }
  // With an infinite timeout the clock stays at the last task's time.
  if (std::isfinite(giveUpAt)) clock_.setNow(giveUpAt);
  return predicate && predicate();
}

// Tasks of other targets stay queued even when they are due earlier.
void DeterministicExecutor::runInline(Executor* target, const Task& fn) {
  while (runNextDueBy(clock_.now(), target)) {
  }
  runAs(target, fn);
}

ScopedVirtualTime::ScopedVirtualTime() {
  DeterministicExecutor* expected = nullptr;
  // The exchange succeeds only from null, so a second scope cannot replace a live one.
  if (!installedExecutor.compare_exchange_strong(expected, &executor_)) {
    std::fprintf(stderr, "virtual time is already installed\n");
    std::abort();
  }
}

// Runs before the executor member is destroyed, so the pointer never names a dead executor.
ScopedVirtualTime::~ScopedVirtualTime() { installedExecutor.store(nullptr); }

}  // namespace platform::dispatch
