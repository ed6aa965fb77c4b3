#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SharedAppKit/Events/UserEvent.h"
#include "SharedAppKit/Events/UserEventRecorder.h"
#include "SharedAppKit/Events/UserPropertyKey.h"

namespace sharedappkit {

// Fans usage events out to the registered recorders. It starts out
// collecting: events tracked before `didAddAllEventRecorders()` wait, without
// bound, and then reach every recorder in the order they were tracked. From
// then on events are delivered at once.
//
// Runs synchronously on the caller's thread, with no lock: use it from one
// thread (the main thread).
class UserEventTracker {
 public:
  using RecorderPtr = std::shared_ptr<UserEventRecorder>;

  UserEventTracker() = default;

  void trackEvent(const UserEvent& event);
  // Never queued: with no recorder registered yet, the event is lost.
  void track(AnalyticsEvent event, const AnyDictionary& properties);
  void setUserProperty(const std::string& value, UserPropertyKey key);
  void setUserID(const std::string& id);

  void registerRecorders(const std::vector<RecorderPtr>& recorders);
  template <typename... R>
  void registerRecorders(std::shared_ptr<R>... recorders) {
    registerRecorders(std::vector<RecorderPtr>{std::move(recorders)...});
  }
  // Leaves the queue as it is.
  void removeAllRecorders() { recorders_.clear(); }
  const std::vector<RecorderPtr>& recorders() const { return recorders_; }

  // Delivers the queued events, event by event to every recorder, and stops
  // queueing. Later calls do nothing.
  void didAddAllEventRecorders();
  // Whether events are still being queued.
  bool isCollecting() const { return eventQueue_.has_value(); }

 private:
  std::vector<RecorderPtr> recorders_;
  std::optional<std::vector<UserEvent>> eventQueue_ = std::vector<UserEvent>{};
};

}  // namespace sharedappkit
