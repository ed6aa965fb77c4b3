/*
 * Gives access to one channel of a PCM buffer, either as a view into the buffer's own memory or as
 * a copy. The float view also feeds the conversion to 16-bit samples, so both refuse the same
 * buffers. Views are valid only while the buffer lives; the copies outlast it.
 */
#include "SpeechKit/Recording/PCMBufferAccess.h"

#include <cstring>

namespace speechkit {

using platform::audio::PcmBuffer;

std::optional<std::span<const int16_t>> int16BufferForChannel(const PcmBuffer& buffer,
                                                              uint32_t channel) {
  if (channel >= buffer.format().channelCount || !buffer.int16ChannelData()) return std::nullopt;
  // Bytes per frame over the sample size gives samples per frame: 320 mono frames of 2 bytes make
  // 320 samples. Frames past the filled length are included.
  const size_t count = size_t{buffer.frameCapacity()} * (buffer.format().bytesPerFrame() / 2);
  return std::span<const int16_t>(buffer.int16ChannelData()[channel], count);
}

std::optional<std::span<const float>> float32BufferForChannel(const PcmBuffer& buffer,
                                                              uint32_t channel) {
  if (channel >= buffer.format().channelCount || !buffer.floatChannelData()) return std::nullopt;
  const size_t count = size_t{buffer.frameCapacity()} * (buffer.format().bytesPerFrame() / 4);
  return std::span<const float>(buffer.floatChannelData()[channel], count);
}

std::optional<std::vector<int16_t>> int16BufferForChannelFromFloat32(const PcmBuffer& buffer,
                                                                     uint32_t channel) {
  auto floats = float32BufferForChannel(buffer, channel);
  if (!floats) return std::nullopt;
  std::vector<int16_t> out(floats->size());
  platform::audio::floatToInt16(floats->data(), out.data(), out.size());
  return out;
}

std::vector<uint8_t> getFloatDataForChannel(const PcmBuffer& buffer, int channel) {
  // The sign is tested before the cast, which would turn -1 into a huge channel number.
  if (channel < 0 || static_cast<uint32_t>(channel) >= buffer.format().channelCount ||
      !buffer.floatChannelData())
    return {};
  size_t bytes = size_t{buffer.frameCapacity()} * buffer.format().bytesPerFrame();
  // An interleaved channel starts inside the one buffer: never read past it.
  if (buffer.format().interleaved) bytes -= static_cast<size_t>(channel) * sizeof(float);
  std::vector<uint8_t> out(bytes);
  std::memcpy(out.data(), buffer.floatChannelData()[channel], bytes);
  return out;
}

}  // namespace speechkit
