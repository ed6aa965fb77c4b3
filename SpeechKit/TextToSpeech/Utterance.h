#pragma once

#include <optional>
#include <string>

#include "TranslationKit/Dialects/DialectConfiguration.h"
#include "TranslationKit/Dialects/DialectKey.h"
#include "TranslationKit/Dialects/Voice.h"

namespace speechkit {

// One request to speak: the text, who speaks it and in which dialect, and
// optionally how fast (0.0 to 1.0) and how loud.
struct Utterance {
  static constexpr double minimumSpeechRate = 0.0;
  static constexpr double defaultSpeechRate = 0.5;
  static constexpr double maximumSpeechRate = 1.0;

  Utterance(std::string speechString, translationkit::Voice voice,
            translationkit::DialectKey dialect, std::optional<double> rate,
            std::optional<double> volume);
  // The voice and dialect of the configuration, and its speed carried over
  // linearly from the voice speed scale (unclamped).
  Utterance(std::string speechString, const translationkit::Dialect::Configuration& configuration,
            std::optional<double> volume);
  // The voice and dialect of the configuration; its speed is ignored.
  Utterance(std::string speechString, const translationkit::Dialect::Configuration& configuration,
            std::optional<double> rate, std::optional<double> volume);

  // The volume within 0.0 to 1.0; full volume when absent.
  double normalizedVolume() const;

  std::string speechString;
  translationkit::Voice voice;
  translationkit::DialectKey dialect;
  std::optional<double> rate;
  std::optional<double> volume;

  friend bool operator==(const Utterance&, const Utterance&) = default;
};

}  // namespace speechkit
