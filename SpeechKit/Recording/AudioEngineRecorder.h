#pragma once

#include <memory>
#include <mutex>

#include "platform/audio/AudioConverter.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/PcmBuffer.h"
#include "platform/core/Result.h"

namespace speechkit {

class AudioEngineRecorder;

class AudioEngineRecorderDelegate {
 public:
  virtual ~AudioEngineRecorderDelegate() = default;
  // On the engine's tap thread, in the recorder's output format.
  virtual void audioEngineRecorderDidRecord(AudioEngineRecorder& recorder,
                                            const platform::audio::PcmBuffer& buffer) = 0;
};

// Captures through an audio engine's input node and hands every tapped
// buffer on converted to one output format.
class AudioEngineRecorder {
 public:
  enum class Error { noInput };

  // Without a source, the configured input.
  explicit AudioEngineRecorder(platform::audio::PcmFormat outputPCMFormat,
                               std::shared_ptr<platform::audio::CaptureSource> source = nullptr);
  ~AudioEngineRecorder();

  const platform::audio::PcmFormat outputPCMFormat;
  void setDelegate(std::weak_ptr<AudioEngineRecorderDelegate> delegate);

  bool running() const { return audioEngine_.isRunning(); }
  void prepare();
  // Fails with the engine's error.
  platform::Result<void> start();
  void pause();
  void stop();

  // Whether a converter is in place (between prepare and stop).
  bool prepared() const;

 private:
  void convert(const platform::audio::PcmBuffer& buffer);

  platform::audio::AudioEngine audioEngine_;
  mutable std::mutex mutex_;
  std::weak_ptr<AudioEngineRecorderDelegate> delegate_;
  std::shared_ptr<platform::audio::AudioConverter> converter_;
  bool tapped_ = false;
};

}  // namespace speechkit
