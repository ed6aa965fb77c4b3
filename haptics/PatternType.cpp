/*
 * Answers which platform parameter a dynamic entry controls, with what value and at what time. A
 * Dynamic holds either a haptic or an audio entry and forwards each question to the one it holds,
 * whose kind then selects the platform ID.
 */
#include "haptics/PatternType.h"

namespace haptics {

using platform::haptics::DynamicParameterID;

DynamicParameterID PatternType::Dynamic::HapticType::hapticParameterID() const {
  switch (kind) {
    case Kind::sharpness:
      return DynamicParameterID::hapticSharpnessControl;
    case Kind::attack:
      return DynamicParameterID::hapticAttackTimeControl;
    case Kind::decay:
      return DynamicParameterID::hapticDecayTimeControl;
    case Kind::release:
      return DynamicParameterID::hapticReleaseTimeControl;
  }
  // Reached only if kind is outside the named values, since every case above returns.
  return DynamicParameterID::hapticSharpnessControl;
}

DynamicParameterID PatternType::Dynamic::AudioType::hapticParameterID() const {
  switch (kind) {
    case Kind::volume:
      return DynamicParameterID::audioVolumeControl;
    case Kind::pan:
      return DynamicParameterID::audioPanControl;
    case Kind::brightness:
      return DynamicParameterID::audioBrightnessControl;
    case Kind::pitch:
      return DynamicParameterID::audioPitchControl;
    // Attack, decay and release share their names with haptic kinds but lead to audio IDs here.
    case Kind::attack:
      return DynamicParameterID::audioAttackTimeControl;
    case Kind::decay:
      return DynamicParameterID::audioDecayTimeControl;
    case Kind::release:
      return DynamicParameterID::audioReleaseTimeControl;
  }
  return DynamicParameterID::audioVolumeControl;
}

DynamicParameterID PatternType::Dynamic::hapticParameterID() const {
  // The generic lambda fits both entry types because they offer the same member names. An attack
  // entry thus gives the haptic or the audio ID depending on the type held.
  return std::visit([](const auto& inner) { return inner.hapticParameterID(); }, value);
}

float PatternType::Dynamic::parameterValue() const {
  return std::visit([](const auto& inner) { return inner.value; }, value);
}

double PatternType::Dynamic::relativeTime() const {
  return std::visit([](const auto& inner) { return inner.relativeTime; }, value);
}

}  // namespace haptics
