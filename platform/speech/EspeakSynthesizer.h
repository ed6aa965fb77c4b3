#pragma once

#include <deque>
#include <memory>
#include <mutex>

#include "platform/audio/AudioOutput.h"
#include "platform/speech/Synthesizer.h"

namespace platform::speech {

// The synthesizer over eSpeak NG: each utterance is synthesized on the
// layer's eSpeak NG thread, then played through an audio output, with the
// word ranges told as the output reaches them. eSpeak NG never pauses.
class EspeakSynthesizer final : public Synthesizer,
                                public std::enable_shared_from_this<EspeakSynthesizer> {
 public:
  static constexpr int sampleRate = 22050;

  static std::shared_ptr<EspeakSynthesizer> make(std::shared_ptr<audio::AudioOutput> output);
  ~EspeakSynthesizer() override;

  void setDelegate(std::weak_ptr<SynthesizerDelegate> delegate) override;
  void speak(std::shared_ptr<const SpeechUtterance> utterance) override;
  bool stopSpeaking(bool immediate) override;
  bool isSpeaking() const override;

  // eSpeak NG's words per minute for a rate on the 0..1 scale: 0 gives 80,
  // 0.5 gives 175 (its default, also for no rate) and 1 gives 450.
  static int wordsPerMinute(std::optional<float> rate);

  // One utterance on its way; for the synthesis callback.
  struct Job;

 private:
  class Source;
  explicit EspeakSynthesizer(std::shared_ptr<audio::AudioOutput> output);
  void startNextLocked();
  void synthesized(const std::shared_ptr<Job>& job);
  void ended(const std::shared_ptr<Job>& job);
  std::shared_ptr<SynthesizerDelegate> delegate() const;

  std::shared_ptr<audio::AudioOutput> output_;
  mutable std::mutex mutex_;
  std::weak_ptr<SynthesizerDelegate> delegate_;
  std::shared_ptr<Job> current_;
  std::deque<std::shared_ptr<Job>> waiting_;
};

}  // namespace platform::speech
