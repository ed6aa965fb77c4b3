/*
 * Turns tracked touches into gesture states and target callbacks. Subclass hooks judge distance,
 * time and finger count and call setState, which stores a pending state; with a window and tracked
 * touches the window decides when applyState makes it current, otherwise it is applied at once.
 * The hooks test the applied state first, so a recognizer that failed or ended requests nothing
 * more until resetToPossible, which also calls the subclass's reset to drop timers and samples.
 */
#include "platform/ui/GestureRecognizer.h"

#include <algorithm>
#include <cmath>

#include "platform/dispatch/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace platform::ui {
namespace {
constexpr double kTapSlop = 10;
constexpr double kPanHysteresis = 10;
constexpr double kEdgeZone = 20;
constexpr double kVelocityWindow = 0.1;
// Clock readings that sum steps carry rounding; a sample on the window's
// edge still counts.
constexpr double kTimeSlack = 1e-9;

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }
bool isActive(GestureRecognizerState s) {
  return s == GestureRecognizerState::began || s == GestureRecognizerState::changed;
}
}  // namespace

GestureRecognizer::GestureRecognizer(std::weak_ptr<void> target, Action action) {
  addTarget(std::move(target), std::move(action));
}

void GestureRecognizer::addTarget(std::weak_ptr<void> target, Action action) {
  // Remembered now because an absent target and a dead one look alike later: an action added
  // without a target keeps running, while one whose target has died is skipped.
  const bool hasTarget = !target.expired();
  targets_.push_back(Target{std::move(target), hasTarget, std::move(action)});
}

void GestureRecognizer::sendActions() {
  // The lock keeps this recognizer alive if an action releases it, and the copied list keeps the
  // loop valid if an action adds a target.
  auto keep = weak_from_this().lock();
  auto targets = targets_;
  for (auto& t : targets) {
    if (t.hasTarget && t.target.expired()) continue;
    if (t.action) t.action(*this);
  }
}

void GestureRecognizer::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (enabled) return;
  // The order matters: the pending request is dropped, then an active gesture is cancelled while
  // its touches are still tracked, so that actions can read location(). Only after that are the
  // touches cleared.
  pending_.reset();
  if (isActive(state_)) {
    state_ = GestureRecognizerState::cancelled;
    sendActions();
  }
  touches_.clear();
  resetToPossible();
  // Other recognizers may have been waiting on this one, so the window arbitrates again.
  if (view_ && view_->window()) view_->window()->resolveRecognizers();
}

void GestureRecognizer::setState(GestureRecognizerState state) {
  // Stored before the window is asked, so that pendingState() shows the request; a newer request
  // replaces an unresolved one.
  pending_ = state;
  Window* window = view_ ? view_->window() : nullptr;
  if (window && !touches_.empty())
    window->resolveRecognizers();
  else
    applyState(state);
}

void GestureRecognizer::applyState(GestureRecognizerState state) {
  // Cleared before the actions run, so a request made from inside an action is not wiped
  // afterwards.
  pending_.reset();
  state_ = state;
  // Failing is silent. The recognized state shares the value of ended, so a tap sends its actions
  // here too.
  if (state == GestureRecognizerState::began || state == GestureRecognizerState::changed ||
      state == GestureRecognizerState::ended || state == GestureRecognizerState::cancelled)
    sendActions();
}

void GestureRecognizer::resetToPossible() {
  state_ = GestureRecognizerState::possible;
  pending_.reset();
  reset();
}

// True when this recognizer must hold until the other fails, whether through require, its own
// delegate or the other's delegate. Expired required entries lock to null and match nothing.
bool GestureRecognizer::mustWaitFor(GestureRecognizer& other) {
  if (&other == this) return false;
  for (const auto& weak : requiredToFail_)
    if (weak.lock().get() == &other) return true;
  if (auto d = delegate.lock(); d && d->shouldRequireFailureOf(*this, other)) return true;
  if (auto d = other.delegate.lock(); d && d->shouldBeRequiredToFailBy(other, *this)) return true;
  return false;
}

