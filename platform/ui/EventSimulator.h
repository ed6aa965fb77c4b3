#pragma once

#include <map>
#include <memory>

#include "platform/ui/Event.h"
#include "platform/ui/Geometry.h"

namespace platform::ui {

class Window;

// Drives touches into a window, in window coordinates. Each event is one
// loop turn: the end-of-turn pass runs after it. Timestamps come from the
// loop's clock; the helpers that need time to pass move virtual time when a
// test installed it.
class EventSimulator {
 public:
  explicit EventSimulator(std::shared_ptr<Window> window) : window_(std::move(window)) {}

  void down(int id, Point location);
  void move(int id, Point location);
  void up(int id);
  void up(int id, Point location);
  void cancel(int id);

  void tap(Point location, int id = 1);
  // Moves in `steps` equal steps over `duration` seconds, then lifts.
  void drag(Point from, Point to, int steps = 10, double duration = 0.2, int id = 1);
  void longPress(Point location, double seconds = 0.6, int id = 1);
  // Lets virtual time pass (nothing under real time).
  static void wait(double seconds);

  std::shared_ptr<Touch> touch(int id) const;

 private:
  void send(const std::shared_ptr<Touch>& touch);

  std::shared_ptr<Window> window_;
  std::map<int, std::shared_ptr<Touch>> touches_;
  double lastTapTime_ = -1;
  Point lastTapPoint_;
  int lastTapCount_ = 0;
};

}  // namespace platform::ui
