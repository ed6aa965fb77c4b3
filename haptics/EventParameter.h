/*
 * Describes an event parameter as a kind and a number, independent of the platform's own type. The
 * named factories build it, and hapticParameterID() supplies the platform id when an event is put
 * together.
 */
#pragma once

#include "platform/haptics/Pattern.h"

namespace haptics {

// One parameter of a haptic or audio event, with its value.
struct EventParameter {
  // A new kind also needs a case in hapticParameterID(), or it would be sent as haptic intensity.
  enum class Kind {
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

  Kind kind = Kind::hapticIntensity;
  float value = 0;

  // The factories fill the fields by position, so kind must stay declared before value. Values are
  // stored as given, without a range check.
  static EventParameter hapticIntensity(float value) { return {Kind::hapticIntensity, value}; }
  static EventParameter hapticSharpness(float value) { return {Kind::hapticSharpness, value}; }
  static EventParameter attackTime(float value) { return {Kind::attackTime, value}; }
  static EventParameter decayTime(float value) { return {Kind::decayTime, value}; }
  static EventParameter releaseTime(float value) { return {Kind::releaseTime, value}; }
  static EventParameter sustained(float value) { return {Kind::sustained, value}; }
  static EventParameter audioVolume(float value) { return {Kind::audioVolume, value}; }
  static EventParameter audioPitch(float value) { return {Kind::audioPitch, value}; }
  static EventParameter audioPan(float value) { return {Kind::audioPan, value}; }
  static EventParameter audioBrightness(float value) { return {Kind::audioBrightness, value}; }

  platform::haptics::EventParameterID hapticParameterID() const;

  // Compares the floats exactly, so a NaN value makes a parameter unequal even to itself.
  bool operator==(const EventParameter&) const = default;
};

}  // namespace haptics
