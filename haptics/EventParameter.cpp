/*
 * Translates the kind of a parameter one to one into the platform's parameter id, without looking
 * at its value.
 */
#include "haptics/EventParameter.h"

namespace haptics {

platform::haptics::EventParameterID EventParameter::hapticParameterID() const {
  using ID = platform::haptics::EventParameterID;
  switch (kind) {
    case Kind::hapticIntensity:
      return ID::hapticIntensity;
    case Kind::hapticSharpness:
      return ID::hapticSharpness;
    case Kind::attackTime:
      return ID::attackTime;
    case Kind::decayTime:
      return ID::decayTime;
    case Kind::releaseTime:
      return ID::releaseTime;
    case Kind::sustained:
      return ID::sustained;
    case Kind::audioVolume:
      return ID::audioVolume;
    case Kind::audioPitch:
      return ID::audioPitch;
    case Kind::audioPan:
      return ID::audioPan;
    case Kind::audioBrightness:
      return ID::audioBrightness;
  }
  // Reached only if kind holds a number that matches no enumerator; the switch has no default, so
  // compilers can warn about an unhandled new kind.
  return ID::hapticIntensity;
}

}  // namespace haptics
