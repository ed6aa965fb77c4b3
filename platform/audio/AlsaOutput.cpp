/*
 * Plays an audio source on an ALSA device from a worker thread. start opens and sets up the
 * device, then hands it to run, which pulls float frames, converts them to 16 bits, writes them
 * and closes the device. Each play has its own shared stop flag, and the mutex guards that flag
 * and the thread handle. A play that ends by itself reports finished or failed; a stopped one
 * reports nothing.
 */
#include "platform/audio/AlsaOutput.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform::audio {
namespace {

// Frames asked of the source at a time; at 22050 Hz a chunk lasts about 46 ms. The stop flag is
// checked between chunks and between writes.
constexpr snd_pcm_uframes_t kChunkFrames = 1024;
constexpr unsigned kLatencyMicroseconds = 100'000;

Error alsaError(const std::string& what, int code) {
  return Error::from(AudioOutputError{what + ": " + snd_strerror(code)});
}

// Clamping comes first because a louder value would not fit 16 bits. 1.0 gives 32767, -1.0 gives
// -32767 and 2.0 is cut to 32767.
int16_t toSample(float value) {
  const float scaled = std::clamp(value, -1.0f, 1.0f) * 32767.0f;
  return static_cast<int16_t>(std::lrint(scaled));
}

}  // namespace

AlsaOutput::AlsaOutput(std::string device) : device_(std::move(device)) {}

AlsaOutput::~AlsaOutput() { stop(); }

bool AlsaOutput::canOpen(const std::string& device) {
  snd_pcm_t* pcm = nullptr;
  // Non-blocking, so a device in use gives an error at once instead of making the caller wait.
  if (snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
    return false;
  snd_pcm_close(pcm);
  return true;
}

Result<void> AlsaOutput::start(int sampleRate, int channels, std::shared_ptr<AudioSource> source,
                               AudioOutputEvents events) {
  // Ends any earlier play first. Assigning to thread_ while it is still joinable would terminate
  // the program.
  stop();
  snd_pcm_t* pcm = nullptr;
  if (int code = snd_pcm_open(&pcm, device_.c_str(), SND_PCM_STREAM_PLAYBACK, 0); code < 0)
    return Result<void>::failure(alsaError("Cannot open " + device_, code));
  if (int code = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED,
                                    static_cast<unsigned>(channels),
                                    static_cast<unsigned>(sampleRate), 1, kLatencyMicroseconds);
      code < 0) {
    snd_pcm_close(pcm);
    return Result<void>::failure(alsaError("Cannot set up " + device_, code));
  }
  // Held until thread_ is stored. run takes the same lock first, so it cannot get as far as a
  // callback that calls stop before the handle is in place.
  std::lock_guard lock(mutex_);
  stopping_ = std::make_shared<std::atomic<bool>>(false);
  thread_ = std::thread(
      [this, pcm, channels, source = std::move(source), events = std::move(events)]() mutable {
        run(pcm, channels, std::move(source), std::move(events));
      });
  return Result<void>::success();
}

void AlsaOutput::run(void* handle, int channels, std::shared_ptr<AudioSource> source,
                     AudioOutputEvents events) {
  auto* pcm = static_cast<snd_pcm_t*>(handle);
  std::shared_ptr<std::atomic<bool>> stopping;
  {
    std::lock_guard lock(mutex_);
    stopping = stopping_;
  }
  const auto width = static_cast<size_t>(channels);
  std::vector<float> frames(kChunkFrames * width);
  std::vector<int16_t> samples(kChunkFrames * width);
  std::optional<Error> failure;
  bool ended = false;
  while (!stopping->load() && !ended && !failure) {
    const size_t got = source->render(frames.data(), kChunkFrames);
    // A short chunk marks the end of the source, but the frames it did bring are still written
    // below.
    ended = got < kChunkFrames;
    for (size_t i = 0; i < got * width; ++i) samples[i] = toSample(frames[i]);
    size_t written = 0;
    // The device may accept only part of a chunk, so the next write starts written * width samples
    // in.
    while (written < got && !stopping->load()) {
      const snd_pcm_sframes_t n =
          snd_pcm_writei(pcm, samples.data() + written * width, got - written);
      if (n >= 0) {
        written += static_cast<size_t>(n);
        continue;
      }
      // An underrun (or a suspend) is recovered from; anything else ends the play.
      if (int code = snd_pcm_recover(pcm, static_cast<int>(n), 1); code < 0) {
        failure = alsaError("Playing on the device failed", code);
        break;
      }
    }
  }
  if (stopping->load()) {
    snd_pcm_drop(pcm);
    snd_pcm_close(pcm);
    return;  // a stop sends nothing
  }
  // Waits until the queued sound has played, so finished is not reported early.
  if (!failure) snd_pcm_drain(pcm);
  snd_pcm_close(pcm);
  // The callback comes last, with the device closed and no member used afterwards, so it may
  // itself call stop or start.
  if (failure) {
    if (events.failed) events.failed(std::move(*failure));
  } else if (events.finished) {
    events.finished();
  }
}

void AlsaOutput::stop() {
  std::thread thread;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) stopping_->store(true);
    // Taken out under the lock but joined outside it, because a thread that has just begun still
    // needs the lock to read its flag.
    thread = std::move(thread_);
  }
  if (!thread.joinable()) return;
  // Stopped from its own end callback: the thread cannot wait for itself.
  if (thread.get_id() == std::this_thread::get_id()) {
    thread.detach();
  } else {
    thread.join();
  }
}

}  // namespace platform::audio
