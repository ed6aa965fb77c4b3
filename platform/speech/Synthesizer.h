#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/speech/VoiceCatalogue.h"

namespace platform::speech {

// What a synthesizer is asked to say, and how.
struct SpeechUtterance {
  std::string speechString;
  // 0 (slowest) to 1 (fastest); absent: the synthesizer's own default.
  std::optional<float> rate;
  // A linear gain, 0 to 1.
  float volume = 1.0f;
  // Absent: the synthesizer's default voice.
  std::optional<SpeechVoice> voice;
};

// A piece of the speech string in UTF-16 code units.
struct SpeechRange {
  size_t location = 0;
  size_t length = 0;
  friend bool operator==(const SpeechRange&, const SpeechRange&) = default;
};

class Synthesizer;

// Told on the main run loop how speaking goes.
class SynthesizerDelegate {
 public:
  virtual ~SynthesizerDelegate() = default;
  virtual void synthesizerDidStart(Synthesizer&, const SpeechUtterance&) {}
  virtual void synthesizerDidFinish(Synthesizer&, const SpeechUtterance&) {}
  virtual void synthesizerDidPause(Synthesizer&, const SpeechUtterance&) {}
  virtual void synthesizerDidContinue(Synthesizer&, const SpeechUtterance&) {}
  virtual void synthesizerDidCancel(Synthesizer&, const SpeechUtterance&) {}
  virtual void synthesizerWillSpeakRange(Synthesizer&, SpeechRange, const SpeechUtterance&) {}
};

// Speaks utterances one after another, in the order given.
class Synthesizer {
 public:
  virtual ~Synthesizer() = default;
  virtual void setDelegate(std::weak_ptr<SynthesizerDelegate> delegate) = 0;
  virtual void speak(std::shared_ptr<const SpeechUtterance> utterance) = 0;
  // Ends the speech under way and drops what waits; immediate or at the
  // next word. False when nothing was speaking.
  virtual bool stopSpeaking(bool immediate) = 0;
  virtual bool isSpeaking() const = 0;
};

}  // namespace platform::speech
