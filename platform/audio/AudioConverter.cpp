/*
 * Converts PCM audio between sample rates, channel counts and sample types, pulling input blocks
 * as the output needs them. convert asks produce for frames first and calls the input block only
 * when nothing is waiting; take then copies the block into pending_ as interleaved floats with the
 * output's channel count. produce copies those frames or runs them through the resampler.
 * pending_, pendingStart_ and ended_ live between calls, so one converter serves one continuous
 * stream.
 */
#include "platform/audio/AudioConverter.h"

#include <soxr.h>

#include <algorithm>
#include <cstring>

namespace platform::audio {

// Null when a format is invalid or when the rates differ and no resampler could be created. With
// equal rates a missing resampler is normal and means plain copying.
std::unique_ptr<AudioConverter> AudioConverter::make(const PcmFormat& from, const PcmFormat& to) {
  if (!from.isValid() || !to.isValid()) return nullptr;
  auto converter = std::unique_ptr<AudioConverter>(new AudioConverter(from, to));
  if (from.sampleRate != to.sampleRate && !converter->resampler_) return nullptr;
  return converter;
}

AudioConverter::AudioConverter(const PcmFormat& from, const PcmFormat& to) : from_(from), to_(to) {
  if (from.sampleRate == to.sampleRate) return;
  soxr_error_t error = nullptr;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  // The best the library has: the platform's "maximum quality".
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
  // Created with the output's channel count, because take has already mapped the channels before
  // any frame gets here.
  soxr_t resampler =
      soxr_create(from.sampleRate, to.sampleRate, to.channelCount, &error, &io, &quality, nullptr);
  if (error == nullptr) resampler_ = resampler;
}

AudioConverter::~AudioConverter() {
  if (resampler_) soxr_delete(static_cast<soxr_t>(resampler_));
}

// Copies the samples, so the caller's buffer is not needed after the call. A buffer whose rate,
// channel count or sample type differs from the input format is refused before anything changes.
bool AudioConverter::take(const PcmBuffer& buffer) {
  const PcmFormat& format = buffer.format();
  if (format.sampleRate != from_.sampleRate || format.channelCount != from_.channelCount ||
      format.commonFormat != from_.commonFormat)
    return false;
  const uint32_t frames = buffer.frameLength();
  const uint32_t inChannels = format.channelCount;
  const uint32_t outChannels = to_.channelCount;
  const size_t stride = buffer.stride();
  auto sample = [&](uint32_t channel, size_t frame) -> float {
    if (format.commonFormat == CommonFormat::float32)
      return buffer.floatChannelData()[channel][frame * stride];
    // 32767 becomes exactly 1.0, and -32768 falls just below -1.0.
    return static_cast<float>(buffer.int16ChannelData()[channel][frame * stride]) / 32767.0f;
  };
  // Drop what was used before growing.
  if (pendingStart_ > 0) {
    // pendingStart_ counts frames while pending_ holds single samples, hence the factor.
    pending_.erase(pending_.begin(), pending_.begin() + pendingStart_ * outChannels);
    pendingStart_ = 0;
  }
  const size_t base = pending_.size();
  pending_.resize(base + size_t{frames} * outChannels);
  float* out = pending_.data() + base;
  for (size_t f = 0; f < frames; ++f) {
    // Equal counts map one to one, and mono is copied to every output channel. Otherwise channels
    // pair up by index: from 4 to 2 the last two are dropped, and from 2 to 4 the last two are
    // silent. Stereo samples 0.5 and -0.1 mix down to 0.2.
    if (inChannels == outChannels) {
      for (uint32_t c = 0; c < outChannels; ++c) out[f * outChannels + c] = sample(c, f);
    } else if (outChannels == 1) {
      // Mixed down: the mean of the channels.
      float sum = 0;
      for (uint32_t c = 0; c < inChannels; ++c) sum += sample(c, f);
      out[f] = sum / static_cast<float>(inChannels);
    } else if (inChannels == 1) {
      for (uint32_t c = 0; c < outChannels; ++c) out[f * outChannels + c] = sample(0, f);
    } else {
      for (uint32_t c = 0; c < outChannels; ++c)
        out[f * outChannels + c] = c < inChannels ? sample(c, f) : 0.0f;
    }
  }
  return true;
}

size_t AudioConverter::produce(float* out, size_t frames, bool flush) {
  const uint32_t channels = to_.channelCount;
  // In frames: 2000 samples of 2 channels with 300 frames used leave 700.
  const size_t available = pending_.size() / channels - pendingStart_;
  const float* in = pending_.data() + pendingStart_ * channels;
  if (!resampler_) {
    const size_t n = std::min(available, frames);
    if (n > 0) std::memcpy(out, in, n * channels * sizeof(float));
    pendingStart_ += n;
    return n;
  }
  size_t used = 0, made = 0;
  // A null input tells the resampler that the input ended, and it gives out
  // what its delay holds; without input yet, it gives what it can.
  static const float none = 0;
  // Waiting input goes first even when flushing; the end is signalled only once none is left.
  const float* feed = available > 0 ? in : flush ? nullptr : &none;
  soxr_process(static_cast<soxr_t>(resampler_), feed, available, &used, out, frames, &made);
  // Input used and output made are counted apart, since the resampler can take frames and give
  // none back yet.
  pendingStart_ += used;
  return made;
}

// Fills the output as far as it can. At equal rates, with room for 100 frames and an input block
// of 160, it returns 100 and keeps 60, which the next call uses before it asks for more. Any
// failure leaves the output with length 0.
ConverterOutputStatus AudioConverter::convert(PcmBuffer& output, const InputBlock& input,
                                              std::optional<Error>* error) {
  auto fail = [&](std::string message) {
    if (error) *error = Error::from(AudioConverterError{std::move(message)});
    output.setFrameLength(0);
    return ConverterOutputStatus::error;
  };
  if (!(output.format() == to_)) return fail("The output buffer is not of the output format.");
  const uint32_t channels = to_.channelCount;
  const size_t capacity = output.frameCapacity();
  // Frames gather here as interleaved floats and reach the output only after the loop.
  std::vector<float> made(capacity * channels);
  size_t filled = 0;
  ConverterOutputStatus status = ConverterOutputStatus::haveData;
  while (filled < capacity) {
    filled += produce(made.data() + filled * channels, capacity - filled, ended_);
    if (filled == capacity) break;
    if (ended_) {
      // Everything the resampler held is out.
      status = ConverterOutputStatus::endOfStream;
      break;
    }
    const size_t waiting = pending_.size() / channels - pendingStart_;
    // Input is still waiting, so produce runs again before another block is requested.
    if (waiting > 0) continue;
    ConverterInputStatus inputStatus = ConverterInputStatus::noDataNow;
    // The count passed is the number of output frames still missing, measured at the output's
    // rate.
    const PcmBuffer* buffer = input(static_cast<uint32_t>(capacity - filled), inputStatus);
    if (inputStatus == ConverterInputStatus::endOfStream) {
      // Stays set for later calls, so the input block is not asked again while the resampler's
      // remainder is handed out.
      ended_ = true;
      continue;
    }
    // ended_ stays false here, so a later call can go on with new input.
    if (inputStatus == ConverterInputStatus::noDataNow || !buffer) {
      // What the resampler can still give from input it has.
      filled += produce(made.data() + filled * channels, capacity - filled, false);
      status =
          filled == capacity ? ConverterOutputStatus::haveData : ConverterOutputStatus::inputRanDry;
      break;
    }
    if (!take(*buffer)) return fail("The input buffer is not of the input format.");
  }
  // Into the output's sample type and layout.
  const size_t stride = output.stride();
  // Splits the interleaved frames by channel; the stride steps from one sample of a channel to its
  // next.
  for (uint32_t c = 0; c < channels; ++c) {
    for (size_t f = 0; f < filled; ++f) {
      const float value = made[f * channels + c];
      if (to_.commonFormat == CommonFormat::float32)
        output.floatChannelData()[c][f * stride] = value;
      else
        floatToInt16(&value, &output.int16ChannelData()[c][f * stride], 1);
    }
  }
  output.setFrameLength(static_cast<uint32_t>(filled));
  return status;
}

}  // namespace platform::audio
