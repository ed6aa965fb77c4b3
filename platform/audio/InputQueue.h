#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/PcmBuffer.h"

namespace platform::audio {

// A status as the platform's audio queue gives it: 0 for success, negative
// otherwise.
using AudioStatus = int32_t;

// The audio queue's status codes that capture can cause.
namespace audiostatus {
inline constexpr AudioStatus ok = 0;
inline constexpr AudioStatus dataLost = -66668;        // no enqueued buffer took the input
inline constexpr AudioStatus permissions = -66676;     // the device refused access
inline constexpr AudioStatus deviceMissing = -66680;   // no such device, or misconfigured
inline constexpr AudioStatus cannotStart = -66681;     // the device would not start
inline constexpr AudioStatus bufferNotOwned = -66687;  // the buffer is not this queue's
}  // namespace audiostatus

// One buffer of a queue: room for its bytes, and how many a fill wrote.
struct InputQueueBuffer {
  std::vector<uint8_t> audioData;
  uint32_t audioDataByteSize = 0;
  uint32_t audioDataBytesCapacity() const { return static_cast<uint32_t>(audioData.size()); }
};

// The level of one channel over the latest 20 ms: RMS and peak, linear.
struct LevelMeterState {
  float averagePower = 0;
  float peakPower = 0;
};

// Where captured sound comes from. It delivers frames in the queue's format
// (interleaved bytes) on a thread of its own until stopped, or until it
// stops by itself.
class CaptureSource {
 public:
  struct Sink {
    std::function<void(const uint8_t* bytes, size_t size)> frames;
    // The source stopped by itself (end of input, device gone).
    std::function<void()> stopped;
  };
  virtual ~CaptureSource() = default;
  // Checks that the source can capture this format; a status otherwise.
  virtual AudioStatus open(const PcmFormat& format) = 0;
  // `bufferBytes` is how much the queue's buffers hold, for sources that
  // deliver whole buffers.
  virtual AudioStatus start(const PcmFormat& format, size_t bufferBytes, Sink sink) = 0;
  virtual void stop() = 0;
  // Whether the source can meter; a status when it cannot.
  virtual AudioStatus metering() { return audiostatus::ok; }
  // The device's own format (rate and channels; float samples); absent
  // when it cannot tell.
  virtual std::optional<PcmFormat> nativeFormat() const { return std::nullopt; }
};

// The source named by a text as the configuration writes it ("audio.input"):
// "alsa[:DEVICE]" (default "alsa:default") or "wav:PATH"; absent for
// anything else.
std::shared_ptr<CaptureSource> makeCaptureSource(std::string_view spec);

// A WAV file played as a device, in real or virtual time: each buffer is
// delivered from the source's own queue when its last frame is due. At the
// end it stops by itself, or goes on with silence.
std::shared_ptr<CaptureSource> makeWavFileSource(std::filesystem::path file,
                                                 bool silenceAfterEnd = false);

// The stand-in for the platform's audio input queue: buffers are enqueued,
// filled from the capture source in order, and handed to the input
// callback (on the source's thread), which enqueues them again.
class InputQueue : public std::enable_shared_from_this<InputQueue> {
 public:
  using InputCallback = std::function<void(InputQueue&, std::shared_ptr<InputQueueBuffer>)>;
  // Called whenever `isRunning` changes, also when the source stops by
  // itself; on the thread where it changed.
  using RunningListener = std::function<void(InputQueue&)>;

  // Null with the source's status when it cannot capture the format.
  static std::shared_ptr<InputQueue> create(const PcmFormat& format, InputCallback callback,
                                            std::shared_ptr<CaptureSource> source,
                                            AudioStatus* status);
  ~InputQueue();

  const PcmFormat& format() const { return format_; }
  void setRunningListener(RunningListener listener);
  std::shared_ptr<InputQueueBuffer> allocateBuffer(uint32_t bytes);
  AudioStatus enqueueBuffer(const std::shared_ptr<InputQueueBuffer>& buffer);
  AudioStatus start();
  // Stops at once; what was captured but not delivered is dropped.
  AudioStatus stop();
  // Drops what the current buffer holds.
  AudioStatus flush();
  void dispose();
  bool isRunning() const { return running_.load(); }

  AudioStatus setLevelMetering(bool enabled);
  // The latest 20-ms slice of each channel.
  AudioStatus currentLevelMeter(std::vector<LevelMeterState>& levels) const;

 private:
  InputQueue(const PcmFormat& format, InputCallback callback,
             std::shared_ptr<CaptureSource> source);
  void take(const uint8_t* bytes, size_t size);
  void meter(const uint8_t* bytes, size_t size);
  void sourceStopped();
  void setRunning(bool running);

  const PcmFormat format_;
  InputCallback callback_;
  std::shared_ptr<CaptureSource> source_;
  std::mutex mutex_;
  RunningListener listener_;
  std::vector<std::shared_ptr<InputQueueBuffer>> owned_;
  std::deque<std::shared_ptr<InputQueueBuffer>> enqueued_;
  std::atomic<bool> running_{false};
  bool disposed_ = false;
  // Level metering: the slice being measured and the last one measured.
  std::atomic<bool> metering_{false};
  size_t sliceFrames_ = 0;
  size_t sliceFilled_ = 0;
  std::vector<double> sliceSquares_;
  std::vector<float> slicePeaks_;
  mutable std::mutex meterMutex_;
  std::vector<LevelMeterState> levels_;
};

}  // namespace platform::audio
