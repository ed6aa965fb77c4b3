/*
 * Scrolls by moving the origin of the view's own bounds. A pan recognizer feeds handlePan(), which
 * tracks the finger and, on release, picks a target and starts a timer-driven animation towards
 * it. Drags, animation steps and direct calls all end in the one-argument setContentOffset(), the
 * single place that reports didScroll. One timer serves both deceleration and animated scrolling,
 * so starting either replaces the other.
 */
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Animation.h"
#include "platform/ui/Control.h"

namespace platform::ui {
namespace {
constexpr double kProjection = 0.5;  // seconds of travel at the release velocity
constexpr double kPageFlickVelocity = 200;
constexpr double kStep = 1.0 / 60.0;
constexpr double kScrollAnimation = 0.3;
}  // namespace

// Answers for the scroll view's own pan: it only begins when the content
// touches it would take may be taken.
class ScrollView::PanHandler : public GestureRecognizerDelegate {
 public:
  explicit PanHandler(ScrollView* owner) : owner_(owner) {}
  bool gestureRecognizerShouldBegin(GestureRecognizer& g) override {
    if (!owner_ || !owner_->scrollEnabled_) return false;
    for (const auto& touch : g.trackedTouches()) {
      auto view = touch->view.lock();
      // Touches on the scroll view itself or outside it have no content to take them from, so they
      // never block the pan.
      if (!view || view.get() == owner_ || !view->isDescendant(owner_)) continue;
      if (!owner_->canCancelContentTouches || !owner_->touchesShouldCancel(view.get()))
        return false;
    }
    return true;
  }
  ScrollView* owner_;
};

ScrollView::ScrollView(const Rect& frame) : View(frame) {
  setClipsToBounds(true);
  pan_ = std::make_shared<PanGestureRecognizer>();
  pan_->delaysTouchesEnded = false;
  panHandler_ = std::make_shared<PanHandler>(this);
  pan_->delegate = panHandler_;
  pan_->addTarget(
      {}, [this](GestureRecognizer& g) { handlePan(static_cast<PanGestureRecognizer&>(g)); });
  addGestureRecognizer(pan_);
}

// The handler is shared and may outlive the view, so its raw back pointer is cleared; it then
// refuses to begin.
ScrollView::~ScrollView() { panHandler_->owner_ = nullptr; }

void ScrollView::setScrollEnabled(bool enabled) {
  scrollEnabled_ = enabled;
  // The handler checks the flag only when a pan is about to begin, so the recognizer is switched
  // as well.
  pan_->setEnabled(enabled);
}

void ScrollView::setContentSize(Size size) {
  contentSize_ = size;
  setNeedsLayout();
}

void ScrollView::didScroll() {
  if (auto d = delegate.lock()) d->scrollViewDidScroll(*this);
}

// Leaves any running animation alone, because the animation's own steps come through here. An
// unchanged offset returns early and reports nothing.
void ScrollView::setContentOffset(Point offset) {
  const Rect b = bounds();
  if (b.origin == offset) return;
  setBounds({offset, b.size});
  didScroll();
}

Point ScrollView::minimumContentOffset() const { return {-contentInset.left, -contentInset.top}; }

// With content 1000 high, a bottom inset of 10 and bounds 400 high, the largest y is 610. Content
// shorter than the bounds would give less than the minimum, so the result is raised to it;
// std::clamp in clamp() requires that order.
Point ScrollView::maximumContentOffset() const {
  const Rect b = bounds();
  return {std::max(-contentInset.left, contentSize_.width + contentInset.right - b.width()),
          std::max(-contentInset.top, contentSize_.height + contentInset.bottom - b.height())};
}

Point ScrollView::clamp(Point p) const {
  const Point lo = minimumContentOffset(), hi = maximumContentOffset();
  return {std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y)};
}

void ScrollView::animateTo(Point target, double duration, bool decelerating) {
  animation_.invalidate();
  const Point start = contentOffset();
  const double begin = currentMediaTime();
  decelerating_ = decelerating;
  animation_ = dispatch::Timer::scheduled(dispatch::RunLoop::main(), kStep, true, [=, this] {
    // Progress comes from elapsed time, not from counting steps, so a late tick does not stretch
    // the animation. The cap makes the last step land on the target.
    const double t = std::min(1.0, (currentMediaTime() - begin) / duration);
    // Cubic ease-out: halfway through the time, 1 - 0.125 = 0.875 of the distance is covered.
    const double eased = 1 - (1 - t) * (1 - t) * (1 - t);
    setContentOffset(
        {start.x + (target.x - start.x) * eased, start.y + (target.y - start.y) * eased});
    if (t >= 1) {
      animation_.invalidate();
      auto d = delegate.lock();
      if (decelerating_) {
        // Cleared before the delegate is told, so isDecelerating() is already false inside the
        // callback.
        decelerating_ = false;
        if (d) d->scrollViewDidEndDecelerating(*this);
      } else if (d) {
        d->scrollViewDidEndScrollingAnimation(*this);
      }
    }
  });
}

void ScrollView::setContentOffset(Point offset, bool animated) {
  if (!animated) {
    animation_.invalidate();
    setContentOffset(offset);
    return;
  }
  animateTo(offset, kScrollAnimation, false);
}

