/*
 * Turns scripted finger actions into window events: down creates a Touch, move and up rewrite that
 * same object, and send stamps it, delivers it alone in an Event and ends the loop turn. A finger
 * must be down first, since move, up and cancel return silently for an unknown id.
 */
#include "platform/ui/EventSimulator.h"

#include <cmath>

#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/VirtualTime.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Window.h"

namespace platform::ui {
namespace {
constexpr double kMultiTapInterval = 0.35;
constexpr double kMultiTapSlop = 10;
}  // namespace

void EventSimulator::wait(double seconds) {
  if (auto* executor = dispatch::DeterministicExecutor::installed()) executor->advance(seconds);
}

std::shared_ptr<Touch> EventSimulator::touch(int id) const {
  auto it = touches_.find(id);
  return it == touches_.end() ? nullptr : it->second;
}

void EventSimulator::send(const std::shared_ptr<Touch>& touch) {
  Event event;
  event.timestamp = currentMediaTime();
  touch->timestamp = event.timestamp;
  event.allTouches = {touch};
  window_->sendEvent(event);
  dispatch::RunLoop::main().endTurn();
}

void EventSimulator::down(int id, Point location) {
  auto t = std::make_shared<Touch>();
  t->identifier = id;
  t->phase = TouchPhase::began;
  t->windowLocation = t->previousWindowLocation = location;
  const double now = currentMediaTime();
  // A repeat must come within 0.35 s and 10 points of the last lift, so a second tap on the same
  // spot 0.2 s later gets tapCount 2. The initial lastTapTime_ of -1 rules a repeat out.
  const bool repeat =
      lastTapTime_ >= 0 && now - lastTapTime_ <= kMultiTapInterval &&
      std::hypot(location.x - lastTapPoint_.x, location.y - lastTapPoint_.y) <= kMultiTapSlop;
  t->tapCount = repeat ? lastTapCount_ + 1 : 1;
  touches_[id] = t;
  send(t);
}

void EventSimulator::move(int id, Point location) {
  auto t = touch(id);
  if (!t) return;
  t->phase = TouchPhase::moved;
  t->previousWindowLocation = t->windowLocation;
  t->windowLocation = location;
  send(t);
}

void EventSimulator::up(int id) {
  auto t = touch(id);
  if (!t) return;
  up(id, t->windowLocation);
}

void EventSimulator::up(int id, Point location) {
  auto t = touch(id);
  if (!t) return;
  t->phase = TouchPhase::ended;
  t->previousWindowLocation = t->windowLocation;
  t->windowLocation = location;
  // Every lift feeds the tap count, even one that ends a drag; cancel leaves these fields alone.
  lastTapTime_ = currentMediaTime();
  lastTapPoint_ = location;
  lastTapCount_ = t->tapCount;
  send(t);
  // Erased after send, so touch(id) still finds the finger while handlers run.
  touches_.erase(id);
}

void EventSimulator::cancel(int id) {
  auto t = touch(id);
  if (!t) return;
  t->phase = TouchPhase::cancelled;
  send(t);
  touches_.erase(id);
}

void EventSimulator::tap(Point location, int id) {
  down(id, location);
  up(id, location);
}

void EventSimulator::drag(Point from, Point to, int steps, double duration, int id) {
  down(id, from);
  // At least one step keeps the divisions below defined. From x 0 to 100 in 10 steps, i = 3 gives
  // f = 0.3 and x = 30.
  steps = std::max(1, steps);
  for (int i = 1; i <= steps; ++i) {
    wait(duration / steps);
    const double f = static_cast<double>(i) / steps;
    move(id, {from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f});
  }
  up(id, to);
}

void EventSimulator::longPress(Point location, double seconds, int id) {
  down(id, location);
  wait(seconds);
  up(id, location);
}

}  // namespace platform::ui
