/*
 * Checks the decoder against recorded fixtures, using the soxi command as an independent witness
 * for rate, channels and duration. The other tests cover what must be refused, a file cut short,
 * the exact size limit and the moment at which libsndfile gets loaded. Running them needs the
 * fixture directory set at build time and soxi on the path.
 */
#include "platform/audio/AudioDecoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/audio/testing/AudioTesting.h"
#include "platform/core/LazyLibrary.h"
#include "platform/files/testing/Command.h"

namespace platform::audio {
namespace {

namespace fs = std::filesystem;

fs::path fixture(const std::string& name) { return fs::path(STILORA_SPEECH_FIXTURES) / name; }

using testing::readBytes;

// Runs soxi with one option and reads its printed answer as a number: -r gives the rate, -c the
// channels and -D the seconds. The quotes keep a path with spaces in one piece for the shell.
double soxi(const std::string& option, const fs::path& path) {
  return std::stod(files::testing::commandOutput("soxi " + option + " '" + path.string() + "'"));
}

// Empty for a success and also for a failure of another error type, so a comparison with a certain
// code fails in both cases.
std::optional<AudioDecoderError::Code> errorCode(const Result<DecodedAudio>& result) {
  if (result.isSuccess()) return std::nullopt;
  const auto* error = result.failureError().as<AudioDecoderError>();
  return error ? std::optional(error->code) : std::nullopt;
}

// Every fixture reads as soxi (another decoder) reads it.
TEST(AudioDecoder, FixturesDecodeAsSoxiReadsThem) {
  for (const char* name :
       {"hello.mp3", "long.mp3", "vbr.mp3", "id3.mp3", "pcm-u8-mono-8k.wav", "pcm-s16-mono-16k.wav",
        "pcm-s16-stereo-44k.wav", "pcm-s24-mono-48k.wav", "pcm-f32-stereo-22k.wav"}) {
    SCOPED_TRACE(name);
    const auto result = decodeAudio(readBytes(fixture(name)));
    ASSERT_TRUE(result.isSuccess()) << result.failureError().message();
    const DecodedAudio& audio = result.successValue();
    EXPECT_EQ(audio.sampleRate, soxi("-r", fixture(name)));
    EXPECT_EQ(audio.channels, soxi("-c", fixture(name)));
    // The tolerance leaves room for decoders that treat the padding at the edges of an MP3
    // differently.
    EXPECT_NEAR(audio.duration(), soxi("-D", fixture(name)), 0.1);
    EXPECT_EQ(audio.samples.size(), static_cast<size_t>(audio.frameCount() * audio.channels));
    float peak = 0;
    for (float sample : audio.samples) peak = std::max(peak, std::fabs(sample));
    EXPECT_GT(peak, 0.05f);  // speech, not silence
    EXPECT_LE(peak, 1.0f);
  }
}

// A fresh process (the death-test child re-runs only this test) maps
// libsndfile when it first decodes, not at start: a keyboard that never
// plays a sound does not pay for it and its codecs.
TEST(AudioDecoderDeathTest, LibsndfileIsMappedOnlyOnceSoundIsDecoded) {
  // This style runs the binary anew for the child, where a plain fork would inherit libraries that
  // earlier tests had already loaded.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const LazyLibrary sndfile("libsndfile.so.1");
        const bool atStart = sndfile.isLoaded();
        const bool decoded = decodeAudio(readBytes(fixture("pcm-s16-mono-16k.wav"))).isSuccess();
        std::fprintf(stderr, "start=%d decoded=%d after=%d\n", atStart, decoded,
                     sndfile.isLoaded());
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "start=0 decoded=1 after=1");
}

TEST(AudioDecoder, WhatIsNoAudioIsRefused) {
  const auto hello = readBytes(fixture("hello.mp3"));
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // Each case is held to the decoder's error domain and not to a code, since an input may fail
  // either when it is opened or when no frame can be read.
  const Case cases[] = {
      {"HTML", readBytes(fixture("not-audio.html"))},
      {"random bytes", readBytes(fixture("random.bin"))},
      {"empty", {}},
      {"MP3 cut to 100 bytes", std::vector<uint8_t>(hello.begin(), hello.begin() + 100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = decodeAudio(c.bytes);
    ASSERT_TRUE(result.isFailure());
    EXPECT_EQ(result.failureError().domain(), AudioDecoderError::errorDomain);
  }
}

TEST(AudioDecoder, MP3CutInTheMiddleGivesThePartBeforeTheCut) {
  const auto whole = decodeAudio(readBytes(fixture("hello.mp3")));
  const auto cut = decodeAudio(readBytes(fixture("truncated.mp3")));
  ASSERT_TRUE(whole.isSuccess());
  ASSERT_TRUE(cut.isSuccess()) << cut.failureError().message();
  // Wide bounds: they show that a good part was decoded and that the missing part was not made up,
  // without tying the test to the exact place of the cut.
  EXPECT_GT(cut.successValue().duration(), 0.2 * whole.successValue().duration());
  EXPECT_LT(cut.successValue().duration(), 0.8 * whole.successValue().duration());
}

TEST(AudioDecoder, InputOverTheLimitFailsBeforeDecoding) {
  // A valid WAV header in front, so that only the size can refuse it.
  auto bytes = readBytes(fixture("pcm-s16-mono-16k.wav"));
  // One byte over 32 MiB, or 33,554,433 bytes, must be refused; the same data at exactly
  // 33,554,432 must get past the size check. What the decoder makes of the zeros after the sound
  // is left open, so the second check only excludes the size error.
  bytes.resize(kMaximumEncodedBytes + 1, 0);
  EXPECT_EQ(errorCode(decodeAudio(bytes)), AudioDecoderError::Code::tooLarge);
  bytes.resize(kMaximumEncodedBytes);
  EXPECT_NE(errorCode(decodeAudio(bytes)), AudioDecoderError::Code::tooLarge);
}

}  // namespace
}  // namespace platform::audio