void ScrollView::scrollRectToVisible(const Rect& rect, bool animated) {
  const Rect visible = bounds();
  Point target = visible.origin;
  // The far edge is tried first and the near edge second, so the near edge wins when the rectangle
  // does not fit. With 100 points visible from 0, a rectangle from 150 to 180 gives 80, while one
  // from 150 to 300 gives 200 and then 150.
  if (rect.maxX() > visible.maxX()) target.x = rect.maxX() - visible.width();
  if (rect.minX() < target.x) target.x = rect.minX();
  if (rect.maxY() > visible.maxY()) target.y = rect.maxY() - visible.height();
  if (rect.minY() < target.y) target.y = rect.minY();
  target = clamp(target);
  if (target == visible.origin) return;
  setContentOffset(target, animated);
}

// The cast also matches classes derived from Control, so those keep their touches too.
bool ScrollView::touchesShouldCancel(View* view) { return dynamic_cast<Control*>(view) == nullptr; }

void ScrollView::handlePan(PanGestureRecognizer& pan) {
  auto d = delegate.lock();
  switch (pan.state()) {
    case GestureRecognizerState::began: {
      // A new drag takes over from a running animation, which would otherwise keep moving the
      // content under the finger.
      animation_.invalidate();
      decelerating_ = false;
      dragging_ = true;
      dragStartOffset_ = contentOffset();
      if (d) d->scrollViewWillBeginDragging(*this);
      // Falls through so that the translation already made when the pan is recognised is applied
      // at once.
      [[fallthrough]];
    }
    case GestureRecognizerState::changed: {
      const Point t = pan.translation(this);
      const bool horizontal = contentSize_.width > bounds().width() || alwaysBounceHorizontal;
      const bool vertical = contentSize_.height > bounds().height() || alwaysBounceVertical;
      // Measured from the offset at the start of the drag, because the translation covers the
      // whole drag. An axis that cannot scroll stays at its starting offset.
      Point wanted{dragStartOffset_.x - (horizontal ? t.x : 0),
                   dragStartOffset_.y - (vertical ? t.y : 0)};
      if (!bounces) {
        wanted = clamp(wanted);
      } else {
        // Past the ends the content follows the finger at half speed.
        const Point c = clamp(wanted);
        // If the limit is 500 and the finger asks for 540, the content goes to 520.
        wanted = {c.x + (wanted.x - c.x) / 2, c.y + (wanted.y - c.y) / 2};
      }
      setContentOffset(wanted);
      break;
    }
    case GestureRecognizerState::ended:
    case GestureRecognizerState::cancelled: {
      dragging_ = false;
      // A cancelled pan counts as a release at rest, so the content settles in range or on the
      // nearest page.
      const Point v = pan.state() == GestureRecognizerState::ended ? pan.velocity(this) : Point{};
      // The offset moves against the finger.
      const Point velocity{-v.x, -v.y};
      Point target;
      if (isPagingEnabled && bounds().width() > 0 && bounds().height() > 0) {
        // A flick moves one page on from where the drag began; otherwise
        // the nearest page wins.
        auto page = [&](double offset, double size, double speed, double startOffset) {
          const double startPage = std::round(startOffset / size);
          double p = std::round(offset / size);
          // With pages of 320 and a drag from 0 to 100, a speed of 250 gives page 1 and a target
          // of 320; a speed of 50 rounds 0.31 down to page 0.
          if (speed > kPageFlickVelocity) p = startPage + 1;
          if (speed < -kPageFlickVelocity) p = startPage - 1;
          return p * size;
        };
        target =
            clamp({page(contentOffset().x, bounds().width(), velocity.x, dragStartOffset_.x),
                   page(contentOffset().y, bounds().height(), velocity.y, dragStartOffset_.y)});
        // An axis whose content fits has no pages, so it only returns to its allowed range.
        if (contentSize_.width <= bounds().width()) target.x = clamp(contentOffset()).x;
        if (contentSize_.height <= bounds().height()) target.y = clamp(contentOffset()).y;
      } else {
        // From offset 100 at 400 points per second, the target is 300 before clamping.
        target = clamp({contentOffset().x + velocity.x * kProjection,
                        contentOffset().y + velocity.y * kProjection});
      }
      if (d) d->scrollViewWillEndDragging(*this, velocity, target);
      // Read after the delegate call, which may have changed both the target and the current
      // offset.
      const Point now = contentOffset();
      const double distance = std::hypot(target.x - now.x, target.y - now.y);
      const bool willDecelerate = distance > 0.5;
      if (d) d->scrollViewDidEndDragging(*this, willDecelerate);
      if (willDecelerate) {
        if (d) d->scrollViewWillBeginDecelerating(*this);
        const double speed = std::hypot(velocity.x, velocity.y);
        const double duration =
            isPagingEnabled ? kScrollAnimation
                            : std::max(0.3, std::min(1.0, speed > 0 ? distance / speed : 1.0));
        animateTo(target, duration, true);
      } else if (target != now) {
        // Half a point or less is closed in one jump, without the deceleration callbacks.
        setContentOffset(target);
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace platform::ui
