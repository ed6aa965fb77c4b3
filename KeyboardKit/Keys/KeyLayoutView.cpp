/*
 * Keeps one key view per identifier in step with the delegate's rectangles and turns touches into
 * highlight, tap, long-press, swipe and movement reports. A layout pass fetches rectangles,
 * installs views and then writes frames; the touch handlers choose keys from the same rectangles
 * through nearestKey. Only one touch is tracked at a time, and setCurrentKey moves the highlight
 * and the long-press timer along with its key. When a touch ends, the report comes before the
 * state is cleared, because the report depends on that state.
 */
#include "KeyboardKit/Keys/KeyLayoutView.h"

#include <algorithm>

#include "platform/dispatch/RunLoop.h"

namespace keyboardkit {

using namespace platform::ui;

namespace {
// Touches of one event in identifier order, so that results never depend on
// how the set happens to be ordered.
TouchSet byIdentifier(const TouchSet& touches) {
  TouchSet sorted = touches;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a->identifier < b->identifier; });
  return sorted;
}
}  // namespace

// Rollover typing needs a second finger's touches delivered while the first is still down.
KeyLayoutView::KeyLayoutView(const Rect& frame) : View(frame) { isMultipleTouchEnabled = true; }

void KeyLayoutView::layoutSubviews() {
  const Size size = bounds().size;
  // Rectangles are fetched again only for a new size. Resetting layoutSize forces a fetch at the
  // same size.
  if (!layoutSize || *layoutSize != size) {
    auto owner = delegate.lock();
    keyRects = owner ? owner->keyRectsForSize(size) : std::nullopt;
    layoutSize = size;
  }
  installKeys();
  layoutKeys(needsKeysConfiguration);
  needsKeysConfiguration = false;
  View::layoutSubviews();
  if (auto owner = delegate.lock()) owner->keysDidLayout();
}

void KeyLayoutView::installKeys() {
  if (!keyRects) {
    // The loop runs over a copy, since removing a view changes the list. The views stay in
    // installedKeys and can return without being rebuilt.
    for (auto view : std::vector<std::shared_ptr<View>>(subviews())) view->removeFromSuperview();
    return;
  }
  for (auto view : std::vector<std::shared_ptr<View>>(subviews())) {
    auto key = std::dynamic_pointer_cast<KeyboardKey>(view);
    if (key && !keyRects->count(key->identifier)) key->removeFromSuperview();
  }
  for (const auto& [identifier, rect] : *keyRects) {
    auto installed = installedKeys.find(identifier);
    if (installed != installedKeys.end()) {
      // A key that an earlier layout dropped is added back as it was; one already in place is left
      // alone.
      if (installed->second->superviewRaw() != this) addSubview(installed->second);
      continue;
    }
    auto owner = delegate.lock();
    // A new key cannot be configured without the delegate, so it is not created in this pass.
    if (!owner) continue;
    auto key = std::make_shared<KeyboardKey>(identifier);
    owner->configureKey(*key);
    installedKeys[identifier] = key;
    addSubview(key);
  }
}

void KeyLayoutView::layoutKeys(bool configure) {
  if (!keyRects) return;
  auto owner = delegate.lock();
  for (const auto& [identifier, rect] : *keyRects) {
    auto installed = installedKeys.find(identifier);
    if (installed == installedKeys.end()) continue;
    KeyboardKey& key = *installed->second;
    if (configure && owner) {
      owner->configureKey(key);
      owner->applyDisabledState(key);
    }
    Rect frame = rect;
    if (visualizeKeyAdjustments) {
      if (auto adjustment = tapAreaAdjustments.find(identifier);
          adjustment != tapAreaAdjustments.end()) {
        const double a = adjustment->second;
        // Grows the frame by a on each side and keeps its centre. Only the drawing changes:
        // nearestKey still measures from keyRects.
        frame = {rect.minX() - a, rect.minY() - a, rect.width() + 2 * a, rect.height() + 2 * a};
      }
    }
    if (key.frame() != frame) {
      key.setFrame(frame);
      ++frameWrites_;
    }
  }
}

