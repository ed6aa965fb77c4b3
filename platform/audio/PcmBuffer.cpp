/*
 * Lays out one block of memory for PCM samples and keeps a typed pointer to the first sample of
 * each channel, so callers can walk interleaved and planar audio alike by using the stride. A
 * separate function converts float samples to 16-bit.
 */
#include "platform/audio/PcmBuffer.h"

#include <algorithm>
#include <cmath>

namespace platform::audio {

PcmFormat PcmFormat::pcm16k() { return PcmFormat{16000.0, 1, CommonFormat::int16, false}; }

std::shared_ptr<PcmBuffer> PcmBuffer::make(const PcmFormat& format, uint32_t frameCapacity) {
  if (!format.isValid() || frameCapacity == 0) return nullptr;
  return std::shared_ptr<PcmBuffer>(new PcmBuffer(format, frameCapacity));
}

PcmBuffer::PcmBuffer(const PcmFormat& format, uint32_t frameCapacity)
    : format_(format), frameCapacity_(frameCapacity) {
  const size_t samples = size_t{frameCapacity} * format.channelCount;
  // Rounds the bytes up to whole floats: 3 mono int16 samples need 6 bytes, so (6 + 3) / 4 gives 2
  // floats. The zero fill makes a new buffer silent.
  storage_.assign((samples * format.bytesPerSample() + sizeof(float) - 1) / sizeof(float), 0.0f);
  auto* bytes = reinterpret_cast<unsigned char*>(storage_.data());
  for (uint32_t c = 0; c < format.channelCount; ++c) {
    // Interleaved: channel c starts at sample c; planar: at its own plane.
    const size_t first = format.interleaved ? c : size_t{c} * frameCapacity;
    // For planar int16 stereo with room for 100 frames, channel 1 starts at sample 100, byte 200;
    // interleaved, it starts at sample 1, byte 2.
    unsigned char* at = bytes + first * format.bytesPerSample();
    if (format.commonFormat == CommonFormat::float32)
      floats_.push_back(reinterpret_cast<float*>(at));
    else
      int16s_.push_back(reinterpret_cast<int16_t*>(at));
  }
}

void PcmBuffer::setFrameLength(uint32_t frames) { frameLength_ = std::min(frames, frameCapacity_); }

void floatToInt16(const float* in, int16_t* out, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    float scaled = in[i] * 32767.0f;
    // NaN fails both comparisons and becomes 0; infinities saturate.
    scaled = scaled >= -32768.0f ? (scaled <= 32767.0f ? scaled : 32767.0f)
                                 : (scaled < -32768.0f ? -32768.0f : 0.0f);
    // Clamping comes first because converting an out-of-range float to int16_t is undefined. Full
    // scale is symmetric: 1.0 gives 32767 and -1.0 gives -32767.
    out[i] = static_cast<int16_t>(std::nearbyint(scaled));
  }
}

}  // namespace platform::audio
