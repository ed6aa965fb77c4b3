#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform::audio {

enum class CommonFormat { float32, int16 };

// A linear PCM layout: rate, channels, sample type and whether the channels
// are interleaved in one buffer or kept in one plane each.
struct PcmFormat {
  double sampleRate = 0;
  uint32_t channelCount = 0;
  CommonFormat commonFormat = CommonFormat::float32;
  bool interleaved = false;

  uint32_t bytesPerSample() const { return commonFormat == CommonFormat::int16 ? 2 : 4; }
  // Bytes of one frame within one buffer: every channel when interleaved,
  // one sample otherwise.
  uint32_t bytesPerFrame() const {
    return interleaved ? bytesPerSample() * channelCount : bytesPerSample();
  }
  bool isValid() const { return sampleRate > 0 && channelCount > 0; }

  // 16 kHz mono 16-bit, not interleaved: what speech recognition takes. A
  // new value on each call.
  static PcmFormat pcm16k();

  friend bool operator==(const PcmFormat&, const PcmFormat&) = default;
};

// Samples in a PCM format, `frameCapacity` frames of room of which the
// first `frameLength` hold sound.
class PcmBuffer {
 public:
  // Absent for an invalid format or no room.
  static std::shared_ptr<PcmBuffer> make(const PcmFormat& format, uint32_t frameCapacity);

  const PcmFormat& format() const { return format_; }
  uint32_t frameCapacity() const { return frameCapacity_; }
  uint32_t frameLength() const { return frameLength_; }
  // At most the capacity.
  void setFrameLength(uint32_t frames);
  // Samples from one frame of a channel to the next.
  uint32_t stride() const { return format_.interleaved ? format_.channelCount : 1; }

  // One pointer per channel (its first sample; step by `stride`); null for
  // the other sample type.
  float* const* floatChannelData() { return floats_.empty() ? nullptr : floats_.data(); }
  const float* const* floatChannelData() const {
    return floats_.empty() ? nullptr : floats_.data();
  }
  int16_t* const* int16ChannelData() { return int16s_.empty() ? nullptr : int16s_.data(); }
  const int16_t* const* int16ChannelData() const {
    return int16s_.empty() ? nullptr : int16s_.data();
  }

  // The first buffer: the interleaved samples, or the first channel's
  // plane; its bytes in use follow `frameLength`.
  void* data() { return storage_.data(); }
  const void* data() const { return storage_.data(); }
  uint32_t dataByteSize() const { return frameLength_ * format_.bytesPerFrame(); }

 private:
  PcmBuffer(const PcmFormat& format, uint32_t frameCapacity);

  PcmFormat format_;
  uint32_t frameCapacity_;
  uint32_t frameLength_ = 0;
  // Aligned for either sample type.
  std::vector<float> storage_;
  std::vector<float*> floats_;
  std::vector<int16_t*> int16s_;
};

// Float samples to 16-bit: scaled by 32767, rounded to nearest, saturated;
// NaN gives 0.
void floatToInt16(const float* in, int16_t* out, size_t count);

}  // namespace platform::audio