std::optional<std::string> KeyLayoutView::nearestKey(Point point) const {
  if (!keyRects) return std::nullopt;
  std::optional<std::string> best;
  double bestScore = 0;
  const EdgeInsets& grow = additonalKeyTouchSize;
  for (const auto& [identifier, key] : installedKeys) {
    auto rect = keyRects->find(identifier);
    if (rect == keyRects->end()) continue;
    const Rect& r = rect->second;
    // The touch area is the rectangle plus the insets. With 1 point at the bottom, a key from y 0
    // to 40 is hit at distance zero down to 41.
    const double minX = r.minX() - grow.left, minY = r.minY() - grow.top;
    const double maxX = minX + r.width() + grow.left + grow.right;
    const double maxY = minY + r.height() + grow.top + grow.bottom;
    // Clamping gives the closest point of the area, so a point inside scores 0. For x 36, a key
    // ending at 30 scores 36 and one starting at 39 scores 9.
    const double cx = point.x < minX ? minX : point.x > maxX ? maxX : point.x;
    const double cy = point.y < minY ? minY : point.y > maxY ? maxY : point.y;
    double score = (cx - point.x) * (cx - point.x) + (cy - point.y) * (cy - point.y);
    // The adjustment is taken off the squared distance, so a score may be negative: 9 points away
    // with a bonus of 100 gives 81 - 100 = -19, which beats 25 for a key 5 points away.
    if (auto adjustment = tapAreaAdjustments.find(identifier);
        adjustment != tapAreaAdjustments.end())
      score -= adjustment->second;
    // Keys come in byte order: a later key wins only with a smaller score.
    if (!best || score < bestScore) {
      best = identifier;
      bestScore = score;
    }
  }
  return best;
}

// While a long press is active the current key is frozen, so callers that need to change it must
// clear longPressActive_ first.
void KeyLayoutView::setCurrentKey(const std::optional<std::string>& identifier) {
  if (longPressActive_) return;
  auto owner = delegate.lock();
  if (currentKey_) {
    // Moves within the same key must not restart the delay, or a slightly unsteady finger would
    // never reach the long press.
    if (identifier == currentKey_) return;
    // A long press already took the highlight away: report it off once.
    if (owner && currentHighlighted_) owner->setKeyHighlighted(*this, false, *currentKey_);
    currentHighlighted_ = false;
    if (!identifier) {
      longPressTimer_.invalidate();
      longPressKey_.reset();
      currentKey_.reset();
      return;
    }
  } else if (!identifier) {
    return;
  }
  if (owner) owner->setKeyHighlighted(*this, true, *identifier);
  currentHighlighted_ = true;
  longPressKey_ = identifier;
  // The timer captures the view weakly, so a pending long press does not keep the view alive.
  std::weak_ptr<View> weak = sharedView();
  longPressTimer_ = platform::dispatch::Timer::scheduled(
      platform::dispatch::RunLoop::main(), kLongPressDelay, false, weak, [weak] {
        if (auto self = std::static_pointer_cast<KeyLayoutView>(weak.lock()))
          self->longPressTimerFired();
      });
  currentKey_ = identifier;
}

void KeyLayoutView::longPressTimerFired() {
  if (!currentKey_ || currentKey_ != longPressKey_) return;
  auto owner = delegate.lock();
  // A refused long press changes nothing: the key stays highlighted and ends as a tap.
  if (!owner || !owner->shouldLongPress(*currentKey_)) return;
  // The copy stays valid even if the delegate changes currentKey_ during one of the calls below.
  const std::string key = *currentKey_;
  owner->setKeyHighlighted(*this, false, key);
  currentHighlighted_ = false;
  longPressedKey_ = key;
  owner->keyLongPressChanged(key, true);
  longPressActive_ = true;
}

void KeyLayoutView::checkSwipeAction(Point location) {
  (void)location;
  // swipeActionKey_ stays set until touchesEnded takes it, so further moves of the same slide do
  // not start the action again.
  if (!currentKey_ || swipeActionKey_) return;
  if (std::find(swipeActionKeys.begin(), swipeActionKeys.end(), *currentKey_) ==
      swipeActionKeys.end())
    return;
  swipeActionKey_ = currentKey_;
  if (auto owner = delegate.lock()) owner->keyTapped(*currentKey_, true);
}

// Makes at most one report: the end of a free movement, else the end of a long press, else a tap.
// It changes no state, so the callers clear it afterwards.
void KeyLayoutView::finishCurrentKey(const Touch& touch) {
  auto owner = delegate.lock();
  if (isTrackingMovement && trackingMovementOrigin) {
    const Point l = touch.location(this);
    if (owner)
      owner->trackedTouchEnded(l.x - trackingMovementOrigin->x, l.y - trackingMovementOrigin->y);
    return;
  }
  if (!currentKey_ || !owner) return;
  if (longPressActive_) {
    owner->keyLongPressChanged(*currentKey_, false);
  } else {
    owner->keyTapped(*currentKey_, false);
  }
}

