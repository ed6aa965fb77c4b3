#pragma once

#include <memory>
#include <optional>

#include "platform/ui/Event.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/View.h"

namespace platform::ui {

class Event;
class ScreenEdgePanGestureRecognizer;
class ViewController;

// The root of a view tree. Views in a window get their pending layout run at
// the end of every loop turn.
class Window : public View {
 public:
  explicit Window(std::optional<Rect> frame = std::nullopt);
  ~Window() override;

  std::string className() const override { return "Window"; }

  std::shared_ptr<ViewController> rootViewController() const { return root_; }
  void setRootViewController(std::shared_ptr<ViewController> controller);
  void makeKeyAndVisible();
  bool isKeyWindow() const { return isKey_; }

  // The profile's safe area unless a test overrides it.
  EdgeInsets safeAreaInsets() const override;
  std::optional<EdgeInsets> safeAreaOverride;
  Responder* next() const override;

  // Delivers a touch event: recognizers first, then the views.
  void sendEvent(Event& event);
  // Applies the states recognizers asked for, in the platform's order of
  // precedence; also called when a recognizer changes outside an event
  // (a long-press timer).
  void resolveRecognizers();

  // The system's screen-edge recognizer, which delays touches near the
  // window's side edges unless disabled.
  const std::shared_ptr<ScreenEdgePanGestureRecognizer>& systemEdgeRecognizer() const {
    return edgeRecognizer_;
  }

  // Called by the context when the device profile changes (rotation).
  void profileDidChange();

 private:
  std::weak_ptr<Context> context_;
  std::shared_ptr<ViewController> root_;
  bool isKey_ = false;
  std::shared_ptr<ScreenEdgePanGestureRecognizer> edgeRecognizer_;

  struct TrackedTouch {
    std::shared_ptr<Touch> touch;
    std::shared_ptr<View> view;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
    bool viewBegan = false;
    bool viewCancelled = false;
    std::vector<TouchPhase> delayed;
    bool finished = false;
  };
  void deliverToView(TrackedTouch& tracked, TouchPhase phase, const Event& event);
  void flushDelayed(const Event& event);
  bool isDelayedBy(const TrackedTouch& tracked, TouchPhase phase) const;
  void finishSequences();
  std::vector<TrackedTouch> tracked_;
  std::vector<std::shared_ptr<GestureRecognizer>> active_;
  Event lastEvent_;
  bool resolving_ = false;
};

}  // namespace platform::ui
