#pragma once

#include <memory>
#include <optional>

#include "platform/dispatch/Timer.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/View.h"

namespace platform::ui {

class ScrollView;

class ScrollViewDelegate {
 public:
  virtual ~ScrollViewDelegate() = default;
  virtual void scrollViewDidScroll(ScrollView&) {}
  virtual void scrollViewWillBeginDragging(ScrollView&) {}
  // `targetContentOffset` may be changed to move where deceleration ends.
  virtual void scrollViewWillEndDragging(ScrollView&, Point velocity, Point& targetContentOffset) {
    (void)velocity;
    (void)targetContentOffset;
  }
  virtual void scrollViewDidEndDragging(ScrollView&, bool willDecelerate) { (void)willDecelerate; }
  virtual void scrollViewWillBeginDecelerating(ScrollView&) {}
  virtual void scrollViewDidEndDecelerating(ScrollView&) {}
  virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
};

// Scrolls its bounds over its content. Dragging follows the pan recognizer;
// what follows a drag is a deterministic model on the loop's clock:
// - the target is offset − velocity × 0.5 s (velocity of the finger in
//   points per second), clamped to the content; with paging, the page in
//   the direction of a velocity above 200 pt/s, otherwise the nearest page;
// - the offset then moves to the target in 60 Hz steps along an ease-out
//   curve over max(0.3, min(1.0, distance / |velocity|)) seconds (0.3 s when
//   paging), reporting didScroll at each step and didEndDecelerating at the
//   end;
// - an animated `setContentOffset` moves the same way over 0.3 s and ends
//   with didEndScrollingAnimation.
class ScrollView : public View {
 public:
  explicit ScrollView(const Rect& frame = {});
  ~ScrollView() override;
  std::string className() const override { return "ScrollView"; }

  Point contentOffset() const { return bounds().origin; }
  void setContentOffset(Point offset);
  void setContentOffset(Point offset, bool animated);
  Size contentSize() const { return contentSize_; }
  void setContentSize(Size size);
  EdgeInsets contentInset;
  bool isPagingEnabled = false;
  bool bounces = true;
  bool alwaysBounceVertical = false;
  bool alwaysBounceHorizontal = false;
  bool isScrollEnabled() const { return scrollEnabled_; }
  void setScrollEnabled(bool enabled);
  bool showsHorizontalScrollIndicator = true;
  bool showsVerticalScrollIndicator = true;
  bool canCancelContentTouches = true;
  bool delaysContentTouches = true;
  bool isDragging() const { return dragging_; }
  bool isDecelerating() const { return decelerating_; }
  std::weak_ptr<ScrollViewDelegate> delegate;
  const std::shared_ptr<PanGestureRecognizer>& panGestureRecognizer() const { return pan_; }

  void scrollRectToVisible(const Rect& rect, bool animated);
  // Whether a drag may take the touches of `view` away; controls keep them.
  virtual bool touchesShouldCancel(View* view);
  // The lowest and highest offsets the content allows.
  Point minimumContentOffset() const;
  Point maximumContentOffset() const;

 protected:
  virtual void didScroll();

 private:
  class PanHandler;
  void handlePan(PanGestureRecognizer& pan);
  void animateTo(Point target, double duration, bool decelerating);
  Point clamp(Point p) const;

  Size contentSize_;
  bool scrollEnabled_ = true;
  bool dragging_ = false;
  bool decelerating_ = false;
  Point dragStartOffset_;
  std::shared_ptr<PanGestureRecognizer> pan_;
  std::shared_ptr<PanHandler> panHandler_;
  dispatch::Timer animation_;
};

}  // namespace platform::ui
