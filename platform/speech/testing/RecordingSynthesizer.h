#pragma once

#include <memory>
#include <vector>

#include "platform/speech/Synthesizer.h"

namespace platform::speech::testing {

// Keeps what it is asked to speak and says nothing until a test sends a
// callback; `stops` holds each stopSpeaking's `immediate`.
class RecordingSynthesizer final : public Synthesizer {
 public:
  void setDelegate(std::weak_ptr<SynthesizerDelegate> delegate) override { delegate_ = delegate; }
  void speak(std::shared_ptr<const SpeechUtterance> utterance) override {
    utterances.push_back(std::move(utterance));
    speaking_ = true;
  }
  bool stopSpeaking(bool immediate) override {
    stops.push_back(immediate);
    const bool was = speaking_;
    speaking_ = false;
    return was;
  }
  bool isSpeaking() const override { return speaking_; }

  std::shared_ptr<SynthesizerDelegate> delegate() const { return delegate_.lock(); }

  // Each sends its callback for the last utterance, when a delegate listens.
  void sendStart() { send(&SynthesizerDelegate::synthesizerDidStart); }
  void sendFinish() { send(&SynthesizerDelegate::synthesizerDidFinish); }
  void sendPause() { send(&SynthesizerDelegate::synthesizerDidPause); }
  void sendContinue() { send(&SynthesizerDelegate::synthesizerDidContinue); }
  void sendCancel() { send(&SynthesizerDelegate::synthesizerDidCancel); }
  void sendRange(SpeechRange range) {
    if (auto d = delegate(); d && !utterances.empty())
      d->synthesizerWillSpeakRange(*this, range, *utterances.back());
  }

  std::vector<std::shared_ptr<const SpeechUtterance>> utterances;
  std::vector<bool> stops;

 private:
  void send(void (SynthesizerDelegate::*callback)(Synthesizer&, const SpeechUtterance&)) {
    if (auto d = delegate(); d && !utterances.empty()) ((*d).*callback)(*this, *utterances.back());
  }
  std::weak_ptr<SynthesizerDelegate> delegate_;
  bool speaking_ = false;
};

}  // namespace platform::speech::testing
