#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/audio/InputQueue.h"
#include "platform/audio/PcmBuffer.h"
#include "platform/core/Error.h"
#include "platform/core/Result.h"

namespace platform::audio {

struct AudioEngineError {
  static constexpr std::string_view errorDomain = "platform.audio.AudioEngine";
  AudioStatus status = audiostatus::cannotStart;
  std::string message = "The audio engine could not start.";
  int64_t errorCode() const { return status; }
  std::string errorMessage() const { return message; }
};

// The stand-in for the platform's audio engine, input side only: an input
// node in the device's own format whose tap receives the captured buffers
// (0.1 s each, whatever size was asked for) on the engine's thread.
class AudioEngine {
 public:
  using TapBlock = std::function<void(const PcmBuffer& buffer)>;

  class InputNode {
   public:
    // The device's format: float, not interleaved.
    PcmFormat outputFormat(int bus) const;
    // False when the bus already has a tap.
    bool installTap(int bus, uint32_t bufferSize, const PcmFormat& format, TapBlock block);
    void removeTap(int bus);
    bool hasTap(int bus) const;

   private:
    friend class AudioEngine;
    explicit InputNode(AudioEngine& engine) : engine_(engine) {}
    AudioEngine& engine_;
  };

  // Without a source, none: the node's format is then 0 Hz and start fails.
  explicit AudioEngine(std::shared_ptr<CaptureSource> source);
  ~AudioEngine();

  InputNode& inputNode() { return inputNode_; }
  void prepare();
  Result<void> start();
  void pause();
  void stop();
  bool isRunning() const;

 private:
  void deliver(const InputQueueBuffer& buffer);

  std::shared_ptr<CaptureSource> source_;
  PcmFormat format_;
  InputNode inputNode_;
  mutable std::mutex mutex_;
  TapBlock tap_;
  std::shared_ptr<InputQueue> queue_;
  std::vector<std::shared_ptr<InputQueueBuffer>> buffers_;
};

}  // namespace platform::audio
