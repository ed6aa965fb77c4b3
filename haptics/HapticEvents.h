#pragma once

#include <vector>

#include "haptics/EventParameter.h"
#include "platform/haptics/Pattern.h"

namespace haptics {

// Factories for the platform's event value. Every event gets the duration it
// is given, transient ones too.

// A transient haptic event with intensity, then sharpness.
platform::haptics::Event tap(float intensity, float sharpness, double relativeTime,
                             double duration);

platform::haptics::Event hapticTransient(const std::vector<EventParameter>& parameters,
                                         double relativeTime, double duration);
platform::haptics::Event hapticContinues(const std::vector<EventParameter>& parameters,
                                         double relativeTime, double duration);
platform::haptics::Event audioContinuous(const std::vector<EventParameter>& parameters,
                                         double relativeTime, double duration);
platform::haptics::Event audioCustom(const std::vector<EventParameter>& parameters,
                                     double relativeTime, double duration);

// The shared building step: parameters mapped in order to their ids.
platform::haptics::Event makeEvent(platform::haptics::EventType type,
                                   const std::vector<EventParameter>& parameters,
                                   double relativeTime, double duration);

}  // namespace haptics
