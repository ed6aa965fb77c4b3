/*
 * Holds the type, parameters and timing of one event as plain values, so that a pattern can be
 * described before any hardware is involved. The static functions fill it in, and event() converts
 * it later.
 */
#pragma once

#include <vector>

#include "haptics/EventParameter.h"
#include "platform/haptics/Pattern.h"

namespace haptics {

// A description of one event of a pattern feedback.
struct ImpactEvent {
  enum class Type { hapticTransient, hapticContinues, audioContinuous, audioCustom };

  // A default-constructed event is a transient one without parameters, at time 0 and with duration
  // 0.
  Type type = Type::hapticTransient;
  std::vector<EventParameter> parameters;
  double relativeTime = 0;  // seconds from the start of the pattern
  double duration = 0;      // seconds

  static ImpactEvent hapticTransient(std::vector<EventParameter> parameters, double relativeTime,
                                     double duration);
  static ImpactEvent hapticContinues(std::vector<EventParameter> parameters, double relativeTime,
                                     double duration);
  static ImpactEvent audioContinuous(std::vector<EventParameter> parameters, double relativeTime,
                                     double duration);
  static ImpactEvent audioCustom(std::vector<EventParameter> parameters, double relativeTime,
                                 double duration);

  // Leaves this object unchanged, so one description can be converted repeatedly.
  platform::haptics::Event event() const;

  // Compares field by field, so the same parameters in another order are not equal.
  bool operator==(const ImpactEvent&) const = default;
};

}  // namespace haptics
