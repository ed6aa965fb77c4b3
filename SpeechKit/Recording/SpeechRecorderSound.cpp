/*
 * Turns a cue name, base64 text or raw audio bytes into a sound that reports when it is over. The
 * makers feed one another, from name to text to bytes to player, and end in the one that sets the
 * sound as its player's delegate. play() parks a callback that also holds the sound; a refusal by
 * the player, its finish report or its decode error then runs that callback through ended().
 */
#include "SpeechKit/Recording/SpeechRecorderSound.h"

#include <cstdio>
#include <cstdlib>

#include "FoundationKit/Utilities/Base64.h"
#include "SpeechKit/TextToSpeech/PlayAudioFileOperation.h"

namespace speechkit {

namespace feedbacksounds {
// A const at namespace scope has internal linkage by default, so extern is what lets these names
// refer to definitions in another source file.
extern const std::string_view start;
extern const std::string_view stop;
extern const std::string_view cancel;
}  // namespace feedbacksounds

std::string_view SpeechRecorderSound::base64Text(SoundName sound) {
  switch (sound) {
    case SoundName::start:
      return feedbacksounds::start;
    case SoundName::stop:
      return feedbacksounds::stop;
    case SoundName::cancel:
      return feedbacksounds::cancel;
  }
  // Reached only by a value outside the enumerators, such as one made by a cast; it gets the start
  // cue.
  return feedbacksounds::start;
}

SpeechRecorderSound::SpeechRecorderSound(std::shared_ptr<platform::audio::AudioPlayer> player)
    : player_(std::move(player)) {}

std::shared_ptr<SpeechRecorderSound> SpeechRecorderSound::make(
    std::shared_ptr<platform::audio::AudioPlayer> player) {
  auto sound = std::shared_ptr<SpeechRecorderSound>(new SpeechRecorderSound(std::move(player)));
  // This pointer shares ownership with sound but points at its delegate base. It needs a
  // shared_ptr that already exists, so the wiring cannot be done in the constructor.
  sound->player_->setDelegate(std::shared_ptr<platform::audio::AudioPlayerDelegate>(
      sound, static_cast<platform::audio::AudioPlayerDelegate*>(sound.get())));
  sound->player_->prepareToPlay();
  // A player handed in may have been set to another volume; this makes it agree with what volume()
  // reports.
  sound->player_->setVolume(sound->volume_);
  return sound;
}

platform::Result<std::shared_ptr<SpeechRecorderSound>> SpeechRecorderSound::make(
    std::span<const uint8_t> data, std::shared_ptr<platform::audio::AudioOutput> output) {
  auto player = platform::audio::AudioPlayer::make(data, std::move(output));
  if (player.isFailure())
    return platform::Result<std::shared_ptr<SpeechRecorderSound>>::failure(player.failureError());
  return platform::Result<std::shared_ptr<SpeechRecorderSound>>::success(
      make(player.successValue()));
}

platform::Result<std::shared_ptr<SpeechRecorderSound>> SpeechRecorderSound::fromBase64(
    std::string_view text, std::shared_ptr<platform::audio::AudioOutput> output) {
  auto data = foundationkit::base64Decode(text);
  if (!data)
    return platform::Result<std::shared_ptr<SpeechRecorderSound>>::failure(
        platform::Error::text("Incorrect Base64 encoding"));
  return make(*data, std::move(output));
}

std::shared_ptr<SpeechRecorderSound> SpeechRecorderSound::make(
    SoundName sound, std::shared_ptr<platform::audio::AudioOutput> output) {
  auto made = fromBase64(base64Text(sound), output ? std::move(output) : configuredSpeechOutput());
  if (made.isFailure()) {
    std::fprintf(stderr, "could not initialize system sound: %s\n",
                 made.failureError().message().c_str());
    std::abort();
  }
  return made.successValue();
}

SpeechRecorderSound::~SpeechRecorderSound() { player_->stop(); }

void SpeechRecorderSound::setVolume(float volume) {
  volume_ = volume;
  player_->setVolume(volume);
}

void SpeechRecorderSound::play(std::function<void()> completion) {
  if (player_->isPlaying()) player_->stop();
  // The captured self makes a cycle on purpose: the sound owns the callback and the callback owns
  // the sound. Running the callback breaks it. Assigning here over a pending callback drops the
  // earlier completion uncalled.
  finishedCallback_ = [self = shared_from_this(), completion = std::move(completion)] {
    if (completion) completion();
    self->finishedCallback_ = nullptr;
  };
  // A refused play ends the sound before play() returns; the player's own
  // report of it finds the callback gone.
  if (!player_->play()) ended();
}

void SpeechRecorderSound::ended() {
  if (!finishedCallback_) return;
  // Called from a copy: the callback clears the member it lives in.
  auto callback = finishedCallback_;
  callback();
}

// The success flag is ignored, so an unsuccessful finish completes the sound like any other. The
// rewind to 0 makes the next play() start from the beginning.
void SpeechRecorderSound::audioPlayerDidFinishPlaying(platform::audio::AudioPlayer&, bool) {
  ended();
  player_->setCurrentTime(0);
  player_->prepareToPlay();
}

void SpeechRecorderSound::audioPlayerDecodeErrorDidOccur(platform::audio::AudioPlayer&,
                                                         const platform::Error&) {
  ended();
  player_->setCurrentTime(0);
  player_->prepareToPlay();
}

}  // namespace speechkit
