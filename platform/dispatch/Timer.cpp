/*
 * Runs callbacks on an executor by keeping at most one delayed task posted per timer. That task
 * holds the shared state weakly, along with the generation it was armed under; when it runs, fire
 * checks both, arms the next grid point if the timer repeats, and calls the callback with the
 * mutex released. Rearming and stopping raise the generation, so a task that could no longer be
 * cancelled does nothing.
 */
#include "platform/dispatch/Timer.h"

#include <cmath>
#include <mutex>
#include <optional>

#include "platform/dispatch/Clock.h"

namespace platform::dispatch {
namespace {
// A repeating timer with no interval would spin; the platform uses the same
// floor.
constexpr double kMinimumRepeatInterval = 0.0001;

// The comparison is false for NaN as well as for negatives, so both become 0.
double sanitizedInterval(double interval) { return interval > 0 ? interval : 0; }
}  // namespace

struct Timer::State {
  std::mutex mutex;
  WeakExecutor executor;
  double interval = 0;
  bool repeats = false;
  bool valid = false;
  uint64_t generation = 0;
  double start = 0;  // a repeating timer fires on the grid start + k * interval
  bool hasPending = false;
  TaskHandle pending;
  std::weak_ptr<const void> owner;
  // Tells a timer without an owner from one whose owner is gone: locking the weak pointer gives
  // null for both.
  bool hasOwner = false;
  Callback fn;

  // Called with the mutex held.
  void cancelPending() {
    if (hasPending) executor.cancel(pending);
    hasPending = false;
  }

  // Called with the mutex held.
  void stop() {
    valid = false;
    ++generation;
    cancelPending();
  }
};

Timer::Timer(Executor& on, double interval, bool repeats, std::weak_ptr<const void> owner,
             bool hasOwner, Callback fn)
    : state_(std::make_shared<State>()) {
  state_->executor = WeakExecutor(on);
  state_->owner = std::move(owner);
  state_->hasOwner = hasOwner;
  state_->fn = std::move(fn);
  // Comes last: once armed, the timer may fire on another thread, which needs the fields above in
  // place.
  rearm(interval, repeats);
}

Timer& Timer::operator=(Timer&& other) noexcept {
  if (this != &other) {
    invalidate();
    state_ = std::move(other.state_);
  }
  return *this;
}

Timer::~Timer() { invalidate(); }

// Does not wait for a callback: one that has passed the checks in fire may still run after this
// returns.
void Timer::invalidate() {
  if (!state_) return;
  std::lock_guard lock(state_->mutex);
  state_->stop();
}

bool Timer::isValid() const {
  if (!state_) return false;
  std::lock_guard lock(state_->mutex);
  return state_->valid && !state_->executor.expired();
}

double Timer::interval() const {
  if (!state_) return 0;
  std::lock_guard lock(state_->mutex);
  return state_->interval;
}

bool Timer::repeats() const {
  if (!state_) return false;
  std::lock_guard lock(state_->mutex);
  return state_->repeats;
}

void Timer::rearm(double interval) {
  if (!state_) return;
  rearm(interval, repeats());
}

void Timer::rearm(double interval, bool repeats) {
  if (!state_) return;
  interval = sanitizedInterval(interval);
  if (repeats) interval = std::max(interval, kMinimumRepeatInterval);
  std::lock_guard lock(state_->mutex);
  state_->cancelPending();
  ++state_->generation;
  state_->valid = true;
  state_->interval = interval;
  state_->repeats = repeats;
  state_->start = Clock::current().now();
  arm(state_, state_->start + interval);
}

// Called with the state's mutex held. A timer whose executor is gone stops.
bool Timer::arm(const std::shared_ptr<State>& state, double deadline) {
  // Held weakly so that a queued task does not keep the state alive once the handle is gone.
  std::weak_ptr<State> weak = state;
  const uint64_t generation = state->generation;
  std::optional<TaskHandle> pending =
      state->executor.postAt(deadline, [weak, generation] { fire(weak, generation); });
  if (!pending) {
    state->stop();
    return false;
  }
  state->pending = *pending;
  state->hasPending = true;
  return true;
}

void Timer::fire(const std::weak_ptr<State>& weakState, uint64_t generation) {
  std::shared_ptr<State> state = weakState.lock();
  if (!state) return;
  std::shared_ptr<const void> keepOwner;
  Callback fn;
  {
    std::lock_guard lock(state->mutex);
    if (!state->valid || state->generation != generation) return;
    state->hasPending = false;
    if (state->hasOwner) {
      keepOwner = state->owner.lock();
      if (!keepOwner) {
        state->stop();
        return;
      }
    }
    if (state->repeats) {
      // Keep the grid of the start, and after a stall fire once rather than
      // once per missed interval.
      const double now = Clock::current().now();
      const double elapsed = std::max(0.0, now - state->start);
      double k = std::floor(elapsed / state->interval) + 1;
      while (state->start + k * state->interval <= now) ++k;  // rounding at a grid point
      // With start 0, interval 1 and now 3.7, k is 4, so the missed points 1 to 3 are skipped.
      // Arming before the callback lets a rearm or invalidate inside it cancel this new task.
      if (!arm(state, state->start + k * state->interval)) return;
    } else {
      // Cleared before the callback, so that a rearm from inside it stays in force.
      state->valid = false;
    }
    fn = state->fn;
  }
  // The mutex is not recursive and must be free here, since the callback may rearm or invalidate
  // its own timer.
  fn();
}

}  // namespace platform::dispatch
