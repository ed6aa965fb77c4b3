/*
 * Builds platform events from lists of parameters. The named factories differ only in the event
 * type they pass to makeEvent, which does the conversion, and tap goes through hapticTransient
 * with a fixed pair of parameters.
 */
#include "haptics/HapticEvents.h"

namespace haptics {

using platform::haptics::Event;
using platform::haptics::EventType;

// Keeps the order and any duplicates of the parameters, and passes times through unchecked. An
// empty list gives an event without parameters.
Event makeEvent(EventType type, const std::vector<EventParameter>& parameters, double relativeTime,
                double duration) {
  Event event{type, {}, relativeTime, duration};
  event.parameters.reserve(parameters.size());
  for (const EventParameter& parameter : parameters)
    event.parameters.push_back({parameter.hapticParameterID(), parameter.value});
  return event;
}

// tap(0.4, 0.2, 0, 0.1) gives a transient event at time 0 with intensity 0.4, sharpness 0.2 and
// duration 0.1.
Event tap(float intensity, float sharpness, double relativeTime, double duration) {
  return hapticTransient(
      {EventParameter::hapticIntensity(intensity), EventParameter::hapticSharpness(sharpness)},
      relativeTime, duration);
}

Event hapticTransient(const std::vector<EventParameter>& parameters, double relativeTime,
                      double duration) {
  return makeEvent(EventType::hapticTransient, parameters, relativeTime, duration);
}

Event hapticContinues(const std::vector<EventParameter>& parameters, double relativeTime,
                      double duration) {
  return makeEvent(EventType::hapticContinuous, parameters, relativeTime, duration);
}

Event audioContinuous(const std::vector<EventParameter>& parameters, double relativeTime,
                      double duration) {
  return makeEvent(EventType::audioContinuous, parameters, relativeTime, duration);
}

Event audioCustom(const std::vector<EventParameter>& parameters, double relativeTime,
                  double duration) {
  return makeEvent(EventType::audioCustom, parameters, relativeTime, duration);
}

}  // namespace haptics
