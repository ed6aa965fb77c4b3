/*
 * Loads a whole WAV file into memory, walks its chunks for the format and the interleaved samples,
 * and can hand the sound on as a run of PcmBuffers. read() returns at the data chunk, so the rate
 * and channel count are filled in only if the fmt chunk came earlier. format() and frames() derive
 * from those fields, and buffers() relies on both to size each piece.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/audio/PcmBuffer.h"

namespace platform::speech::testing {

// The 16-bit samples of a plain PCM WAV file, interleaved.
struct WavSamples {
  uint32_t sampleRate = 0;
  uint32_t channels = 0;
  std::vector<int16_t> samples;

  static WavSamples read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    auto u32 = [&](size_t at) {
      return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
             uint32_t(bytes[at + 3]) << 24;
    };
    auto u16 = [&](size_t at) { return uint16_t(bytes[at] | bytes[at + 1] << 8); };
    // A file that cannot be opened yields no bytes and so ends here too.
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0)
      throw std::runtime_error("not a WAV file: " + path.string());
    WavSamples wav;
    // Chunks start after the 12-byte RIFF header; each has a 4-byte name and a 4-byte size before
    // its contents.
    for (size_t at = 12; at + 8 <= bytes.size();) {
      const uint32_t size = u32(at + 4);
      if (std::memcmp(&bytes[at], "fmt ", 4) == 0) {
        if (u16(at + 8) != 1 || u16(at + 22) != 16)
          throw std::runtime_error("not 16-bit PCM: " + path.string());
        wav.channels = u16(at + 10);
        wav.sampleRate = u32(at + 12);
      } else if (std::memcmp(&bytes[at], "data", 4) == 0) {
        // A data size beyond the end of the file is cut to the bytes present, and an odd last byte
        // is dropped: 7 bytes give 3 samples.
        const size_t count = std::min<size_t>(size, bytes.size() - at - 8) / 2;
        wav.samples.resize(count);
        std::memcpy(wav.samples.data(), &bytes[at + 8], count * 2);
        return wav;
      }
      // Chunks are padded to an even length that their size leaves out: size 5 moves on by 14.
      at += 8 + size + (size & 1);
    }
    throw std::runtime_error("no data chunk: " + path.string());
  }

  platform::audio::PcmFormat format() const {
    return {double(sampleRate), channels, platform::audio::CommonFormat::int16, channels > 1};
  }
  // Zero channels, as when no fmt chunk was met, count as no frames rather than dividing by zero.
  size_t frames() const { return channels ? samples.size() / channels : 0; }

  // The sound cut into buffers of `seconds` each (the last may be shorter),
  // the samples unchanged.
  std::vector<std::shared_ptr<platform::audio::PcmBuffer>> buffers(double seconds) const {
    std::vector<std::shared_ptr<platform::audio::PcmBuffer>> out;
    // At least one frame, or the loop would not advance; 0.1 s at 16000 Hz gives 1600.
    const size_t step = std::max<size_t>(1, size_t(seconds * sampleRate));
    for (size_t frame = 0; frame < frames(); frame += step) {
      const size_t count = std::min(step, frames() - frame);
      auto buffer = platform::audio::PcmBuffer::make(format(), uint32_t(count));
      buffer->setFrameLength(uint32_t(count));
      std::memcpy(buffer->int16ChannelData()[0], &samples[frame * channels],
                  count * channels * sizeof(int16_t));
      out.push_back(std::move(buffer));
    }
    return out;
  }
};

}  // namespace platform::speech::testing
