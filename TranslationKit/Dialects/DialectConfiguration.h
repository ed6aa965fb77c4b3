#pragma once

#include <optional>
#include <string_view>

#include "TranslationKit/Dialects/Dialect.h"
#include "TranslationKit/Dialects/DialectKey.h"
#include "TranslationKit/Dialects/Voice.h"
#include "platform/defaults/Value.h"

namespace translationkit {

// The user's speech setting for one dialect: which voice speaks it and how
// fast (Voice::minSpeed to Voice::maxSpeed).
struct Dialect::Configuration {
  DialectKey dialect;
  Voice voice;
  double speed = Voice::defaultSpeed;

  // A copy for `with`'s voices: the given dialect key and speed replace the
  // stored ones; a given gender picks the first voice of that gender that
  // is installed on this machine (platform voices, asked of the current
  // VoiceCatalogue), else its first online voice, else its first. Without a
  // gender, or with none of that gender, the voice stays. A dialect without
  // a voice list leaves the configuration as it is, arguments and all.
  Configuration copy(const Dialect& with, std::optional<DialectKey> dialect,
                     std::optional<Voice::Gender> gender, std::optional<double> speed) const;

  // Whether this machine's speech synthesizer has a voice for the language
  // tag.
  static bool voiceIsAvailableOnDevice(std::string_view language);

  friend bool operator==(const Configuration&, const Configuration&) = default;
};

// The dictionary form in which the dialect settings keep a configuration:
// "dialect", "speed", "gender", "provider", "voice" and, for a platform voice,
// "language".
struct DialectConfigurationParser {
  // Absent unless "dialect", "gender", "provider" and "voice" are texts of
  // their vocabularies (a platform voice also needs "language"); a missing or
  // non-number "speed" reads as Voice::defaultSpeed. Other keys are ignored.
  static std::optional<Dialect::Configuration> parse(const platform::defaults::Dictionary& values);
  static platform::defaults::Dictionary serialize(const Dialect::Configuration& configuration);
};

}  // namespace translationkit
