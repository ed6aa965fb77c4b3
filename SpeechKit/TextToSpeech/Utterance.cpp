/*
 * Builds a request to speak, its rate either given outright or derived from a configuration's
 * speed. Both configuration constructors delegate to the first one, which stores its values as
 * they are, so an out-of-range volume is clamped only when normalizedVolume reads it.
 */
#include "SpeechKit/TextToSpeech/Utterance.h"

#include <algorithm>

namespace speechkit {

using translationkit::Voice;

Utterance::Utterance(std::string speechString_, Voice voice_, translationkit::DialectKey dialect_,
                     std::optional<double> rate_, std::optional<double> volume_)
    : speechString(std::move(speechString_)),
      voice(voice_),
      dialect(dialect_),
      rate(rate_),
      volume(volume_) {}

// The slowest speed gives 0.0 and the fastest 1.0; one halfway between gives 0.0 + 1.0 * 0.5 =
// 0.5.
Utterance::Utterance(std::string speechString_,
                     const translationkit::Dialect::Configuration& configuration,
                     std::optional<double> volume_)
    : Utterance(std::move(speechString_), configuration.voice, configuration.dialect,
                minimumSpeechRate + (maximumSpeechRate - minimumSpeechRate) *
                                        (configuration.speed - Voice::minSpeed) /
                                        (Voice::maxSpeed - Voice::minSpeed),
                volume_) {}

Utterance::Utterance(std::string speechString_,
                     const translationkit::Dialect::Configuration& configuration,
                     std::optional<double> rate_, std::optional<double> volume_)
    : Utterance(std::move(speechString_), configuration.voice, configuration.dialect, rate_,
                volume_) {}

double Utterance::normalizedVolume() const {
  if (!volume) return 1.0;
  // The lower bound is applied first: -0.5 is raised to 0.0, and 1.7 passes it and is cut to 1.0.
  return std::min(std::max(*volume, 0.0), 1.0);
}

}  // namespace speechkit
