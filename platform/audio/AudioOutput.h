#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/core/Error.h"
#include "platform/core/Result.h"
#include "platform/dispatch/SerialQueue.h"

namespace platform::audio {

// Sound an output pulls at its own pace.
class AudioSource {
 public:
  virtual ~AudioSource() = default;
  // Fills `out` with up to `frames` interleaved frames and tells how many it
  // wrote; fewer than asked means the sound ended there.
  virtual size_t render(float* out, size_t frames) = 0;
};

// What an output tells about a start that succeeded, from its own thread:
// exactly one of the two, unless it was stopped first.
struct AudioOutputEvents {
  std::function<void()> finished;
  std::function<void(Error)> failed;
};

// Why an output could not play.
struct AudioOutputError {
  static constexpr std::string_view errorDomain = "platform.audio.AudioOutput";
  std::string message = "The audio output failed.";
  std::string errorMessage() const { return message; }
};

// Where played sound goes: a device, a file, or nowhere.
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // Starts pulling from `source`; an error (and no event) when the output
  // cannot open.
  virtual Result<void> start(int sampleRate, int channels, std::shared_ptr<AudioSource> source,
                             AudioOutputEvents events) = 0;
  // Stops at once and drops what is queued; no event follows.
  virtual void stop() = 0;
};

// An output that takes frames at the pace of the runtime's clock (real time
// in programs, virtual time in tests), a short period ahead, and ends
// exactly when the last frame's time has come.
class PacedOutput : public AudioOutput {
 public:
  static constexpr double period = 0.01;

  PacedOutput();
  ~PacedOutput() override;
  Result<void> start(int sampleRate, int channels, std::shared_ptr<AudioSource> source,
                     AudioOutputEvents events) override;
  void stop() override;

 protected:
  // Called before the first frames of a start; an error refuses the start.
  virtual Result<void> open(int sampleRate, int channels);
  // Takes frames as they are played; an error ends the play with `failed`.
  virtual Result<void> consume(const float* frames, size_t count);
  // After the last frame, or on stop or failure.
  virtual void close() {}

 private:
  struct Play;
  void schedule(double deadline, uint64_t generation);
  void tick(uint64_t generation);
  void end(uint64_t generation, std::optional<Error> error);

  std::shared_ptr<dispatch::SerialQueue> queue_;
  // Ticks hold this weakly: one that comes after the output is gone does
  // nothing.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  std::mutex mutex_;
  uint64_t generation_ = 0;
  std::shared_ptr<Play> play_;
};

// Plays into nothing, in time.
class NullOutput final : public PacedOutput {};

// Writes what is played to a WAV file (32-bit float), in time; each start
// begins the file anew.
class WavFileOutput final : public PacedOutput {
 public:
  explicit WavFileOutput(std::filesystem::path path);
  ~WavFileOutput() override;

 protected:
  Result<void> open(int sampleRate, int channels) override;
  Result<void> consume(const float* frames, size_t count) override;
  void close() override;

 private:
  std::filesystem::path path_;
  void* file_ = nullptr;  // SNDFILE*
  int channels_ = 0;
};

// The output named by a text as the configuration writes it: "null",
// "wav:PATH" or "alsa[:DEVICE]" (a device that does not open gives the null
// output and one system log line); absent for anything else.
std::shared_ptr<AudioOutput> makeOutput(std::string_view spec);

}  // namespace platform::audio
