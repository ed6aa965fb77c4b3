/*
 * Pulls known sines and edge-case samples through the converter and compares the frames that come
 * out with computed values. A list-backed functor plays the input block; it goes in through
 * std::ref, so that its place in the list survives from one conversion to the next. The equal-rate
 * test expects exact samples, since no resampler is involved. The 48 kHz to 16 kHz test follows
 * one stream through a dry spell, the flush at its end and the comparison with an ideal tone, then
 * tries formats that must be refused.
 */
#include "platform/audio/AudioConverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace platform::audio {
namespace {

// Hands each buffer of a list over once, then says the stream ended.
struct Feed {
  std::vector<std::shared_ptr<PcmBuffer>> buffers;
  size_t next = 0;
  // False leaves the stream open once the list is used up: the converter then has to report a dry
  // input and keep its tail instead of flushing it.
  bool endAfter = true;
  int asks = 0;
  const PcmBuffer* operator()(uint32_t, ConverterInputStatus& status) {
    ++asks;
    if (next < buffers.size()) {
      status = ConverterInputStatus::haveData;
      return buffers[next++].get();
    }
    status = endAfter ? ConverterInputStatus::endOfStream : ConverterInputStatus::noDataNow;
    return nullptr;
  }
};

// Channel 0 carries the tone and the others its negative, so a stereo pair sums to zero in each
// frame. `offset` is the frame at which the tone resumes, which lets consecutive buffers join
// without a jump in phase.
std::shared_ptr<PcmBuffer> sine(const PcmFormat& format, uint32_t frames, double hz,
                                uint32_t offset = 0) {
  auto buffer = PcmBuffer::make(format, frames);
  for (uint32_t c = 0; c < format.channelCount; ++c)
    for (uint32_t f = 0; f < frames; ++f)
      buffer->floatChannelData()[c][f * buffer->stride()] = static_cast<float>(
          0.5 * std::sin(2 * M_PI * hz * (f + offset) / format.sampleRate) * (c == 0 ? 1 : -1));
  buffer->setFrameLength(frames);
  return buffer;
}

TEST(AudioConverter, EqualRatesChangeOnlyLayoutAndType) {
  // Stereo of opposite channels mixes down to silence; mono spreads to
  // both channels; int16 read back is the same samples.
  const PcmFormat stereo{16000, 2, CommonFormat::float32, true};
  auto converter = AudioConverter::make(stereo, PcmFormat::pcm16k());
  ASSERT_TRUE(converter);
  Feed feed{{sine(stereo, 320, 440)}};
  auto out = PcmBuffer::make(PcmFormat::pcm16k(), 320);
  // The 320 frames fill the output exactly, so the call reports a full output even though the feed
  // has nothing left.
  EXPECT_EQ(converter->convert(*out, std::ref(feed)), ConverterOutputStatus::haveData);
  EXPECT_EQ(out->frameLength(), 320u);
  for (uint32_t i = 0; i < 320; ++i) ASSERT_EQ(out->int16ChannelData()[0][i], 0) << i;

  const PcmFormat mono{16000, 1, CommonFormat::int16, false};
  const PcmFormat planarStereo{16000, 2, CommonFormat::float32, false};
  auto spread = AudioConverter::make(mono, planarStereo);
  auto in = PcmBuffer::make(mono, 4);
  // Both ends of the int16 range and the values around zero: a scale that differs between the two
  // directions, or a clip at full scale, would change one of them.
  const int16_t values[] = {-32768, -1, 0, 32767};
  std::copy(values, values + 4, in->int16ChannelData()[0]);
  in->setFrameLength(4);
  Feed once{{in}};
  // Room for 8 frames with only 4 to come, so the conversion has to meet the end of the stream and
  // set the shorter length.
  auto wide = PcmBuffer::make(planarStereo, 8);
  EXPECT_EQ(spread->convert(*wide, std::ref(once)), ConverterOutputStatus::endOfStream);
  ASSERT_EQ(wide->frameLength(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(wide->floatChannelData()[0][i], wide->floatChannelData()[1][i]);
    int16_t back = 0;
    floatToInt16(&wide->floatChannelData()[0][i], &back, 1);
    EXPECT_EQ(back, values[i]);
  }
}

TEST(AudioConverter, ResamplingCarriesStateAndFlushesAtTheEnd) {
  const PcmFormat in48{48000, 1, CommonFormat::float32, false};
  const PcmFormat out16{16000, 1, CommonFormat::float32, false};
  auto converter = AudioConverter::make(in48, out16);
  ASSERT_TRUE(converter);
  Feed feed;
  feed.endAfter = false;
  // Block b starts at frame b * 4800, so the ten blocks form one unbroken second: 48000 frames in,
  // which is 16000 at the output rate.
  for (uint32_t b = 0; b < 10; ++b) feed.buffers.push_back(sine(in48, 4800, 300, b * 4800));
  auto out = PcmBuffer::make(out16, 1600);
  size_t total = 0;
  std::vector<float> sound;
  // Ten outputs of 1600 frames have room for the whole second, so a smaller total comes from
  // frames held back and not from lack of space.
  for (int call = 0; call < 10; ++call) {
    const auto status = converter->convert(*out, std::ref(feed));
    EXPECT_TRUE(status == ConverterOutputStatus::haveData ||
                status == ConverterOutputStatus::inputRanDry);
    total += out->frameLength();
    sound.insert(sound.end(), out->floatChannelData()[0],
                 out->floatChannelData()[0] + out->frameLength());
  }
  EXPECT_LT(total, 16000u) << "the resampler holds its delay";
  // The same feed now answers that the stream has ended, which lets the converter push out the
  // frames it held back.
  feed.endAfter = true;
  ConverterOutputStatus status;
  do {
    status = converter->convert(*out, std::ref(feed));
    total += out->frameLength();
    sound.insert(sound.end(), out->floatChannelData()[0],
                 out->floatChannelData()[0] + out->frameLength());
  } while (status == ConverterOutputStatus::haveData);
  EXPECT_EQ(status, ConverterOutputStatus::endOfStream);
  EXPECT_EQ(total, 16000u) << "one second in, one second out";
  // A 300 Hz tone still: compare with the ideal one away from the edges.
  double error = 0, signal = 0;
  // Sample i is compared with the ideal at the same i, so a leftover delay would count as error
  // just as distortion does. Leaving out 1000 frames at each end avoids the resampler's edge
  // effects.
  for (size_t i = 1000; i < 15000; ++i) {
    const double ideal = 0.5 * std::sin(2 * M_PI * 300 * i / 16000.0);
    error += (sound[i] - ideal) * (sound[i] - ideal);
    signal += ideal * ideal;
  }
  // Above 60 dB the error has less than a millionth of the tone's energy.
  EXPECT_GT(10 * std::log10(signal / error), 60.0);

  // A buffer of another format, or an output of another format, fails.
  Feed wrong{{sine(out16, 100, 300)}};
  std::optional<Error> failure;
  EXPECT_EQ(AudioConverter::make(in48, out16)->convert(*out, std::ref(wrong), &failure),
            ConverterOutputStatus::error);
  EXPECT_TRUE(failure);
  // The output is in the converter's input format here, so the call has to fail whatever the feed
  // would say.
  auto other = PcmBuffer::make(in48, 100);
  EXPECT_EQ(converter->convert(*other, std::ref(feed)), ConverterOutputStatus::error);
  EXPECT_FALSE(AudioConverter::make(PcmFormat{0, 1}, out16));
}

}  // namespace
}  // namespace platform::audio
