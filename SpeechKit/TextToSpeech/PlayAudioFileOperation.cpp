/*
 * Turns speech bytes left by a retrieval operation into playback, and the outcome into an
 * operation state and error. main() builds a player from the bytes, makes the operation its
 * delegate and queues the start on the main run loop, so the operation is still executing when
 * main() returns. It finishes later, through a delegate callback or through cancel(). The player
 * pointer is shared under mutex_ and is set before the start is queued, so the started block can
 * already find it.
 */
#include "SpeechKit/TextToSpeech/PlayAudioFileOperation.h"

#include "FoundationKit/Configuration/Configuration.h"
#include "FoundationKit/Logging/Log.h"
#include "platform/dispatch/RunLoop.h"

namespace speechkit {

std::string_view PlayAudioFileOperationError::message() const {
  switch (code) {
    case Code::noInputData:
      return "No Input Data";
    case Code::couldNotSaveAudioFile:
      return "Could not save audio file";
    case Code::couldNotPlayAudioFile:
      return "Could not play audio file";
  }
  return "No Input Data";
}

int64_t PlayAudioFileOperationError::errorCode() const {
  switch (code) {
    case Code::noInputData:
      return -1;
    case Code::couldNotSaveAudioFile:
      return -2;
    case Code::couldNotPlayAudioFile:
      return -3;
  }
  return -1;
}

std::shared_ptr<platform::audio::AudioOutput> configuredSpeechOutput() {
  const auto spec = foundationkit::Configuration::current()->text("audio.output");
  // The sound card by default; a machine without one plays into nothing.
  if (auto output = platform::audio::makeOutput(spec.value_or("alsa:default"))) return output;
  return std::make_shared<platform::audio::NullOutput>();
}

PlayAudioFileOperation::PlayAudioFileOperation(
    std::shared_ptr<RetreiveAudioFileOperation> retreiveAudioFileOperation,
    PlaybackStartedBlock playbackStartedBlock, std::shared_ptr<platform::audio::AudioOutput> output)
    : retreiveAudioFileOperation(std::move(retreiveAudioFileOperation)),
      playbackStartedBlock_(std::move(playbackStartedBlock)),
      output_(std::move(output)) {}

std::shared_ptr<platform::audio::AudioPlayer> PlayAudioFileOperation::audioPlayer() const {
  std::lock_guard lock(mutex_);
  return audioPlayer_;
}

void PlayAudioFileOperation::couldNotPlay() {
  // The cached copy of these bytes would fail the same way for good: the
  // next request for this text asks the service again.
  setError(platform::Error::from(
      PlayAudioFileOperationError{PlayAudioFileOperationError::Code::couldNotPlayAudioFile}));
  retreiveAudioFileOperation->removeCachedFile();
}

void PlayAudioFileOperation::main() {
  const auto data = retreiveAudioFileOperation->ttsData();
  // The default-constructed error carries noInputData. No bytes were tried, so the cached file is
  // left in place.
  if (!data) {
    setError(platform::Error::from(PlayAudioFileOperationError{}));
    setState(State::finished);
    return;
  }
  auto made =
      platform::audio::AudioPlayer::make(*data, output_ ? output_ : configuredSpeechOutput());
  if (made.isFailure()) {
    foundationkit::logError(made.failureError().message(), "TTS");
    // The error goes in before the state changes, so code that reacts to the finished state
    // already finds it.
    couldNotPlay();
    setState(State::finished);
    return;
  }
  auto player = made.successValue();
  // The aliasing constructor shares ownership with the whole operation while pointing at its
  // delegate base.
  player->setDelegate(std::shared_ptr<platform::audio::AudioPlayerDelegate>(
      shared_from_this(), static_cast<platform::audio::AudioPlayerDelegate*>(this)));
  {
    // The lock covers the assignment alone. The mutex is not recursive, so a callback that reads
    // audioPlayer() during a player call made under it would deadlock.
    std::lock_guard lock(mutex_);
    audioPlayer_ = player;
  }
  player->prepareToPlay();
  player->setVolume(static_cast<float>(volume()));
  const double duration = player->duration();
  foundationkit::logInfo("Online Playback started", "TTS");
  // Captures the player and copies of the block and duration instead of `this`, so the start does
  // not depend on the operation still being alive.
  platform::dispatch::RunLoop::main().async([player, block = playbackStartedBlock_, duration] {
    player->play();
    if (block) block(duration);
  });
}

void PlayAudioFileOperation::cancel() {
  ConcurrentTTSOperation::cancel();
  // A weak pointer keeps the queued stop from prolonging the operation's life; if it is gone by
  // then, the task does nothing.
  auto weak = std::weak_ptr<Operation>(weak_from_this());
  platform::dispatch::RunLoop::main().async([weak] {
    auto self = std::static_pointer_cast<PlayAudioFileOperation>(weak.lock());
    if (!self) return;
    std::shared_ptr<platform::audio::AudioPlayer> player;
    {
      std::lock_guard lock(self->mutex_);
      // Moving the pointer out leaves audioPlayer_ null, so a second cancel finds no player and
      // returns.
      player = std::move(self->audioPlayer_);
    }
    if (!player) return;
    // The delegate is detached before the stop, so stopping cannot report back into this
    // operation.
    player->setDelegate({});
    player->stop();
  });
}

void PlayAudioFileOperation::audioPlayerDidFinishPlaying(platform::audio::AudioPlayer&,
                                                         bool successfully) {
  // A cancelled operation has its error; a late report leaves it alone.
  if (isCancelled()) return;
  // The isFinished() test matters when a decode error came first: a following unsuccessful end
  // must not replace that error.
  if (!successfully && !isFinished()) couldNotPlay();
  setState(State::finished);
}

void PlayAudioFileOperation::audioPlayerDecodeErrorDidOccur(platform::audio::AudioPlayer&,
                                                            const platform::Error& error) {
  if (isCancelled()) return;
  // The player's own error is passed on unwrapped, so callers see its original domain.
  setError(error);
  setState(State::finished);
}

}  // namespace speechkit
