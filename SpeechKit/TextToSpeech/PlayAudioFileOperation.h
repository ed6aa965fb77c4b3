#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "SpeechKit/TextToSpeech/ConcurrentTTSOperation.h"
#include "SpeechKit/TextToSpeech/RetreiveAudioFileOperation.h"
#include "platform/audio/AudioOutput.h"
#include "platform/audio/AudioPlayer.h"

namespace speechkit {

// Why fetched speech was not played.
struct PlayAudioFileOperationError {
  enum class Code { noInputData, couldNotSaveAudioFile, couldNotPlayAudioFile };
  static constexpr std::string_view errorDomain = "com.quorvexapp.play_audio_operation";

  Code code = Code::noInputData;

  std::string_view message() const;
  int64_t errorCode() const;
  std::string_view errorMessage() const { return message(); }
  std::string_view domain() const { return errorDomain; }
  friend bool operator==(const PlayAudioFileOperationError&,
                         const PlayAudioFileOperationError&) = default;
};

// The output played speech goes to: the configuration's "audio.output"
// ("null", "wav:PATH" or "alsa[:DEVICE]", by default "alsa:default"); a
// sound device that does not open, or a text not among these, plays into
// nothing.
std::shared_ptr<platform::audio::AudioOutput> configuredSpeechOutput();

// Plays the audio a retrieval left in its `ttsData`, and stays executing
// until the player reports the end, a decode error, or it is cancelled.
// Must be owned by a shared_ptr: it is its player's delegate.
class PlayAudioFileOperation final : public ConcurrentTTSOperation,
                                     public platform::audio::AudioPlayerDelegate {
 public:
  using PlaybackStartedBlock = std::function<void(std::optional<double> duration)>;

  PlayAudioFileOperation(std::shared_ptr<RetreiveAudioFileOperation> retreiveAudioFileOperation,
                         PlaybackStartedBlock playbackStartedBlock,
                         std::shared_ptr<platform::audio::AudioOutput> output = nullptr);

  void main() override;
  // Cancels as the base does, then stops the player on the main queue.
  void cancel() override;

  void audioPlayerDidFinishPlaying(platform::audio::AudioPlayer& player,
                                   bool successfully) override;
  void audioPlayerDecodeErrorDidOccur(platform::audio::AudioPlayer& player,
                                      const platform::Error& error) override;

  const std::shared_ptr<RetreiveAudioFileOperation> retreiveAudioFileOperation;
  double volume() const { return volume_.load(); }
  void setVolume(double volume) { volume_.store(volume); }
  std::shared_ptr<platform::audio::AudioPlayer> audioPlayer() const;

 private:
  void couldNotPlay();

  PlaybackStartedBlock playbackStartedBlock_;
  std::shared_ptr<platform::audio::AudioOutput> output_;
  std::atomic<double> volume_{1.0};
  mutable std::mutex mutex_;
  std::shared_ptr<platform::audio::AudioPlayer> audioPlayer_;
};

}  // namespace speechkit
