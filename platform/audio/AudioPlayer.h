#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "platform/audio/AudioDecoder.h"
#include "platform/audio/AudioOutput.h"
#include "platform/core/Error.h"
#include "platform/core/Result.h"

namespace platform::audio {

class AudioPlayer;

// Told on the main run loop how a play ended.
class AudioPlayerDelegate {
 public:
  virtual ~AudioPlayerDelegate() = default;
  virtual void audioPlayerDidFinishPlaying(AudioPlayer& player, bool successfully) = 0;
  virtual void audioPlayerDecodeErrorDidOccur(AudioPlayer& player, const Error& error) = 0;
};

// Plays one sound, decoded whole when the player is made. Every `play()`
// ends in exactly one delegate call (a finish, or the output's error), also
// when the output cannot open (then `play()` returns false); `stop()` ends a
// play without one.
class AudioPlayer : public std::enable_shared_from_this<AudioPlayer> {
 public:
  // Fails with the decoder's error.
  static Result<std::shared_ptr<AudioPlayer>> make(std::span<const uint8_t> bytes,
                                                   std::shared_ptr<AudioOutput> output);

  void setDelegate(std::weak_ptr<AudioPlayerDelegate> delegate);
  bool prepareToPlay();
  bool play();
  void stop();
  bool isPlaying() const;
  // Seconds: decoded frames over the rate.
  double duration() const;
  double currentTime() const;
  void setCurrentTime(double seconds);
  // A linear gain in 0..1, heard within an output period even mid-play.
  float volume() const;
  void setVolume(float volume);

  const DecodedAudio& audio() const { return *audio_; }

 private:
  class Source;
  AudioPlayer(std::shared_ptr<const DecodedAudio> audio, std::shared_ptr<AudioOutput> output);
  void ended(uint64_t play, std::optional<Error> error);

  std::shared_ptr<const DecodedAudio> audio_;
  std::shared_ptr<AudioOutput> output_;
  std::shared_ptr<Source> source_;
  mutable std::mutex mutex_;
  std::weak_ptr<AudioPlayerDelegate> delegate_;
  uint64_t play_ = 0;
  bool playing_ = false;
};

}  // namespace platform::audio
