#pragma once

#include <functional>
#include <memory>

#include "platform/dispatch/Executor.h"

namespace platform::dispatch {

// A one-shot or repeating timer on a run loop or serial queue. The handle
// owns the timer: destroying it invalidates the timer. A timer made with an
// owner holds it weakly; when the owner is gone at fire time the callback is
// not called and the timer invalidates itself. The executor is held weakly
// too: once it is destroyed the timer is invalid and rearming does nothing.
class Timer {
 public:
  using Callback = std::function<void()>;

  Timer() = default;
  Timer(Timer&& other) noexcept = default;
  Timer& operator=(Timer&& other) noexcept;
  ~Timer();

  template <typename Owner>
  static Timer scheduled(Executor& on, double interval, bool repeats,
                         const std::weak_ptr<Owner>& owner, Callback fn) {
    return Timer(on, interval, repeats, std::weak_ptr<const void>(owner), true, std::move(fn));
  }
  static Timer scheduled(Executor& on, double interval, bool repeats, Callback fn) {
    return Timer(on, interval, repeats, {}, false, std::move(fn));
  }

  void invalidate();
  bool isValid() const;

  // Arms the timer again: the next fire comes `interval` seconds from now,
  // and a repeating timer keeps that interval. Works on a running timer
  // (moving its deadline, never firing twice), after a one-shot fired and
  // after invalidation.
  void rearm(double interval);
  void rearm(double interval, bool repeats);

  double interval() const;
  bool repeats() const;

 private:
  struct State;
  Timer(Executor& on, double interval, bool repeats, std::weak_ptr<const void> owner, bool hasOwner,
        Callback fn);
  static bool arm(const std::shared_ptr<State>& state, double firstDeadline);
  static void fire(const std::weak_ptr<State>& weakState, uint64_t generation);

  std::shared_ptr<State> state_;
};

}  // namespace platform::dispatch
