/*
 * Plays a sound that was decoded whole by giving an output a source that copies samples from a
 * shared frame position and scales them by a gain. The output pulls at its own pace, so position
 * and gain are atomics, while the play number, the playing flag and the delegate sit under mutex_.
 * Each new play takes a new number, and its end passes through ended(), which drops events from
 * older plays and posts the delegate call to the main queue.
 */
#include "platform/audio/AudioPlayer.h"

#include <algorithm>
#include <cmath>

#include "platform/dispatch/RunLoop.h"

namespace platform::audio {

// The decoded sound from a position, through the player's gain.
class AudioPlayer::Source final : public AudioSource {
 public:
  explicit Source(std::shared_ptr<const DecodedAudio> audio) : audio_(std::move(audio)) {}

  size_t render(float* out, size_t frames) override {
    const auto total = static_cast<uint64_t>(audio_->frameCount());
    const uint64_t at = std::min(position.load(), total);
    // At the end the count falls short, which tells the output the sound is over: with 1000
    // frames, position 900 and 441 asked, 100 are written.
    const auto count = static_cast<size_t>(std::min<uint64_t>(frames, total - at));
    const size_t channels = static_cast<size_t>(audio_->channels);
    const float gain = volume.load();
    const float* from = audio_->samples.data() + at * channels;
    for (size_t i = 0; i < count * channels; ++i) out[i] = from[i] * gain;
    position.store(at + count);
    return count;
  }

  std::atomic<uint64_t> position{0};
  std::atomic<float> volume{1.0f};

 private:
  std::shared_ptr<const DecodedAudio> audio_;
};

Result<std::shared_ptr<AudioPlayer>> AudioPlayer::make(std::span<const uint8_t> bytes,
                                                       std::shared_ptr<AudioOutput> output) {
  using R = Result<std::shared_ptr<AudioPlayer>>;
  auto decoded = decodeAudio(bytes);
  if (decoded.isFailure()) return R::failure(decoded.failureError());
  if (!output) output = std::make_shared<NullOutput>();
  auto audio = std::make_shared<const DecodedAudio>(std::move(decoded.successValue()));
  return R::success(std::shared_ptr<AudioPlayer>(new AudioPlayer(audio, std::move(output))));
}

AudioPlayer::AudioPlayer(std::shared_ptr<const DecodedAudio> audio,
                         std::shared_ptr<AudioOutput> output)
    : audio_(audio), output_(std::move(output)), source_(std::make_shared<Source>(audio)) {}

void AudioPlayer::setDelegate(std::weak_ptr<AudioPlayerDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

bool AudioPlayer::prepareToPlay() { return audio_->frameCount() > 0; }

bool AudioPlayer::play() {
  uint64_t play = 0;
  {
    std::lock_guard lock(mutex_);
    if (playing_) return true;
    play = ++play_;
    playing_ = true;
  }
  // The player owns the output, which keeps these events while it plays; a strong pointer here
  // would form a cycle.
  std::weak_ptr<AudioPlayer> weak = weak_from_this();
  AudioOutputEvents events{[weak, play] {
                             if (auto self = weak.lock()) self->ended(play, std::nullopt);
                           },
                           [weak, play](Error error) {
                             if (auto self = weak.lock()) self->ended(play, std::move(error));
                           }};
  // Called without mutex_, which ended() takes, so an event may arrive before start returns.
  auto started = output_->start(audio_->sampleRate, audio_->channels, source_, std::move(events));
  if (started.isFailure()) {
    ended(play, started.failureError());
    return false;
  }
  return true;
}

// Leaves the position alone, so the next play() goes on from where the source was last read.
void AudioPlayer::stop() {
  {
    std::lock_guard lock(mutex_);
    if (!playing_) return;
    playing_ = false;
    ++play_;  // whatever the output still says belongs to no play
  }
  output_->stop();
}

void AudioPlayer::ended(uint64_t play, std::optional<Error> error) {
  std::weak_ptr<AudioPlayerDelegate> delegate;
  {
    std::lock_guard lock(mutex_);
    if (play != play_ || !playing_) return;
    playing_ = false;
    delegate = delegate_;
  }
  // A play that ran to the end starts over at the next play().
  if (!error) source_->position.store(0);
  // The block holds the player strongly, so the reference the delegate gets stays valid even if
  // the caller has let go of it.
  dispatch::RunLoop::main().onMainQueue(
      [self = shared_from_this(), delegate, error = std::move(error)] {
        auto told = delegate.lock();
        if (!told) return;
        if (error) {
          told->audioPlayerDecodeErrorDidOccur(*self, *error);
        } else {
          told->audioPlayerDidFinishPlaying(*self, true);
        }
      });
}

bool AudioPlayer::isPlaying() const {
  std::lock_guard lock(mutex_);
  return playing_;
}

double AudioPlayer::duration() const { return audio_->duration(); }

double AudioPlayer::currentTime() const {
  return static_cast<double>(source_->position.load()) / audio_->sampleRate;
}

void AudioPlayer::setCurrentTime(double seconds) {
  const double frames = std::max(0.0, seconds) * audio_->sampleRate;
  source_->position.store(
      std::min(static_cast<uint64_t>(frames), static_cast<uint64_t>(audio_->frameCount())));
}

float AudioPlayer::volume() const { return source_->volume.load(); }

void AudioPlayer::setVolume(float volume) {
  // NaN and infinities fall back to full gain, since NaN does not compare with the bounds of a
  // clamp; 1.5 becomes 1.
  source_->volume.store(std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 1.0f);
}

}  // namespace platform::audio