// One delegate agreeing is enough, whichever side it belongs to.
bool GestureRecognizer::canBeSimultaneousWith(GestureRecognizer& other) {
  if (auto d = delegate.lock(); d && d->shouldRecognizeSimultaneously(*this, other)) return true;
  if (auto d = other.delegate.lock(); d && d->shouldRecognizeSimultaneously(other, *this))
    return true;
  return false;
}

Point GestureRecognizer::location(const View* v) const {
  // Without touches the result is the origin, which also avoids dividing by zero. Touches that
  // have ended but are still tracked do count here, unlike in numberOfTouches, so a lift still has
  // a position.
  if (touches_.empty()) return {};
  double x = 0, y = 0;
  for (const auto& t : touches_) {
    const Point p = t->location(v);
    x += p.x;
    y += p.y;
  }
  return {x / touches_.size(), y / touches_.size()};
}

size_t GestureRecognizer::numberOfTouches() const {
  size_t n = 0;
  for (const auto& t : touches_)
    if (t->phase != TouchPhase::ended && t->phase != TouchPhase::cancelled) ++n;
  return n;
}

void GestureRecognizer::touchesBegan(const TouchSet&, const Event&) {}
void GestureRecognizer::touchesMoved(const TouchSet&, const Event&) {}
void GestureRecognizer::touchesEnded(const TouchSet&, const Event&) {}
void GestureRecognizer::touchesCancelled(const TouchSet&, const Event&) {
  if (isActive(state())) setState(GestureRecognizerState::cancelled);
}

// Tap ------------------------------------------------------------------------

void TapGestureRecognizer::touchesBegan(const TouchSet& touches, const Event&) {
  if (state() != GestureRecognizerState::possible) return;
  // Each new finger restarts the slop measurement from its own position.
  start_ = touches.front()->windowLocation;
  if (static_cast<int>(numberOfTouches()) > numberOfTouchesRequired)
    setState(GestureRecognizerState::failed);
}

void TapGestureRecognizer::touchesMoved(const TouchSet& touches, const Event&) {
  if (state() != GestureRecognizerState::possible) return;
  if (distance(touches.front()->windowLocation, start_) > kTapSlop)
    setState(GestureRecognizerState::failed);
}

void TapGestureRecognizer::touchesEnded(const TouchSet& touches, const Event&) {
  if (state() != GestureRecognizerState::possible) return;
  // A first tap of a required pair has tapCount 1 of 2: it neither recognizes nor fails, so the
  // recognizer stays possible for the second tap.
  if (touches.front()->tapCount >= numberOfTapsRequired)
    setState(GestureRecognizerState::recognized);
  else if (numberOfTapsRequired <= 1)
    setState(GestureRecognizerState::failed);
}

void TapGestureRecognizer::touchesCancelled(const TouchSet&, const Event&) {
  if (state() == GestureRecognizerState::possible) setState(GestureRecognizerState::failed);
}

// Long press -----------------------------------------------------------------

LongPressGestureRecognizer::~LongPressGestureRecognizer() { cancelTimer(); }

// Clearing the handle makes repeated calls harmless, which matters because the hooks, reset and
// the destructor all call this.
void LongPressGestureRecognizer::cancelTimer() {
  if (timer_) {
    dispatch::RunLoop::main().cancel(*timer_);
    timer_.reset();
  }
}

void LongPressGestureRecognizer::reset() { cancelTimer(); }

void LongPressGestureRecognizer::touchesBegan(const TouchSet& touches, const Event&) {
  if (state() != GestureRecognizerState::possible) return;
  // The timer runs only with the exact finger count. With 2 required, the first finger just waits,
  // the second starts the timer, and a third cancels it and fails the gesture.
  if (static_cast<int>(numberOfTouches()) != numberOfTouchesRequired) {
    cancelTimer();
    if (static_cast<int>(numberOfTouches()) > numberOfTouchesRequired)
      setState(GestureRecognizerState::failed);
    return;
  }
  start_ = touches.front()->windowLocation;
  cancelTimer();
  // The task holds a weak pointer, so a waiting timer does not keep the recognizer alive. The
  // recognizer must be owned by a shared_ptr, or the lock fails and the press never begins.
  std::weak_ptr<GestureRecognizer> weak = weak_from_this();
  timer_ = dispatch::RunLoop::main().postAfter(minimumPressDuration, [weak] {
    auto self = std::static_pointer_cast<LongPressGestureRecognizer>(weak.lock());
    if (!self) return;
    // The task has already fired, so its handle is forgotten before setState can lead to a reset
    // that would cancel it.
    self->timer_.reset();
    if (self->state() == GestureRecognizerState::possible && self->numberOfTouches() > 0)
      self->setState(GestureRecognizerState::began);
  });
}

