#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "platform/audio/AudioOutput.h"
#include "platform/audio/AudioPlayer.h"
#include "platform/core/Result.h"

namespace speechkit {

// One of the recorder's cue sounds. While it plays it keeps itself alive
// (its pending completion holds it), so its maker may let go at once.
class SpeechRecorderSound final : public platform::audio::AudioPlayerDelegate,
                                  public std::enable_shared_from_this<SpeechRecorderSound> {
 public:
  enum class SoundName { start, stop, cancel };

  static std::shared_ptr<SpeechRecorderSound> make(
      std::shared_ptr<platform::audio::AudioPlayer> player);
  // Fails with the player's error.
  static platform::Result<std::shared_ptr<SpeechRecorderSound>> make(
      std::span<const uint8_t> data, std::shared_ptr<platform::audio::AudioOutput> output);
  // Fails with "Incorrect Base64 encoding" for text that is not strict
  // base64.
  static platform::Result<std::shared_ptr<SpeechRecorderSound>> fromBase64(
      std::string_view text, std::shared_ptr<platform::audio::AudioOutput> output);
  // A built-in sound; one that does not open is a fault of the build and
  // ends the program. Without an output, the configured one.
  static std::shared_ptr<SpeechRecorderSound> make(
      SoundName sound, std::shared_ptr<platform::audio::AudioOutput> output = nullptr);
  // The built-in sound's base64 text.
  static std::string_view base64Text(SoundName sound);

  ~SpeechRecorderSound() override;

  float volume() const { return volume_; }
  void setVolume(float volume);
  // Plays from the start; a sound still playing is stopped and its
  // completion never called. When the player refuses, the completion runs
  // before this returns.
  void play(std::function<void()> completion);

  void audioPlayerDidFinishPlaying(platform::audio::AudioPlayer& player,
                                   bool successfully) override;
  // The output failed: the sound is over all the same.
  void audioPlayerDecodeErrorDidOccur(platform::audio::AudioPlayer& player,
                                      const platform::Error& error) override;

  const std::shared_ptr<platform::audio::AudioPlayer>& player() const { return player_; }

 private:
  explicit SpeechRecorderSound(std::shared_ptr<platform::audio::AudioPlayer> player);
  void ended();

  std::shared_ptr<platform::audio::AudioPlayer> player_;
  std::function<void()> finishedCallback_;
  float volume_ = 1.0f;
};

}  // namespace speechkit
