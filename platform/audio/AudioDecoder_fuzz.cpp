// The decoder over arbitrary bytes: it either fails with its own error or
// gives whole frames at a positive rate within the duration limit.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/audio/AudioDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto result = platform::audio::decodeAudio(std::span(data, size));
  if (result.isFailure()) {
    if (result.failureError().domain() != platform::audio::AudioDecoderError::errorDomain)
      std::abort();
    return 0;
  }
  const auto& audio = result.successValue();
  if (audio.sampleRate <= 0 || audio.channels <= 0 || audio.frameCount() <= 0) std::abort();
  if (audio.samples.size() % static_cast<size_t>(audio.channels) != 0) std::abort();
  if (audio.duration() > platform::audio::kMaximumDecodedSeconds) std::abort();
  return 0;
}