void LongPressGestureRecognizer::touchesMoved(const TouchSet& touches, const Event&) {
  if (state() == GestureRecognizerState::possible) {
    // The movement limit applies only while waiting; once the press has begun, a move of any
    // length reports changed.
    if (distance(touches.front()->windowLocation, start_) > allowableMovement) {
      cancelTimer();
      setState(GestureRecognizerState::failed);
    }
  } else if (isActive(state())) {
    setState(GestureRecognizerState::changed);
  }
}

void LongPressGestureRecognizer::touchesEnded(const TouchSet&, const Event&) {
  // A lift before the duration is up must stop the timer, and the gesture then fails instead of
  // beginning late.
  cancelTimer();
  if (state() == GestureRecognizerState::possible)
    setState(GestureRecognizerState::failed);
  else if (isActive(state()))
    setState(GestureRecognizerState::ended);
}

void LongPressGestureRecognizer::touchesCancelled(const TouchSet&, const Event&) {
  cancelTimer();
  if (state() == GestureRecognizerState::possible)
    setState(GestureRecognizerState::failed);
  else if (isActive(state()))
    setState(GestureRecognizerState::cancelled);
}

// Pan ------------------------------------------------------------------------

namespace {
// Converts a window-space vector into `view`'s space (ignoring translation).
Point vectorIn(const View* view, Point windowVector) {
  // Subtracting the converted zero point removes the offset between the spaces. If the conversion
  // takes x 0 to 30 and x 10 to 35, the vector 10 becomes 5.
  if (!view) return windowVector;
  const Point a = view->convertPointFromView({0, 0}, nullptr);
  const Point b = view->convertPointFromView(windowVector, nullptr);
  return {b.x - a.x, b.y - a.y};
}
// The reverse of vectorIn: takes a vector from the view's space to window space.
Point vectorFrom(const View* view, Point localVector) {
  if (!view) return localVector;
  const Point a = view->convertPointToView({0, 0}, nullptr);
  const Point b = view->convertPointToView(localVector, nullptr);
  return {b.x - a.x, b.y - a.y};
}
}  // namespace

bool PanGestureRecognizer::shouldStart(Point start, Point now) const {
  return distance(start, now) > kPanHysteresis;
}

void PanGestureRecognizer::reset() {
  samples_.clear();
  offset_ = {};
}

void PanGestureRecognizer::touchesBegan(const TouchSet& touches, const Event& event) {
  if (static_cast<int>(numberOfTouches()) > maximumNumberOfTouches) {
    // A finger too many fails the pan only before it has begun; a running pan carries on, and no
    // sample is taken for that touch.
    if (state() == GestureRecognizerState::possible) setState(GestureRecognizerState::failed);
    return;
  }
  // Only the first touch since a reset sets the origin, so later fingers leave the translation's
  // starting point in place.
  if (samples_.empty()) {
    start_ = touches.front()->windowLocation;
    offset_ = {};
  }
  samples_.push_back({event.timestamp, location(nullptr)});
}

void PanGestureRecognizer::touchesMoved(const TouchSet&, const Event& event) {
  const Point now = location(nullptr);
  samples_.push_back({event.timestamp, now});
  // Drops samples older than 0.1 s but keeps at least two, since velocity needs a pair. At time
  // 1.00 a sample from 0.90 stays, while one from 0.88 goes if more than two remain.
  while (samples_.size() > 2 &&
         samples_.front().time < event.timestamp - kVelocityWindow - kTimeSlack)
    samples_.erase(samples_.begin());
  if (state() == GestureRecognizerState::possible) {
    if (static_cast<int>(numberOfTouches()) >= minimumNumberOfTouches && shouldStart(start_, now))
      setState(GestureRecognizerState::began);
  } else if (isActive(state())) {
    setState(GestureRecognizerState::changed);
  }
}

