#include "SpeechKit/Recording/PCMEncoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "SpeechKit/Recording/PCMBufferAccess.h"

namespace speechkit {
namespace {

using platform::audio::CommonFormat;
using platform::audio::PcmBuffer;
using platform::audio::PcmFormat;

const PcmFormat float16k{16000, 1, CommonFormat::float32, false};

std::shared_ptr<PcmBuffer> floatBuffer(const PcmFormat& format, const std::vector<float>& samples,
                                       uint32_t capacity = 0) {
  const auto frames = static_cast<uint32_t>(samples.size() / format.channelCount);
  auto buffer = PcmBuffer::make(format, capacity ? capacity : frames);
  for (uint32_t c = 0; c < format.channelCount; ++c)
    for (uint32_t f = 0; f < frames; ++f)
      buffer->floatChannelData()[c][f * buffer->stride()] =
          samples[format.interleaved ? f * format.channelCount + c : c * frames + f];
  buffer->setFrameLength(frames);
  return buffer;
}

std::vector<size_t> chunkSizes(PCMEncoder& encoder, const PcmBuffer& buffer,
                               std::vector<int16_t>* samples = nullptr) {
  std::vector<size_t> sizes;
  encoder.encodeBuffer(buffer, [&](std::span<const uint8_t> chunk) {
    sizes.push_back(chunk.size());
    if (samples) {
      const size_t at = samples->size();
      samples->resize(at + chunk.size() / 2);
      std::memcpy(samples->data() + at, chunk.data(), chunk.size());
    }
  });
  return sizes;
}

TEST(PCMConversion, FloatToInt16ScalesRoundsAndSaturates) {
  const std::vector<float> in = {0.5f,
                                 -1.0f,
                                 1.0f,
                                 0.0f,
                                 1.5f,
                                 -2.0f,
                                 std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::infinity()};
  const std::vector<int16_t> expected = {16384, -32767, 32767, 0, 32767, -32768, 0, 32767};
  auto buffer = floatBuffer(float16k, in);
  auto converted = int16BufferForChannelFromFloat32(*buffer, 0);
  buffer.reset();  // the samples are the caller's now
  ASSERT_TRUE(converted);
  EXPECT_EQ(*converted, expected);
}

TEST(PCMConversion, ChannelViews) {
  auto mono = PcmBuffer::make(float16k, 1600);
  mono->setFrameLength(100);
  ASSERT_TRUE(float32BufferForChannel(*mono, 0));
  EXPECT_EQ(float32BufferForChannel(*mono, 0)->size(), 1600u) << "the capacity, not the length";
  EXPECT_FALSE(float32BufferForChannel(*mono, 1));
  EXPECT_FALSE(int16BufferForChannel(*mono, 0)) << "no 16-bit samples in a float buffer";
  EXPECT_FALSE(int16BufferForChannelFromFloat32(*mono, 1));
  EXPECT_EQ(getFloatDataForChannel(*mono, 0).size(), 6400u);

  auto pcm = PcmBuffer::make(PcmFormat::pcm16k(), 320);
  ASSERT_TRUE(int16BufferForChannel(*pcm, 0));
  EXPECT_EQ(int16BufferForChannel(*pcm, 0)->size(), 320u);
  EXPECT_FALSE(int16BufferForChannel(*pcm, 1));
  EXPECT_FALSE(float32BufferForChannel(*pcm, 0));
  EXPECT_TRUE(getFloatDataForChannel(*pcm, 0).empty());

  // Interleaved stereo: each view covers every interleaved sample, and no
  // copy reads past the buffer.
  const PcmFormat stereo{48000, 2, CommonFormat::float32, true};
  auto both = floatBuffer(stereo, {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(both->stride(), 2u);
  EXPECT_EQ(float32BufferForChannel(*both, 1)->front(), 2.0f);
  EXPECT_EQ(float32BufferForChannel(*both, 0)->size(), 6u);
  EXPECT_EQ(getFloatDataForChannel(*both, 1).size(), 20u);

  // Two 16 kHz formats: equal, and two values.
  const PcmFormat a = PcmFormat::pcm16k(), b = PcmFormat::pcm16k();
  EXPECT_EQ(a, b);
  EXPECT_NE(&a, &b);
  EXPECT_EQ(a, (PcmFormat{16000, 1, CommonFormat::int16, false}));
}

TEST(PCMEncoder, ChunksOfAtMost3000BytesFromAnOutputSizedOnce) {
  struct Case {
    uint32_t frames;
    std::vector<size_t> chunks;
  };
  for (const Case& c : {Case{1600, {3000, 200}}, Case{3200, {3000, 3000, 400}}}) {
    SCOPED_TRACE(c.frames);
    PCMEncoder encoder;
    std::vector<float> samples(c.frames);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = std::sin(0.01f * i) * 0.5f;
    std::vector<int16_t> out;
    EXPECT_EQ(chunkSizes(encoder, *floatBuffer(float16k, samples), &out), c.chunks);
    // Equal rates: the samples themselves, converted.
    std::vector<int16_t> expected(samples.size());
    platform::audio::floatToInt16(samples.data(), expected.data(), samples.size());
    EXPECT_EQ(out, expected);
    ASSERT_TRUE(encoder.convertBuffer());
    EXPECT_EQ(encoder.convertBuffer()->frameCapacity(), c.frames);
  }
  // A later, larger buffer fills the first buffer's room.
  PCMEncoder encoder;
  chunkSizes(encoder, *floatBuffer(float16k, std::vector<float>(1600, 0.1f)));
  EXPECT_EQ(chunkSizes(encoder, *floatBuffer(float16k, std::vector<float>(3200, 0.1f))),
            (std::vector<size_t>{3000, 200}));
  // What did not fit comes with the next call, and then nothing is left: a
  // conversion that makes nothing calls nothing.
  auto empty = PcmBuffer::make(float16k, 1600);
  EXPECT_EQ(chunkSizes(encoder, *empty), (std::vector<size_t>{3000, 200}));
  EXPECT_TRUE(chunkSizes(encoder, *empty).empty());
  // Nor does a buffer of another format than the first.
  EXPECT_TRUE(chunkSizes(encoder, *PcmBuffer::make(PcmFormat::pcm16k(), 1600)).empty());
}

TEST(PCMEncoder, ResampledSpeechIsNeverRepeated) {
  // A slow ramp over 48 kHz buffers: resampled, it keeps rising; a buffer
  // converted twice would show as a step back.
  const PcmFormat in48{48000, 1, CommonFormat::float32, false};
  constexpr int buffers = 20, frames = 4800;
  PCMEncoder encoder;
  std::vector<int16_t> out;
  for (int b = 0; b < buffers; ++b) {
    std::vector<float> ramp(frames);
    for (int i = 0; i < frames; ++i)
      ramp[i] = 0.9f * static_cast<float>(b * frames + i) / (buffers * frames);
    chunkSizes(encoder, *floatBuffer(in48, ramp), &out);
  }
  EXPECT_LE(out.size(), size_t{buffers} * frames / 3);
  EXPECT_GE(out.size(), size_t{buffers} * frames / 3 - 1600) << "no more lost than the delay";
  // Past the resampler's first ringing, each sample is at least the one
  // before it, give or take a unit of rounding.
  for (size_t i = 200; i < out.size(); ++i) ASSERT_GE(out[i] + 2, out[i - 1]) << i;
  EXPECT_GT(out.back(), 25000);
}

}  // namespace
}  // namespace speechkit
