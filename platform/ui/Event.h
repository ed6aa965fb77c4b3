#pragma once

#include <memory>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/Responder.h"

namespace platform::ui {

enum class TouchPhase { began = 0, moved = 1, stationary = 2, ended = 3, cancelled = 4 };

// One finger. Locations are kept in window coordinates and converted on
// request.
class Touch {
 public:
  int identifier = 0;
  TouchPhase phase = TouchPhase::began;
  int tapCount = 1;
  double timestamp = 0;
  Point windowLocation;
  Point previousWindowLocation;
  std::weak_ptr<View> view;
  std::weak_ptr<Window> window;
  // Recognizers that saw this touch begin.
  std::vector<std::weak_ptr<GestureRecognizer>> gestureRecognizers;

  // The location in `view`'s coordinates; in window coordinates for null.
  Point location(const View* view) const;
  Point previousLocation(const View* view) const;
};

class Event {
 public:
  double timestamp = 0;
  TouchSet allTouches;
  TouchSet touches(const View* view) const;
};

}  // namespace platform::ui
