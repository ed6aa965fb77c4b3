#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Result.h"

namespace platform::audio {

// Why bytes did not become sound.
struct AudioDecoderError {
  enum class Code {
    // The bytes are no audio format the decoder reads (HTML, noise, nothing).
    unrecognized = 1,
    // More bytes in, or more sound out, than a spoken answer can need.
    tooLarge = 2,
    // The format was recognised but no frame could be read.
    unreadable = 3,
  };
  static constexpr std::string_view errorDomain = "platform.audio.AudioDecoder";

  Code code = Code::unrecognized;
  // The decoder library's own words, when it gave any.
  std::string detail;

  int64_t errorCode() const { return static_cast<int64_t>(code); }
  std::string errorMessage() const;
};

// Sound decoded whole: interleaved float samples in -1..1.
struct DecodedAudio {
  std::vector<float> samples;
  int sampleRate = 0;
  int channels = 0;

  int64_t frameCount() const {
    return channels > 0 ? static_cast<int64_t>(samples.size()) / channels : 0;
  }
  // The decoded frame count over the rate.
  double duration() const {
    return sampleRate > 0 ? static_cast<double>(frameCount()) / sampleRate : 0;
  }
};

inline constexpr size_t kMaximumEncodedBytes = size_t{32} << 20;
inline constexpr double kMaximumDecodedSeconds = 15 * 60;

// WAV or MP3 (whatever libsndfile recognises, with no hint from a name) from
// memory. A file cut short gives what comes before the cut.
Result<DecodedAudio> decodeAudio(std::span<const uint8_t> bytes);

}  // namespace platform::audio
