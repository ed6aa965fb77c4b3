#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KeyboardKit/KeyLayouts/KeyLayout.h"
#include "KeyboardKit/Keys/KeyboardKey.h"
#include "platform/dispatch/Timer.h"
#include "platform/ui/Event.h"
#include "platform/ui/View.h"

namespace keyboardkit {

class KeyLayoutView;

// What the view asks of, and reports to, its owner (held weakly).
class KeyLayoutViewDelegate {
 public:
  virtual ~KeyLayoutViewDelegate() = default;
  virtual std::optional<KeyRects> keyRectsForSize(platform::ui::Size size) = 0;
  virtual void keysDidLayout() = 0;
  virtual void configureKey(KeyboardKey& key) = 0;
  virtual void applyDisabledState(KeyboardKey& key) = 0;
  virtual void setKeyHighlighted(KeyLayoutView& view, bool highlighted,
                                 const std::string& identifier) = 0;
  virtual void keyLongPressChanged(const std::string& identifier, bool began) = 0;
  virtual void keyTapped(const std::string& identifier, bool bySwipe) = 0;
  virtual void trackedTouchMoved(double dx, double dy) = 0;
  virtual void trackedTouchEnded(double dx, double dy) = 0;
  virtual void swipeActionEnded(const std::string& identifier) = 0;
  virtual bool shouldLongPress(const std::string& identifier) = 0;
  virtual void showTouches(const platform::ui::TouchSet& touches) = 0;
  virtual void moveTouches(const platform::ui::TouchSet& touches) = 0;
  virtual void hideTouches(const platform::ui::TouchSet& touches) = 0;
};

// Shows the keys of one layout and turns touches into key events: the
// nearest key wins each touch, a new finger completes the previous one's
// key, a held key becomes a long press after 0.5 s, and "shift" or
// "symbols" start their action once the finger slides off them to the
// right. Typed keys are never logged.
class KeyLayoutView : public platform::ui::View {
 public:
  static constexpr double kLongPressDelay = 0.5;

  explicit KeyLayoutView(const platform::ui::Rect& frame = {});
  std::string className() const override { return "KeyLayoutView"; }

  std::weak_ptr<KeyLayoutViewDelegate> delegate;
  std::optional<KeyRects> keyRects;
  std::optional<platform::ui::Size> layoutSize;
  std::map<std::string, std::shared_ptr<KeyboardKey>> installedKeys;
  bool isTrackingMovement = false;
  std::optional<platform::ui::Point> trackingMovementOrigin;
  std::optional<platform::ui::Point> lastMovementPosition;
  bool needsKeysConfiguration = false;
  const platform::ui::EdgeInsets additonalKeyTouchSize{0, 0, 1, 0};
  const std::vector<std::string> swipeActionKeys{"shift", "symbols"};
  std::map<std::string, double> tapAreaAdjustments;
  bool visualizeKeyAdjustments = false;

  const std::optional<std::string>& currentKey() const { return currentKey_; }
  const std::optional<std::string>& longPressKey() const { return longPressKey_; }
  bool longPressActive() const { return longPressActive_; }
  const std::optional<std::string>& swipeActionKey() const { return swipeActionKey_; }
  const std::optional<platform::ui::Point>& touchStartLocation() const {
    return touchStartLocation_;
  }
  void setCurrentKey(const std::optional<std::string>& identifier);

  // The key meant by a point: the smallest squared distance to a key's
  // touch area less its adjustment; among equal scores the identifier first
  // in byte order.
  std::optional<std::string> nearestKey(platform::ui::Point point) const;

  // How many key frames the last layout passes wrote (for tests).
  size_t frameWrites() const { return frameWrites_; }

  void layoutSubviews() override;
  void touchesBegan(const platform::ui::TouchSet& touches,
                    const platform::ui::Event* event) override;
  void touchesMoved(const platform::ui::TouchSet& touches,
                    const platform::ui::Event* event) override;
  void touchesEnded(const platform::ui::TouchSet& touches,
                    const platform::ui::Event* event) override;
  void touchesCancelled(const platform::ui::TouchSet& touches,
                        const platform::ui::Event* event) override;

 private:
  void installKeys();
  void layoutKeys(bool configure);
  void finishCurrentKey(const platform::ui::Touch& touch);
  void longPressTimerFired();
  void checkSwipeAction(platform::ui::Point location);
  void resetTouch(bool keepStartAndSwipe);
  bool tracks(const platform::ui::TouchSet& touches,
              std::shared_ptr<platform::ui::Touch>& out) const;

  std::optional<std::string> currentKey_;
  bool currentHighlighted_ = false;
  std::shared_ptr<platform::ui::Touch> currentTouch_;
  std::optional<std::string> longPressKey_;
  bool longPressActive_ = false;
  // The key whose long press is active; kept when the delegate turns the
  // press into free movement, so that a cancel can still end it.
  std::optional<std::string> longPressedKey_;
  platform::dispatch::Timer longPressTimer_;
  std::optional<std::string> swipeActionKey_;
  std::optional<platform::ui::Point> touchStartLocation_;
  size_t frameWrites_ = 0;
};

}  // namespace keyboardkit
