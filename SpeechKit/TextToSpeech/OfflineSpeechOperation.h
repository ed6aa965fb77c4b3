#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "SpeechKit/TextToSpeech/ConcurrentTTSOperation.h"
#include "SpeechKit/TextToSpeech/TTSConfiguration.h"
#include "SpeechKit/TextToSpeech/Utterance.h"
#include "platform/speech/Synthesizer.h"
#include "platform/speech/VoiceCatalogue.h"

namespace speechkit {

// The textual form of a voice provider in log lines: "quorvex", or
// "apple(en-US)" for a device voice.
std::string providerText(const translationkit::Voice::Provider& provider);

// Speaks an utterance with one of the device's voices. It stays executing
// until the synthesizer reports the end (a pause or a continue also ends
// it) or it is cancelled. Must be owned by a shared_ptr: it is its
// synthesizer's delegate.
class OfflineSpeechOperation final : public ConcurrentTTSOperation,
                                     public platform::speech::SynthesizerDelegate {
 public:
  using DownloadFinished = std::function<void(bool, std::optional<platform::Error>)>;
  using PlaybackStartedBlock = std::function<void(std::optional<double> duration)>;
  using SpeakingRangeBlock = std::function<void(platform::speech::SpeechRange)>;
  using SynthesizerFactory = std::function<std::shared_ptr<platform::speech::Synthesizer>()>;

  // Without a factory the operation speaks through eSpeak NG into the
  // configured speech output.
  OfflineSpeechOperation(Utterance utterance, DownloadFinished downloadFinished,
                         PlaybackStartedBlock playbackStartedBlock,
                         SpeakingRangeBlock speakingRangeBlock,
                         SynthesizerFactory makeSynthesizer = {});

  void main() override;
  // Cancels as the base does, then silences the synthesizer on the main
  // queue at once.
  void cancel() override;

  void synthesizerDidStart(platform::speech::Synthesizer&,
                           const platform::speech::SpeechUtterance&) override;
  void synthesizerDidFinish(platform::speech::Synthesizer&,
                            const platform::speech::SpeechUtterance&) override;
  void synthesizerDidPause(platform::speech::Synthesizer&,
                           const platform::speech::SpeechUtterance&) override;
  void synthesizerDidContinue(platform::speech::Synthesizer&,
                              const platform::speech::SpeechUtterance&) override;
  void synthesizerDidCancel(platform::speech::Synthesizer&,
                            const platform::speech::SpeechUtterance&) override;
  void synthesizerWillSpeakRange(platform::speech::Synthesizer&, platform::speech::SpeechRange,
                                 const platform::speech::SpeechUtterance&) override;

  // The platform voice for a requested voice, chosen from the catalogue in
  // force; absent when none fits.
  static std::optional<platform::speech::SpeechVoice> selectVoice(
      const translationkit::Voice& voice);
  // The utterance's rate on the device synthesizer's scale.
  static std::optional<float> platformRate(std::optional<double> rate);

  const AppleTTSConfiguration configuration;
  const Utterance utterance;
  std::shared_ptr<platform::speech::Synthesizer> synthesizer() const;

 private:
  std::shared_ptr<platform::speech::SynthesizerDelegate> asDelegate();

  DownloadFinished downloadFinished_;
  PlaybackStartedBlock playbackStartedBlock_;
  SpeakingRangeBlock speakingRangeBlock_;
  SynthesizerFactory makeSynthesizer_;
  mutable std::mutex mutex_;
  std::shared_ptr<platform::speech::Synthesizer> synthesizer_;
};

}  // namespace speechkit
