/*
 * Runs the recorder on WAV files under virtual time and checks what its delegate receives. The
 * first test compares the collected 16 kHz samples with a conversion of the same file by sox, in
 * length, noise level and alignment. The second walks through start, pause and stop to see when a
 * converter is in place, then checks the engine's refusal of a second tap and the failure for a
 * missing file. The sox and soxi commands have to be installed.
 */
#include "SpeechKit/Recording/AudioEngineRecorder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "platform/dispatch/testing/VirtualTimeTest.h"
#include "platform/files/testing/Command.h"
#include "platform/files/testing/TemporaryHome.h"

namespace speechkit {
namespace {

namespace fs = std::filesystem;
using platform::audio::PcmFormat;

fs::path fixture(const std::string& name) { return fs::path(STILORA_SPEECH_FIXTURES) / name; }

// Copies the filled samples out during the callback and notes each buffer's capacity separately,
// since the capacity shows how the recorder sized its output. Reading channel 0 as 16-bit suits
// the mono pcm16k format used here.
struct Collector final : AudioEngineRecorderDelegate {
  std::vector<int16_t> samples;
  std::vector<uint32_t> capacities;
  void audioEngineRecorderDidRecord(AudioEngineRecorder&,
                                    const platform::audio::PcmBuffer& buffer) override {
    capacities.push_back(buffer.frameCapacity());
    const int16_t* data = buffer.int16ChannelData()[0];
    samples.insert(samples.end(), data, data + buffer.frameLength());
  }
};

std::vector<int16_t> readShorts(const fs::path& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  EXPECT_NE(file, nullptr) << path;
  if (!file) return {};
  // sf_read_short counts single samples, not frames, so the room is frames times channels.
  std::vector<int16_t> out(static_cast<size_t>(info.frames * info.channels));
  sf_read_short(file, out.data(), static_cast<sf_count_t>(out.size()));
  sf_close(file);
  return out;
}

// The caller keeps i + lag inside b. With from = 400 and lag = -320 the first index read is 80;
// the negative lag wraps in unsigned arithmetic, but the sum still comes out right.
double correlation(const std::vector<int16_t>& a, const std::vector<int16_t>& b, int lag,
                   size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(a[i]) * b[i + lag];
  return sum;
}

class AudioEngineRecorderTest : public platform::dispatch::testing::VirtualTimeTest {
 protected:
  platform::files::testing::TemporaryHome home_;
};

TEST_F(AudioEngineRecorderTest, ConvertsTappedBuffersTo16kWithoutRepeats) {
  struct Case {
    const char* file;
    double rate;
  };
  for (const Case& c : {Case{"phrase-48k-stereo.wav", 48000}, Case{"phrase-44k.wav", 44100}}) {
    SCOPED_TRACE(c.file);
    auto collector = std::make_shared<Collector>();
    AudioEngineRecorder recorder(PcmFormat::pcm16k(),
                                 platform::audio::makeWavFileSource(fixture(c.file)));
    recorder.setDelegate(collector);
    ASSERT_TRUE(recorder.start().isSuccess());
    EXPECT_TRUE(recorder.running());
    advance(10.0);  // past the end of the file
    recorder.stop();
    ASSERT_FALSE(collector->capacities.empty());
    // A tenth of a second goes in, 4800 or 4410 frames, and the same tenth is 1600 frames at 16
    // kHz.
    EXPECT_EQ(collector->capacities.front(), 1600u) << c.rate / 10 << " frames in";

    const double seconds = std::stod(
        platform::files::testing::commandOutput("soxi -D '" + fixture(c.file).string() + "'"));
    const double expected = seconds * 16000;
    // The tolerance of 1600 samples is 0.1 s, one full output buffer, either way.
    EXPECT_LE(collector->samples.size(), expected + 1600);
    EXPECT_GE(collector->samples.size(), expected - 1600) << "no more lost than the delay";

    const fs::path ref = home_.path() / "ref.wav";
    // -D turns off dithering, which would add random noise to the reference; the other options
    // match the recorder's mono 16-bit output at 16 kHz.
    platform::files::testing::commandOutput("sox -D '" + fixture(c.file).string() +
                                            "' -c 1 -r 16000 -b 16 '" + ref.string() + "'");
    const auto reference = readShorts(ref);
    const auto& ours = collector->samples;
    const size_t n = std::min(ours.size(), reference.size()) - 400;
    double signal = 0, noise = 0;
    for (size_t i = 0; i < n; ++i) {
      signal += static_cast<double>(reference[i]) * reference[i];
      noise += (static_cast<double>(ours[i]) - reference[i]) *
               (static_cast<double>(ours[i]) - reference[i]);
    }
    // 40 dB means the squared error is at most a ten-thousandth of the signal's energy. The floor
    // of 1.0 avoids dividing by zero when both agree exactly.
    EXPECT_GE(10 * std::log10(signal / std::max(noise, 1.0)), 40.0);
    // The best alignment is no shift: nothing was repeated or skipped.
    const double atZero = correlation(ours, reference, 0, 400, n - 400);
    // The shifts are one sample, 10 ms and 20 ms each way at 16 kHz. Leaving 400 samples out at
    // both ends of the range keeps the shifted index within the reference.
    for (int lag : {-320, -160, -1, 1, 160, 320})
      EXPECT_GT(atZero, correlation(ours, reference, lag, 400, n - 400)) << lag;
  }
}

TEST_F(AudioEngineRecorderTest, PreparesOnceUntilStopped) {
  AudioEngineRecorder recorder(PcmFormat::pcm16k(),
                               platform::audio::makeWavFileSource(fixture("phrase-44k.wav")));
  EXPECT_FALSE(recorder.prepared());
  ASSERT_TRUE(recorder.start().isSuccess());
  EXPECT_TRUE(recorder.prepared());
  recorder.pause();
  EXPECT_FALSE(recorder.running());
  EXPECT_TRUE(recorder.prepared()) << "pause keeps the converter";
  ASSERT_TRUE(recorder.start().isSuccess());
  recorder.stop();
  EXPECT_FALSE(recorder.prepared());
  // stop also removed the tap, so this start has to install a new one besides making a converter.
  ASSERT_TRUE(recorder.start().isSuccess());
  EXPECT_TRUE(recorder.prepared()) << "start after stop prepares again";
  recorder.stop();

  // The engine is used directly here to show the rule that makes prepare ask hasTap before it
  // installs a tap.
  platform::audio::AudioEngine engine(
      platform::audio::makeWavFileSource(fixture("phrase-44k.wav")));
  auto& node = engine.inputNode();
  EXPECT_EQ(node.outputFormat(0).sampleRate, 44100);
  EXPECT_TRUE(node.installTap(0, 1024, node.outputFormat(0), [](const auto&) {}));
  EXPECT_FALSE(node.installTap(0, 1024, node.outputFormat(0), [](const auto&) {}))
      << "a second tap is refused";

  // Building the recorder reports nothing about the missing file; the failure comes out of start.
  AudioEngineRecorder missing(PcmFormat::pcm16k(),
                              platform::audio::makeWavFileSource(fixture("no-such.wav")));
  EXPECT_TRUE(missing.start().isFailure());
}

}  // namespace
}  // namespace speechkit
