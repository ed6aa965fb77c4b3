/*
 * Converts stored window positions into a view's space on request and filters an event's touches
 * by view; an expired touch view locks to null and so matches no real view.
 */
#include "platform/ui/Event.h"

#include "platform/ui/View.h"

namespace platform::ui {

Point Touch::location(const View* v) const {
  return v ? v->convertPointFromView(windowLocation, nullptr) : windowLocation;
}

Point Touch::previousLocation(const View* v) const {
  return v ? v->convertPointFromView(previousWindowLocation, nullptr) : previousWindowLocation;
}

TouchSet Event::touches(const View* view) const {
  TouchSet out;
  for (const auto& t : allTouches)
    if (!view || t->view.lock().get() == view) out.push_back(t);
  return out;
}

}  // namespace platform::ui
