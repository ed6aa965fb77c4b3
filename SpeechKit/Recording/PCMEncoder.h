#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "platform/audio/AudioConverter.h"
#include "platform/audio/PcmBuffer.h"

namespace speechkit {

// Turns recorded buffers of any PCM format into 16 kHz mono 16-bit bytes,
// handed out in chunks of at most 3000 bytes. One encoder per recognition
// session: its converter and output buffer are made from the first buffer
// and kept.
class PCMEncoder {
 public:
  static constexpr size_t chunkSize = 3000;
  using Callback = std::function<void(std::span<const uint8_t>)>;

  PCMEncoder() : targetFormat(platform::audio::PcmFormat::pcm16k()) {}

  // Calls `callback` with each chunk, in order, before it returns; the bytes
  // live only until then.
  void encodeBuffer(const platform::audio::PcmBuffer& buffer, const Callback& callback);

  const platform::audio::PcmFormat targetFormat;
  const platform::audio::AudioConverter* converter() const { return converter_.get(); }
  const platform::audio::PcmBuffer* convertBuffer() const { return convertBuffer_.get(); }

 private:
  std::unique_ptr<platform::audio::AudioConverter> converter_;
  std::shared_ptr<platform::audio::PcmBuffer> convertBuffer_;
};

}  // namespace speechkit
