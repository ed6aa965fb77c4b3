#pragma once

#include <vector>

#include "platform/core/Result.h"

namespace platform::haptics {

enum class EventType { hapticTransient, hapticContinuous, audioContinuous, audioCustom };

// What an event parameter sets on the one event that carries it.
enum class EventParameterID {
  hapticIntensity,
  hapticSharpness,
  attackTime,
  decayTime,
  releaseTime,
  sustained,
  audioVolume,
  audioPitch,
  audioPan,
  audioBrightness,
};

// What a dynamic parameter or a parameter curve changes, from its time on,
// for every event of the pattern that is playing then.
enum class DynamicParameterID {
  hapticSharpnessControl,
  hapticAttackTimeControl,
  hapticDecayTimeControl,
  hapticReleaseTimeControl,
  audioVolumeControl,
  audioPanControl,
  audioBrightnessControl,
  audioPitchControl,
  audioAttackTimeControl,
  audioDecayTimeControl,
  audioReleaseTimeControl,
};

struct EventParameter {
  EventParameterID parameterID = EventParameterID::hapticIntensity;
  float value = 0;
  bool operator==(const EventParameter&) const = default;
};

// Times are seconds from the start of the pattern.
struct Event {
  EventType type = EventType::hapticTransient;
  std::vector<EventParameter> parameters;
  double relativeTime = 0;
  double duration = 0;
  bool operator==(const Event&) const = default;
};

struct DynamicParameter {
  DynamicParameterID parameterID = DynamicParameterID::hapticSharpnessControl;
  float value = 0;
  double relativeTime = 0;
  bool operator==(const DynamicParameter&) const = default;
};

struct ControlPoint {
  double relativeTime = 0;
  float value = 0;
  bool operator==(const ControlPoint&) const = default;
};

struct ParameterCurve {
  DynamicParameterID parameterID = DynamicParameterID::hapticSharpnessControl;
  std::vector<ControlPoint> controlPoints;
  double relativeTime = 0;
  bool operator==(const ParameterCurve&) const = default;
};

// A playable pattern. It exists only in a checked form: every number finite,
// no time and no duration negative, so an engine never sees values it would
// have to guess about.
class Pattern {
 public:
  static Result<Pattern> make(std::vector<Event> events,
                              std::vector<DynamicParameter> dynamicParameters = {},
                              std::vector<ParameterCurve> parameterCurves = {});

  const std::vector<Event>& events() const { return events_; }
  const std::vector<DynamicParameter>& dynamicParameters() const { return dynamicParameters_; }
  const std::vector<ParameterCurve>& parameterCurves() const { return parameterCurves_; }

  bool operator==(const Pattern&) const = default;

 private:
  Pattern() = default;

  std::vector<Event> events_;
  std::vector<DynamicParameter> dynamicParameters_;
  std::vector<ParameterCurve> parameterCurves_;
};

}  // namespace platform::haptics
