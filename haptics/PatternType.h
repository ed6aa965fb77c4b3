/*
 * Describes, as plain values, the parameters or curves to be added to a haptic pattern's events,
 * or that nothing is added. A caller builds a Dynamic from a haptic or audio setting, gathers
 * several into a list or uses one to name the parameter of a Curve, and wraps the result through
 * the static functions of PatternType. The variants record which form was chosen, and equality
 * compares that choice as well as the contents.
 */
#pragma once

#include <utility>
#include <variant>
#include <vector>

#include "platform/haptics/Pattern.h"

namespace haptics {

// What `HapticFeedbackEngine::play(events, type)` adds to the events.
struct PatternType {
  // A change to a haptic or audio control, with its value and time (seconds
  // from the start of the pattern).
  struct Dynamic {
    // Shares the names attack, decay and release with AudioType, but the two are separate types.
    // Dynamic::haptic(attack(0.5, 0.2)) and Dynamic::audio(attack(0.5, 0.2)) hold different
    // alternatives and so compare unequal.
    struct HapticType {
      enum class Kind { sharpness, attack, decay, release };
      Kind kind = Kind::sharpness;
      float value = 0;
      double relativeTime = 0;

      // The braces fill the fields by position, so kind, value and relativeTime must stay declared
      // in this order.
      static HapticType sharpness(float value, double time) {
        return {Kind::sharpness, value, time};
      }
      static HapticType attack(float value, double time) { return {Kind::attack, value, time}; }
      static HapticType decay(float value, double time) { return {Kind::decay, value, time}; }
      static HapticType release(float value, double time) { return {Kind::release, value, time}; }

      platform::haptics::DynamicParameterID hapticParameterID() const;
      bool operator==(const HapticType&) const = default;
    };

    struct AudioType {
      enum class Kind { volume, pan, brightness, pitch, attack, decay, release };
      Kind kind = Kind::volume;
      float value = 0;
      double relativeTime = 0;

      static AudioType volume(float value, double time) { return {Kind::volume, value, time}; }
      static AudioType pan(float value, double time) { return {Kind::pan, value, time}; }
      static AudioType brightness(float value, double time) {
        return {Kind::brightness, value, time};
      }
      static AudioType pitch(float value, double time) { return {Kind::pitch, value, time}; }
      static AudioType attack(float value, double time) { return {Kind::attack, value, time}; }
      static AudioType decay(float value, double time) { return {Kind::decay, value, time}; }
      static AudioType release(float value, double time) { return {Kind::release, value, time}; }

      platform::haptics::DynamicParameterID hapticParameterID() const;
      bool operator==(const AudioType&) const = default;
    };

    std::variant<HapticType, AudioType> value;

    static Dynamic haptic(HapticType type) { return {type}; }
    static Dynamic audio(AudioType type) { return {type}; }

    platform::haptics::DynamicParameterID hapticParameterID() const;
    float parameterValue() const;
    double relativeTime() const;
    bool operator==(const Dynamic&) const = default;
  };

  // A parameter curve given by its control points. Of `dynamic` only the parameter id counts; its
  // own value and time are not used.
  struct Curve {
    // Equality still compares the whole of it, so two curves with the same points differ if only
    // this value or time differs.
    Dynamic dynamic;
    std::vector<std::pair<double, float>> controlPoints;  // (relative time, value), in order
    double relativeTime = 0;

    bool operator==(const Curve&) const = default;
  };

  struct DynamicParameters {
    std::vector<Dynamic> parameters;
    bool operator==(const DynamicParameters&) const = default;
  };
  struct Curves {
    std::vector<Curve> curves;
    bool operator==(const Curves&) const = default;
  };
  // The events alone.
  struct Default {
    bool operator==(const Default&) const = default;
  };

  // DynamicParameters comes first, so a default-constructed PatternType holds an empty parameter
  // list and is not equal to defaultType().
  std::variant<DynamicParameters, Curves, Default> value;

  // Takes the list by value and moves it in, so a caller that passes a temporary pays for no copy.
  static PatternType dynamic(std::vector<Dynamic> parameters) {
    return {DynamicParameters{std::move(parameters)}};
  }
  static PatternType curves(std::vector<Curve> curves) { return {Curves{std::move(curves)}}; }
  static PatternType defaultType() { return {Default{}}; }

  bool operator==(const PatternType&) const = default;
};

}  // namespace haptics