// Compares touches by pointer and leaves out untouched when the tracked one is absent.
bool KeyLayoutView::tracks(const TouchSet& touches, std::shared_ptr<Touch>& out) const {
  for (const auto& touch : touches)
    if (touch == currentTouch_) {
      out = touch;
      return true;
    }
  return false;
}

void KeyLayoutView::resetTouch(bool keepStartAndSwipe) {
  // This must come before setCurrentKey, which returns at once during a long press and would leave
  // the key current.
  longPressActive_ = false;
  longPressedKey_.reset();
  setCurrentKey(std::nullopt);
  isTrackingMovement = false;
  currentTouch_.reset();
  longPressKey_.reset();
  if (!keepStartAndSwipe) touchStartLocation_.reset();
}

void KeyLayoutView::touchesBegan(const TouchSet& touches, const Event*) {
  const TouchSet ordered = byIdentifier(touches);
  // Keeps the view alive until the handler returns, even if a delegate call drops the last other
  // reference.
  auto keep = sharedView();
  if (auto owner = delegate.lock()) owner->showTouches(ordered);
  for (const auto& touch : ordered) {
    const Point l = touch->location(this);
    lastMovementPosition = l;
    // A new finger completes the previous one's key (rollover typing). Its
    // long press or free movement ends with that one report, so that the
    // earlier finger's release reports nothing more.
    // A free movement ends where its own finger is, not where the new one
    // lands.
    if (currentKey_ || (isTrackingMovement && trackingMovementOrigin)) {
      finishCurrentKey(currentTouch_ ? *currentTouch_ : *touch);
      // Cleared before setCurrentKey below, which would otherwise ignore the new finger's key.
      longPressActive_ = false;
      longPressedKey_.reset();
      isTrackingMovement = false;
    }
    setCurrentKey(nearestKey(l));
    // Tracking passes to the newest finger, so the later release of an earlier one fails tracks()
    // and reports no key.
    currentTouch_ = touch;
  }
  if (!ordered.empty()) touchStartLocation_ = ordered.front()->location(this);
}

void KeyLayoutView::touchesMoved(const TouchSet& touches, const Event*) {
  const TouchSet ordered = byIdentifier(touches);
  auto keep = sharedView();
  auto owner = delegate.lock();
  // The delegate hears of every moved touch here, before the fingers that are not tracked are
  // filtered out.
  if (owner) owner->moveTouches(ordered);
  std::shared_ptr<Touch> touch;
  if (!tracks(ordered, touch)) return;
  const Point l = touch->location(this);
  // The swipe starts once the finger has left the swipe-action key to the
  // right, before the current key follows it.
  if (touchStartLocation_ && l.x > touchStartLocation_->x && nearestKey(l) != currentKey_)
    checkSwipeAction(l);
  // During free movement the current key no longer follows the finger. Offsets count from the
  // origin: moves of 10,0 and then 15,5 report 10,0 and 25,5.
  if (isTrackingMovement && trackingMovementOrigin) {
    if (owner)
      owner->trackedTouchMoved(l.x - trackingMovementOrigin->x, l.y - trackingMovementOrigin->y);
  } else {
    setCurrentKey(nearestKey(l));
  }
  lastMovementPosition = l;
}

void KeyLayoutView::touchesEnded(const TouchSet& touches, const Event*) {
  const TouchSet ordered = byIdentifier(touches);
  auto keep = sharedView();
  if (auto owner = delegate.lock()) owner->hideTouches(ordered);
  std::shared_ptr<Touch> touch;
  if (!tracks(ordered, touch)) return;
  // The key under the finger first, then the end of the swipe it started.
  finishCurrentKey(*touch);
  if (swipeActionKey_) {
    // Copied and cleared before the report, so the swipe is no longer open while the delegate
    // handles its end.
    const std::string key = *swipeActionKey_;
    swipeActionKey_.reset();
    if (auto owner = delegate.lock()) owner->swipeActionEnded(key);
  }
  resetTouch(false);
}

void KeyLayoutView::touchesCancelled(const TouchSet& touches, const Event*) {
  const TouchSet ordered = byIdentifier(touches);
  auto keep = sharedView();
  if (auto owner = delegate.lock()) owner->hideTouches(ordered);
  std::shared_ptr<Touch> touch;
  if (!tracks(ordered, touch)) return;
  // Also a long press that became free movement ends here, so that its
  // owner can undo what the movement changed (nothing is chosen).
  if (longPressActive_ && longPressedKey_) {
    if (auto owner = delegate.lock()) owner->keyLongPressChanged(*longPressedKey_, false);
  }
  resetTouch(true);
}

}  // namespace keyboardkit
