#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/Executor.h"
#include "platform/ui/Event.h"
#include "platform/ui/Geometry.h"

namespace platform::ui {

class View;
class Window;
class GestureRecognizer;

enum class GestureRecognizerState {
  possible = 0,
  began = 1,
  changed = 2,
  ended = 3,
  cancelled = 4,
  failed = 5,
  recognized = 3
};

class GestureRecognizerDelegate {
 public:
  virtual ~GestureRecognizerDelegate() = default;
  virtual bool gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }
  virtual bool shouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer& other) {
    (void)other;
    return false;
  }
  virtual bool shouldRequireFailureOf(GestureRecognizer&, GestureRecognizer& other) {
    (void)other;
    return false;
  }
  virtual bool shouldBeRequiredToFailBy(GestureRecognizer&, GestureRecognizer& other) {
    (void)other;
    return false;
  }
  virtual bool shouldReceive(GestureRecognizer&, const Touch&) { return true; }
};

// Sees the touches of its view's hit-tested descendants before the views do.
// Subclasses move the state; the window arbitrates between recognizers
// (failure requirements, simultaneity, cancelling and delaying view touches).
class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
 public:
  using Action = std::function<void(GestureRecognizer&)>;

  GestureRecognizer() = default;
  GestureRecognizer(std::weak_ptr<void> target, Action action);
  virtual ~GestureRecognizer() = default;
  GestureRecognizer(const GestureRecognizer&) = delete;
  GestureRecognizer& operator=(const GestureRecognizer&) = delete;

  virtual std::string className() const { return "GestureRecognizer"; }

  void addTarget(std::weak_ptr<void> target, Action action);
  GestureRecognizerState state() const { return state_; }
  bool isEnabled() const { return enabled_; }
  // Disabling a recognizer that is recognizing cancels it.
  void setEnabled(bool enabled);
  bool cancelsTouchesInView = true;
  bool delaysTouchesBegan = false;
  bool delaysTouchesEnded = true;
  std::weak_ptr<GestureRecognizerDelegate> delegate;
  std::string name;

  // This recognizer recognizes only after `other` failed.
  void require(const std::shared_ptr<GestureRecognizer>& other) {
    requiredToFail_.push_back(other);
  }

  View* view() const { return view_; }
  // The centroid of the tracked touches.
  Point location(const View* view) const;
  size_t numberOfTouches() const;

  // Touch hooks, called by the window.
  virtual void touchesBegan(const TouchSet& touches, const Event& event);
  virtual void touchesMoved(const TouchSet& touches, const Event& event);
  virtual void touchesEnded(const TouchSet& touches, const Event& event);
  virtual void touchesCancelled(const TouchSet& touches, const Event& event);
  virtual void reset() {}

  // Used by views and the window.
  void attach(View* view) { view_ = view; }
  bool mustWaitFor(GestureRecognizer& other);
  bool canBeSimultaneousWith(GestureRecognizer& other);
  std::optional<GestureRecognizerState> pendingState() const { return pending_; }
  void applyState(GestureRecognizerState state);
  void resetToPossible();
  std::vector<std::shared_ptr<Touch>>& trackedTouches() { return touches_; }
  bool delaysPhase(TouchPhase phase) const {
    return phase == TouchPhase::began ? delaysTouchesBegan
                                      : (phase == TouchPhase::ended && delaysTouchesEnded);
  }
  void clearPending() { pending_.reset(); }

 protected:
  // Requests a state; the window applies it, possibly later (failure
  // requirements) or not at all (the delegate or an exclusive recognizer).
  void setState(GestureRecognizerState state);
  void sendActions();

 private:
  struct Target {
    std::weak_ptr<void> target;
    bool hasTarget;
    Action action;
  };
  std::vector<Target> targets_;
  GestureRecognizerState state_ = GestureRecognizerState::possible;
  std::optional<GestureRecognizerState> pending_;
  bool enabled_ = true;
  View* view_ = nullptr;
  std::vector<std::weak_ptr<GestureRecognizer>> requiredToFail_;
  std::vector<std::shared_ptr<Touch>> touches_;
};

class TapGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  std::string className() const override { return "TapGestureRecognizer"; }
  int numberOfTapsRequired = 1;
  int numberOfTouchesRequired = 1;
  void touchesBegan(const TouchSet& touches, const Event& event) override;
  void touchesMoved(const TouchSet& touches, const Event& event) override;
  void touchesEnded(const TouchSet& touches, const Event& event) override;
  void touchesCancelled(const TouchSet& touches, const Event& event) override;

 private:
  Point start_;
};

class LongPressGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  ~LongPressGestureRecognizer() override;
  std::string className() const override { return "LongPressGestureRecognizer"; }
  double minimumPressDuration = 0.5;
  double allowableMovement = 10;
  int numberOfTouchesRequired = 1;
  void touchesBegan(const TouchSet& touches, const Event& event) override;
  void touchesMoved(const TouchSet& touches, const Event& event) override;
  void touchesEnded(const TouchSet& touches, const Event& event) override;
  void touchesCancelled(const TouchSet& touches, const Event& event) override;
  void reset() override;

 private:
  void cancelTimer();
  Point start_;
  std::optional<dispatch::TaskHandle> timer_;
};

// Translation is measured from the touch-down point; velocity from the
// events of the last 0.1 s on the loop's clock.
class PanGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  std::string className() const override { return "PanGestureRecognizer"; }
  int minimumNumberOfTouches = 1;
  int maximumNumberOfTouches = 1000;
  Point translation(const View* view) const;
  void setTranslation(Point translation, const View* view);
  Point velocity(const View* view) const;
  void touchesBegan(const TouchSet& touches, const Event& event) override;
  void touchesMoved(const TouchSet& touches, const Event& event) override;
  void touchesEnded(const TouchSet& touches, const Event& event) override;
  void touchesCancelled(const TouchSet& touches, const Event& event) override;
  void reset() override;

 protected:
  virtual bool shouldStart(Point start, Point now) const;
  Point start_;  // window coordinates

 private:
  struct Sample {
    double time;
    Point location;
  };
  Point offset_;  // window-space correction from setTranslation
  std::vector<Sample> samples_;
};

enum RectEdge : unsigned { edgeTop = 1, edgeLeft = 2, edgeBottom = 4, edgeRight = 8 };

// Recognizes a pan that starts within 20 points of one of its edges of the
// window and moves inward; delays the view's touches meanwhile.
class ScreenEdgePanGestureRecognizer : public PanGestureRecognizer {
 public:
  ScreenEdgePanGestureRecognizer();
  std::string className() const override { return "ScreenEdgePanGestureRecognizer"; }
  unsigned edges = edgeLeft | edgeRight;
  void touchesBegan(const TouchSet& touches, const Event& event) override;

 protected:
  bool shouldStart(Point start, Point now) const override;
};

}  // namespace platform::ui
