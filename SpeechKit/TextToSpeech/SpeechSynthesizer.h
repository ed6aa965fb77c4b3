#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "FoundationKit/AppContext/TranslationApp.h"
#include "FoundationKit/Identity/DeviceInfo.h"
#include "SpeechKit/TextToSpeech/OfflineSpeechOperation.h"
#include "SpeechKit/TextToSpeech/QuorvexTTS.h"
#include "SpeechKit/TextToSpeech/Utterance.h"
#include "platform/audio/AudioOutput.h"
#include "platform/core/Error.h"
#include "platform/dispatch/OperationQueue.h"

namespace speechkit {

// The one way the system speaks a text: online voices are fetched (or taken
// from the disk cache) and played, device voices are synthesized; each new
// request replaces the one before. Every callback arrives on the main
// queue.
class SpeechSynthesizer {
 public:
  using DownloadFinished = std::function<void(bool cached, std::optional<platform::Error>)>;
  using PlaybackStarted = std::function<void(std::optional<double> duration)>;
  using PlaybackFinished = std::function<void(std::optional<platform::Error>)>;
  using SpeakingRangeBlock = std::function<void(platform::speech::SpeechRange)>;

  // Where the sound goes and what synthesizes device voices; absent
  // members take the configured output and eSpeak NG.
  struct Devices {
    std::shared_ptr<platform::audio::AudioOutput> output;
    OfflineSpeechOperation::SynthesizerFactory makeSynthesizer;
  };

  SpeechSynthesizer(foundationkit::TranslationApp application, foundationkit::DeviceInfo deviceInfo,
                    std::optional<QuorvexTTS::Configuration> quorvex, Devices devices = {});
  ~SpeechSynthesizer();
  SpeechSynthesizer(const SpeechSynthesizer&) = delete;
  SpeechSynthesizer& operator=(const SpeechSynthesizer&) = delete;

  void speak(const Utterance& utterance, DownloadFinished downloadFinished = {},
             PlaybackStarted playbackStarted = {}, PlaybackFinished playbackFinished = {},
             SpeakingRangeBlock speakingRangeBlock = {});
  // Cancels what is speaking and what waits.
  void cancelSpeaking();

  const std::optional<QuorvexTTS::Configuration>& quorvexConfiguraiton() const {
    return quorvexConfiguraiton_;
  }
  const foundationkit::TranslationApp& application() const { return application_; }
  // The queue, made on first use.
  platform::dispatch::OperationQueue& operationQueue();

 private:
  std::optional<QuorvexTTS::Configuration> quorvexConfiguraiton_;
  foundationkit::TranslationApp application_;
  foundationkit::DeviceInfo deviceInfo_;
  Devices devices_;
  std::mutex mutex_;
  std::unique_ptr<platform::dispatch::OperationQueue> operationQueue_;
};

}  // namespace speechkit
