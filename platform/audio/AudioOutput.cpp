/*
 * Plays a source in step with the clock: a tick on a serial queue works out how many frames are
 * due, pulls them from the source and passes them to the subclass, then posts the next tick. Each
 * play has a generation number, and starting, stopping or ending one moves the number on, so that
 * ticks left over from an earlier play do nothing. The mutex covers the current play, the
 * generation and the calls to open, consume and close, while rendering and event handlers run
 * outside it. The rest writes WAV files and picks an output from a text such as "null" or
 * "wav:out.wav".
 */
#include "platform/audio/AudioOutput.h"

#include <cmath>
#include <vector>

#include <syslog.h>

#include "platform/audio/AlsaOutput.h"
#include "platform/audio/SndfileLibrary.h"
#include "platform/dispatch/Clock.h"
#include "platform/systemlog/SystemLog.h"

namespace platform::audio {

struct PacedOutput::Play {
  int sampleRate = 0;
  int channels = 0;
  std::shared_ptr<AudioSource> source;
  AudioOutputEvents events;
  // Clock time in seconds at which frame 0 is due; the due times of all later frames are counted
  // from it.
  double startedAt = 0;
  // Frames taken from the source so far; the play ends once the clock
  // reaches the last of them.
  uint64_t taken = 0;
  bool sourceEnded = false;
  std::vector<float> buffer;
};

PacedOutput::PacedOutput()
    : queue_(std::make_shared<dispatch::SerialQueue>("platform.audio.output")) {}

// Dropping `alive_` turns ticks still waiting in the queue into no-ops, since they hold only a
// weak reference beside the raw `this`. It has to come before the wait, or a waiting tick could
// post another one behind it.
PacedOutput::~PacedOutput() {
  stop();
  alive_.reset();
  // A tick that is running finishes before the object goes.
  queue_->sync([] {});
}

void PacedOutput::schedule(double deadline, uint64_t generation) {
  queue_->postAt(deadline, [this, alive = std::weak_ptr<int>(alive_), generation] {
    if (auto kept = alive.lock()) tick(generation);
  });
}

Result<void> PacedOutput::open(int, int) { return Result<void>::success(); }
Result<void> PacedOutput::consume(const float*, size_t) { return Result<void>::success(); }

Result<void> PacedOutput::start(int sampleRate, int channels, std::shared_ptr<AudioSource> source,
                                AudioOutputEvents events) {
  if (sampleRate <= 0 || channels <= 0 || !source) {
    return Result<void>::failure(Error::from(AudioOutputError{"Nothing to play."}));
  }
  // Ends an earlier play and closes its output before the new one opens.
  stop();
  auto play = std::make_shared<Play>();
  play->sampleRate = sampleRate;
  play->channels = channels;
  play->source = std::move(source);
  play->events = std::move(events);
  uint64_t generation = 0;
  {
    std::lock_guard lock(mutex_);
    auto opened = open(sampleRate, channels);
    if (opened.isFailure()) return opened;
    // Taken after opening, so that a slow open does not count as time already played.
    play->startedAt = dispatch::Clock::current().now();
    generation = ++generation_;
    play_ = play;
  }
  schedule(dispatch::Clock::current().now(), generation);
  return Result<void>::success();
}

// Ends the play without calling `finished` or `failed`. Closing under the lock keeps it apart from
// a `consume` in progress.
void PacedOutput::stop() {
  std::lock_guard lock(mutex_);
  if (!play_) return;
  ++generation_;
  play_.reset();
  close();
}

void PacedOutput::tick(uint64_t generation) {
  // The shared copy keeps the play and its buffer in being when a stop drops `play_` during
  // rendering.
  std::shared_ptr<Play> play;
  {
    std::lock_guard lock(mutex_);
    if (generation != generation_) return;
    play = play_;
  }
  const double now = dispatch::Clock::current().now();
  const double rate = play->sampleRate;
  // The source ran out in an earlier tick, and this one was set for the moment its last frame is
  // over.
  if (play->sourceEnded) {
    end(generation, std::nullopt);
    return;
  }
  // Everything due by the end of the next period is taken now, so that a
  // change of volume reaches the sound within one period.
  const auto due = static_cast<uint64_t>(std::floor((now - play->startedAt + period) * rate));
  if (due > play->taken) {
    const size_t asked = static_cast<size_t>(due - play->taken);
    play->buffer.resize(asked * static_cast<size_t>(play->channels));
    const size_t got = play->source->render(play->buffer.data(), asked);
    if (got > 0) {
      Result<void> consumed = Result<void>::success();
      {
        std::lock_guard lock(mutex_);
        // A stop during rendering has closed the output by now, so the generation is checked again
        // under the lock that also covers `consume`.
        if (generation != generation_) return;
        consumed = consume(play->buffer.data(), got);
      }
      if (consumed.isFailure()) {
        end(generation, consumed.failureError());
        return;
      }
    }
    play->taken += got;
    // A short answer counts as the end, so a source must fill the request as long as it has more
    // to give. One that ends exactly on a request gives 0 frames at the next.
    play->sourceEnded = got < asked;
  }
  // The next look: one period on, or the moment the last frame is played.
  double next = now + period;
  // 24000 frames at 16000 Hz put the end 1.5 s after the start.
  if (play->sourceEnded) next = play->startedAt + static_cast<double>(play->taken) / rate;
  schedule(std::max(next, now), generation);
}

// Takes the handlers out and clears the play first, then calls at most one of them without the
// lock, so that a handler may start or stop this output itself.
void PacedOutput::end(uint64_t generation, std::optional<Error> error) {
  AudioOutputEvents events;
  {
    std::lock_guard lock(mutex_);
    if (generation != generation_ || !play_) return;
    events = std::move(play_->events);
    play_.reset();
    ++generation_;
    close();
  }
  if (error) {
    if (events.failed) events.failed(std::move(*error));
  } else if (events.finished) {
    events.finished();
  }
}

WavFileOutput::WavFileOutput(std::filesystem::path path) : path_(std::move(path)) {}

WavFileOutput::~WavFileOutput() {
  // Must happen here: in the base destructor a virtual call no longer reaches this class's
  // `close`, and the file would stay open.
  stop();
  // The base stops again and waits for its queue; the file is closed here
  // already.
}

Result<void> WavFileOutput::open(int sampleRate, int channels) {
  close();
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  // Write mode empties an existing file, so each play replaces the one before it at this path.
  SNDFILE* file = sndfile().open(path_.c_str(), SFM_WRITE, &info);
  if (file == nullptr) {
    return Result<void>::failure(Error::from(
        AudioOutputError{"Cannot write " + path_.string() + ": " + sndfile().strerror(nullptr)}));
  }
  file_ = file;
  channels_ = channels;
  return Result<void>::success();
}

Result<void> WavFileOutput::consume(const float* frames, size_t count) {
  auto* file = static_cast<SNDFILE*>(file_);
  if (file == nullptr) return Result<void>::success();
  // A short write, as on a full disk, counts as a failure and ends the play.
  if (sndfile().writef_float(file, frames, static_cast<sf_count_t>(count)) !=
      static_cast<sf_count_t>(count)) {
    return Result<void>::failure(
        Error::from(AudioOutputError{"Writing " + path_.string() + " failed."}));
  }
  return Result<void>::success();
}

// Clearing the handle makes a repeated close harmless.
void WavFileOutput::close() {
  if (file_ != nullptr) sndfile().close(static_cast<SNDFILE*>(file_));
  file_ = nullptr;
}

// Null for a text it does not know, including "wav:" without a path. "alsa" and "alsa:" both mean
// the device "default", while "alsa:hw:0" means "hw:0".
std::shared_ptr<AudioOutput> makeOutput(std::string_view spec) {
  if (spec == "null") return std::make_shared<NullOutput>();
  if (spec.starts_with("wav:") && spec.size() > 4)
    return std::make_shared<WavFileOutput>(std::filesystem::path(std::string(spec.substr(4))));
  if (spec == "alsa" || spec.starts_with("alsa:")) {
    const std::string device = spec.size() > 5 ? std::string(spec.substr(5)) : "default";
    if (AlsaOutput::canOpen(device)) return std::make_shared<AlsaOutput>(device);
    // A machine without a sound card (a build server) still plays, in time.
    systemlog::write(LOG_NOTICE, "Audio output: ALSA device \"" + device +
                                     "\" does not open; playing into nothing");
    return std::make_shared<NullOutput>();
  }
  return nullptr;
}

}  // namespace platform::audio
