#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/audio/AudioOutput.h"

namespace platform::audio {

// Plays through an ALSA device on a thread of its own: 16-bit samples,
// blocking writes, recovery from underruns, and on stop the device's queue
// dropped.
class AlsaOutput final : public AudioOutput {
 public:
  explicit AlsaOutput(std::string device = "default");
  ~AlsaOutput() override;

  Result<void> start(int sampleRate, int channels, std::shared_ptr<AudioSource> source,
                     AudioOutputEvents events) override;
  void stop() override;

  // Whether the device opens for playback now (it is closed again).
  static bool canOpen(const std::string& device);

 private:
  void run(void* pcm, int channels, std::shared_ptr<AudioSource> source, AudioOutputEvents events);

  std::string device_;
  std::mutex mutex_;
  std::thread thread_;
  std::shared_ptr<std::atomic<bool>> stopping_;
};

}  // namespace platform::audio