void PanGestureRecognizer::touchesEnded(const TouchSet&, const Event& event) {
  // The pan goes on until the last live finger lifts.
  if (numberOfTouches() > 0) return;
  // The lift is sampled too, so holding still before it lowers the final velocity.
  samples_.push_back({event.timestamp, location(nullptr)});
  if (state() == GestureRecognizerState::possible)
    setState(GestureRecognizerState::failed);
  else if (isActive(state()))
    setState(GestureRecognizerState::ended);
}

void PanGestureRecognizer::touchesCancelled(const TouchSet&, const Event&) {
  if (state() == GestureRecognizerState::possible)
    setState(GestureRecognizerState::failed);
  else if (isActive(state()))
    setState(GestureRecognizerState::cancelled);
}

Point PanGestureRecognizer::translation(const View* v) const {
  const auto& ts = const_cast<PanGestureRecognizer*>(this)->trackedTouches();
  // Once no touches are tracked, the last sample stands in for the finger. The cast only reaches
  // the non-const accessor; the list is just read.
  Point now = samples_.empty() ? start_ : samples_.back().location;
  if (!ts.empty()) now = location(nullptr);
  return vectorIn(v, {now.x - start_.x + offset_.x, now.y - start_.y + offset_.y});
}

void PanGestureRecognizer::setTranslation(Point t, const View* v) {
  // Only offset_ changes, not start_. After a move of 30, setting 0 makes offset_ -30, so 5 more
  // points of movement read as 35 - 30 = 5.
  const Point current = translation(nullptr);
  const Point wanted = vectorFrom(v, t);
  offset_.x += wanted.x - current.x;
  offset_.y += wanted.y - current.y;
}

Point PanGestureRecognizer::velocity(const View* v) const {
  if (samples_.size() < 2) return {};
  const Sample& last = samples_.back();
  const Sample* first = &samples_.front();
  // Picks the oldest sample within 0.1 s of the last one and strictly earlier, or the front sample
  // if there is none. From x 0 at 1.00 to x 20 at 1.10 the speed is 200 points per second.
  for (const auto& s : samples_)
    if (s.time >= last.time - kVelocityWindow - kTimeSlack && s.time < last.time) {
      first = &s;
      break;
    }
  const double dt = last.time - first->time;
  // Samples that all share one time give zero velocity instead of a division by zero; the negated
  // test also catches NaN.
  if (!(dt > 0)) return {};
  return vectorIn(
      v, {(last.location.x - first->location.x) / dt, (last.location.y - first->location.y) / dt});
}

ScreenEdgePanGestureRecognizer::ScreenEdgePanGestureRecognizer() {
  delaysTouchesBegan = true;
  name = "systemEdge";
}

void ScreenEdgePanGestureRecognizer::touchesBegan(const TouchSet& touches, const Event& event) {
  // The base runs first to record the start point. It may itself fail the gesture over the finger
  // count, hence the state check before the edge test.
  PanGestureRecognizer::touchesBegan(touches, event);
  if (state() != GestureRecognizerState::possible) return;
  Window* window = view() ? view()->window() : nullptr;
  const double width = window ? window->bounds().width() : 0;
  // The edge test uses the touch itself, not the centroid. In a window 320 wide, x up to 20 or
  // from 300 passes when that edge is enabled.
  const double x = touches.front()->windowLocation.x;
  const bool nearLeft = (edges & edgeLeft) && x <= kEdgeZone;
  const bool nearRight = (edges & edgeRight) && x >= width - kEdgeZone;
  if (!nearLeft && !nearRight) setState(GestureRecognizerState::failed);
}

bool ScreenEdgePanGestureRecognizer::shouldStart(Point start, Point now) const {
  // Only a horizontal move away from the edge counts.
  const double dx = now.x - start.x;
  // A move of (15, 8) starts the pan; (15, 15) is not more sideways than vertical, and (9, 0) is
  // too short.
  return std::fabs(dx) > kPanHysteresis && std::fabs(dx) > std::fabs(now.y - start.y);
}

}  // namespace platform::ui
