#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/dispatch/Executor.h"
#include "platform/ui/Animation.h"

namespace platform::ui {

enum class AnimatingPosition { end = 0, start = 1, current = 2 };
enum class AnimatingState { inactive = 0, active = 1, stopped = 2 };

// A running property animator: its block runs at once (the writes are the
// model values) and its completion comes from the run loop with the
// position it ended at.
class ViewPropertyAnimator : public std::enable_shared_from_this<ViewPropertyAnimator> {
 public:
  using Completion = std::function<void(AnimatingPosition)>;

  static std::shared_ptr<ViewPropertyAnimator> runningPropertyAnimator(
      double duration, double delay, uint64_t options, const std::function<void()>& animations,
      Completion completion = nullptr);
  ~ViewPropertyAnimator();

  AnimatingState state() const { return state_; }
  bool isRunning() const { return state_ == AnimatingState::active && !stopped_; }
  double duration() const { return duration_; }
  double delay() const { return delay_; }
  // Without finishing: the animator is left stopped until
  // `finishAnimation`; with: it ends at once without a completion.
  void stopAnimation(bool withoutFinishing);
  // Ends a stopped animator; the completion runs on the next turn.
  void finishAnimation(AnimatingPosition position);

 private:
  ViewPropertyAnimator() = default;
  double duration_ = 0;
  double delay_ = 0;
  AnimatingState state_ = AnimatingState::inactive;
  bool stopped_ = false;
  Completion completion_;
  std::optional<dispatch::TaskHandle> endTask_;
};

}  // namespace platform::ui
