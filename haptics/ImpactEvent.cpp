/*
 * Builds event descriptions and turns them into platform events. The static functions only fill in
 * the fields, and nothing is converted until event() picks the platform type and passes it to
 * makeEvent() with the stored parameters, time and duration.
 */
#include "haptics/ImpactEvent.h"

#include "haptics/HapticEvents.h"

namespace haptics {

using platform::haptics::EventType;

ImpactEvent ImpactEvent::hapticTransient(std::vector<EventParameter> parameters,
                                         double relativeTime, double duration) {
  // The parameters were taken by value and are moved on, so a temporary list is not copied.
  return {Type::hapticTransient, std::move(parameters), relativeTime, duration};
}

ImpactEvent ImpactEvent::hapticContinues(std::vector<EventParameter> parameters,
                                         double relativeTime, double duration) {
  return {Type::hapticContinues, std::move(parameters), relativeTime, duration};
}

ImpactEvent ImpactEvent::audioContinuous(std::vector<EventParameter> parameters,
                                         double relativeTime, double duration) {
  return {Type::audioContinuous, std::move(parameters), relativeTime, duration};
}

ImpactEvent ImpactEvent::audioCustom(std::vector<EventParameter> parameters, double relativeTime,
                                     double duration) {
  return {Type::audioCustom, std::move(parameters), relativeTime, duration};
}

platform::haptics::Event ImpactEvent::event() const {
  // This value remains only if type holds none of the four named values, as each case below sets
  // its own.
  EventType eventType = EventType::hapticTransient;
  switch (type) {
    case Type::hapticTransient:
      eventType = EventType::hapticTransient;
      break;
    case Type::hapticContinues:
      // The one case where the two enums use different names.
      eventType = EventType::hapticContinuous;
      break;
    case Type::audioContinuous:
      eventType = EventType::audioContinuous;
      break;
    case Type::audioCustom:
      eventType = EventType::audioCustom;
      break;
  }
  return makeEvent(eventType, parameters, relativeTime, duration);
}

}  // namespace haptics
