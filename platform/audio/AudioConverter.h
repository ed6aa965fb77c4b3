#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/audio/PcmBuffer.h"
#include "platform/core/Error.h"

namespace platform::audio {

// What the input block tells the converter with each buffer it hands over.
enum class ConverterInputStatus { haveData, noDataNow, endOfStream };
// How a conversion ended: the output is full (haveData), the input ran dry
// first (the output holds what could be made), the input ended and all was
// delivered, or the conversion failed.
enum class ConverterOutputStatus { haveData, inputRanDry, endOfStream, error };

struct AudioConverterError {
  static constexpr std::string_view errorDomain = "platform.audio.AudioConverter";
  std::string message;
  std::string errorMessage() const { return message; }
};

// Converts PCM from one format to another: mixes or spreads channels,
// changes the sample type and resamples (libsoxr). Equal rates bypass the
// resampler and add no delay. The resampler's state and input not yet used
// carry over from one conversion to the next.
class AudioConverter {
 public:
  // Asked for input as often as the converter needs it within one
  // conversion; the buffer is read before the block is asked again. Null
  // with haveData counts as no data now.
  using InputBlock = std::function<const PcmBuffer*(uint32_t frames, ConverterInputStatus&)>;

  // Absent when either format is not valid.
  static std::unique_ptr<AudioConverter> make(const PcmFormat& from, const PcmFormat& to);
  ~AudioConverter();
  AudioConverter(const AudioConverter&) = delete;
  AudioConverter& operator=(const AudioConverter&) = delete;

  const PcmFormat& inputFormat() const { return from_; }
  const PcmFormat& outputFormat() const { return to_; }

  // Fills `output` (of the output format) up to its capacity; its frame
  // length is set to the frames made. `error` gets the reason of an error.
  ConverterOutputStatus convert(PcmBuffer& output, const InputBlock& input,
                                std::optional<Error>* error = nullptr);

 private:
  AudioConverter(const PcmFormat& from, const PcmFormat& to);
  // Appends an input buffer to `pending_` as interleaved floats in the
  // output's channel layout.
  bool take(const PcmBuffer& buffer);
  // Moves up to `frames` converted frames into `out`; tells how many.
  size_t produce(float* out, size_t frames, bool flush);

  PcmFormat from_;
  PcmFormat to_;
  void* resampler_ = nullptr;  // soxr_t; null for equal rates
  std::vector<float> pending_;
  size_t pendingStart_ = 0;  // frames of pending_ already used
  bool ended_ = false;
};

}  // namespace platform::audio
