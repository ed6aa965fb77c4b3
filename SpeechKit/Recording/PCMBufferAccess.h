#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/audio/PcmBuffer.h"

namespace speechkit {

// Which sample type a recorder delivers.
enum class RecordingType { float32, int16 };

// A channel's 16-bit samples inside the buffer, over its whole capacity
// (every interleaved sample of an interleaved buffer); absent for a channel
// the buffer does not have or a buffer of float samples.
std::optional<std::span<const int16_t>> int16BufferForChannel(const platform::audio::PcmBuffer&,
                                                              uint32_t channel);
// The same over float samples.
std::optional<std::span<const float>> float32BufferForChannel(const platform::audio::PcmBuffer&,
                                                              uint32_t channel);
// A channel's float samples as 16-bit ones (scaled by 32767, rounded,
// saturated), in storage of their own.
std::optional<std::vector<int16_t>> int16BufferForChannelFromFloat32(
    const platform::audio::PcmBuffer&, uint32_t channel);
// A copy of a channel's float bytes: capacity × bytes per frame from the
// channel's first sample. Empty when the buffer has no float samples or
// no such channel.
std::vector<uint8_t> getFloatDataForChannel(const platform::audio::PcmBuffer&, int channel);

}  // namespace speechkit
