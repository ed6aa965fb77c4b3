/*
 * Runs an animation block at once under a log record and schedules one task for the moment the
 * animation would end. The state decides who delivers the completion: the task if the animator is
 * still active, or finishAnimation() if it was stopped first. Stopping cancels the task, so the
 * two never both report.
 */
#include "platform/ui/PropertyAnimator.h"

#include "platform/dispatch/RunLoop.h"
#include "platform/ui/Context.h"

namespace platform::ui {

std::shared_ptr<ViewPropertyAnimator> ViewPropertyAnimator::runningPropertyAnimator(
    double duration, double delay, uint64_t options, const std::function<void()>& animations,
    Completion completion) {
  std::shared_ptr<ViewPropertyAnimator> animator(new ViewPropertyAnimator());
  animator->duration_ = duration;
  animator->delay_ = delay;
  animator->completion_ = std::move(completion);
  animator->state_ = AnimatingState::active;
  Context& context = Context::current();
  AnimationRecord record;
  record.kind = AnimationKind::propertyAnimator;
  record.duration = duration;
  record.delay = delay;
  record.options = options;
  record.startTime = currentMediaTime();
  // The record must be in the log before recording begins, because the block's writes are attached
  // to it by index.
  const size_t index = context.animationLog().append(std::move(record));
  context.beginRecording(index, nullptr);
  if (animations) animations();
  context.endRecording();
  // The loop keeps a running animator alive until it ends.
  auto self = animator;
  // A delay of 0.5 and a duration of 1 end the animator after 1.5 seconds.
  animator->endTask_ = dispatch::RunLoop::main().postAfter(delay + duration, [self] {
    // Cleared first, so a later stop or the destructor does not cancel a task that has already
    // run.
    self->endTask_.reset();
    if (self->state_ != AnimatingState::active || self->stopped_) return;
    self->state_ = AnimatingState::inactive;
    if (self->completion_) self->completion_(AnimatingPosition::end);
  });
  return animator;
}

ViewPropertyAnimator::~ViewPropertyAnimator() {
  if (endTask_) dispatch::RunLoop::main().cancel(*endTask_);
}

void ViewPropertyAnimator::stopAnimation(bool withoutFinishing) {
  if (state_ != AnimatingState::active || stopped_) return;
  if (endTask_) {
    dispatch::RunLoop::main().cancel(*endTask_);
    endTask_.reset();
  }
  if (withoutFinishing) {
    // Skips the stopped state, so a later finishAnimation() returns early and the completion never
    // runs.
    state_ = AnimatingState::inactive;
  } else {
    stopped_ = true;
    state_ = AnimatingState::stopped;
  }
}

void ViewPropertyAnimator::finishAnimation(AnimatingPosition position) {
  if (state_ != AnimatingState::stopped) return;
  state_ = AnimatingState::inactive;
  // Keeps the animator alive until the queued completion has run, even if the caller drops it.
  auto self = shared_from_this();
  dispatch::RunLoop::main().async([self, position] {
    if (self->completion_) self->completion_(position);
  });
}

}  // namespace platform::ui
