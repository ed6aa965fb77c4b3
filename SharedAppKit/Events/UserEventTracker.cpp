/*
 * Passes events and user settings to each registered recorder in registration order. Only
 * `trackEvent` looks at the queue; the other operations go straight to the recorders present at
 * that moment. Loops that call recorders run over a copy of the list, which also keeps a recorder
 * alive if it is removed meanwhile.
 */
#include "SharedAppKit/Events/UserEventTracker.h"

namespace sharedappkit {

void UserEventTracker::trackEvent(const UserEvent& event) {
  // An engaged optional means still collecting, even when the queue is empty.
  if (eventQueue_) {
    eventQueue_->push_back(event);
    return;
  }
  // A recorder may register or remove recorders while it records.
  const std::vector<RecorderPtr> recorders = recorders_;
  for (const RecorderPtr& recorder : recorders) recorder->recordEvent(event);
}

void UserEventTracker::track(AnalyticsEvent event, const AnyDictionary& properties) {
  const std::vector<RecorderPtr> recorders = recorders_;
  for (const RecorderPtr& recorder : recorders) recorder->track(event, properties);
}

void UserEventTracker::setUserProperty(const std::string& value, UserPropertyKey key) {
  const std::vector<RecorderPtr> recorders = recorders_;
  for (const RecorderPtr& recorder : recorders)
    recorder->setUserProperty(value, std::string(toString(key)));
}

void UserEventTracker::setUserID(const std::string& id) {
  const std::vector<RecorderPtr> recorders = recorders_;
  for (const RecorderPtr& recorder : recorders) recorder->setUserID(id);
}

void UserEventTracker::registerRecorders(const std::vector<RecorderPtr>& recorders) {
  // Null pointers are dropped here, so the delivery loops dereference without a check. Duplicates
  // are kept: a recorder registered twice hears each event twice.
  for (const RecorderPtr& recorder : recorders)
    if (recorder) recorders_.push_back(recorder);
}

void UserEventTracker::didAddAllEventRecorders() {
  if (!eventQueue_) return;
  // By index: an event tracked while the queue is delivered joins its end
  // and is delivered in turn.
  for (size_t i = 0; i < eventQueue_->size(); ++i) {
    // A copy, because an event tracked during delivery is appended to this vector and may move its
    // elements, leaving a reference dangling.
    const UserEvent event = (*eventQueue_)[i];
    // Taken anew for each event, so a recorder registered during one event receives the next
    // queued one.
    const std::vector<RecorderPtr> recorders = recorders_;
    for (const RecorderPtr& recorder : recorders) recorder->recordEvent(event);
  }
  // Comes last: until here `trackEvent` keeps appending, so an event tracked during delivery
  // cannot overtake those still waiting.
  eventQueue_.reset();
}

}  // namespace sharedappkit
