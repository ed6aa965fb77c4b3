/*
 * Tests ALSA playback without a sound card, along with the choice of an output from its configured
 * name. The playback test sends a decoded clip through a player into alsa-lib's file device, then
 * measures the written WAV with the sox tools. The others cover a device that does not open and
 * names that select no output.
 */
#include "platform/audio/AlsaOutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/audio/AudioPlayer.h"
#include "platform/audio/testing/AudioTesting.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/files/testing/Command.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/systemlog/testing/CapturedSystemLog.h"

namespace platform::audio {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> fixture(const std::string& name) {
  return testing::readBytes(fs::path(STILORA_SPEECH_FIXTURES) / name);
}

// Halving the level takes off about 6.02 dB; a level of 0 gives minus infinity.
double decibels(double rms) { return 20 * std::log10(rms); }

// Sums in double over the samples of all channels together, so a long clip loses little precision.
// The audio must not be empty, as the sum is divided by the sample count.
double rmsOf(const DecodedAudio& audio) {
  double sum = 0;
  for (float sample : audio.samples) sum += double(sample) * sample;
  return std::sqrt(sum / static_cast<double>(audio.samples.size()));
}

using Recorder = testing::RecordingPlayerDelegate;
using testing::soxRmsDecibels;

// No sound card needed: alsa-lib's own file PCM writes what is played to a
// WAV over its null PCM.
TEST(AlsaOutput, PlaysIntoAlsaLibsFileDevice) {
  files::testing::TemporaryHome home;
  for (const float volume : {1.0f, 0.25f}) {
    SCOPED_TRACE(volume);
    // The volume is part of the name, as in out-0.250000.wav, so the second round does not measure
    // the first one's file.
    const fs::path out = home.path() / ("out-" + std::to_string(volume) + ".wav");
    auto made = AudioPlayer::make(
        fixture("hello.mp3"),
        std::make_shared<AlsaOutput>("file:FILE=" + out.string() + ",FORMAT=wav"));
    ASSERT_TRUE(made.isSuccess());
    auto player = made.successValue();
    auto recorder = std::make_shared<Recorder>();
    player->setDelegate(recorder);
    player->setVolume(volume);
    ASSERT_TRUE(player->play());
    // The main run loop has to run here for the player's end event to reach the delegate.
    ASSERT_TRUE(dispatch::RunLoop::main().runUntil([&] { return !recorder->events.empty(); }, 60));
    EXPECT_EQ(recorder->events, std::vector<std::string>{"finished"});

    const auto& source = player->audio();
    EXPECT_EQ(std::stod(files::testing::commandOutput("soxi -r '" + out.string() + "'")),
              source.sampleRate);
    EXPECT_NEAR(std::stod(files::testing::commandOutput("soxi -D '" + out.string() + "'")),
                source.duration(), 0.1);
    // The volume scales the expected level: 0.25 lowers it by about 12 dB, far more than the 0.5
    // dB allowed, so an ignored volume would fail.
    EXPECT_NEAR(soxRmsDecibels(out), decibels(rmsOf(source) * volume), 0.5);
  }
}

TEST(AlsaOutput, DeviceThatDoesNotOpenFailsTheStart) {
  AlsaOutput output("no-such-device-here");
  struct Silent final : AudioSource {
    size_t render(float*, size_t) override { return 0; }
  };
  // The source is never asked for frames, because start returns before it makes a thread.
  const auto started = output.start(22050, 1, std::make_shared<Silent>(), {});
  ASSERT_TRUE(started.isFailure());
  EXPECT_EQ(started.failureError().domain(), AudioOutputError::errorDomain);
}

TEST(AudioOutputs, ConfiguredNames) {
  systemlog::testing::CapturedSystemLog log;
  EXPECT_TRUE(std::dynamic_pointer_cast<NullOutput>(makeOutput("null")));
  EXPECT_TRUE(std::dynamic_pointer_cast<WavFileOutput>(makeOutput("wav:/tmp/x.wav")));
  // alsa-lib's null device opens without hardware, so this yields a real AlsaOutput and no log
  // entry.
  EXPECT_TRUE(std::dynamic_pointer_cast<AlsaOutput>(makeOutput("alsa:null")));
  EXPECT_TRUE(log.entries().empty());
  // A device that does not open plays into nothing, and says so once.
  EXPECT_TRUE(std::dynamic_pointer_cast<NullOutput>(makeOutput("alsa:no-such-device-here")));
  EXPECT_EQ(log.entries().size(), 1u);
  // An empty name, a WAV output without a path, an unknown word and a name without the colon all
  // give null.
  for (const char* unknown : {"", "wav:", "speaker", "alsa-default"}) {
    EXPECT_FALSE(makeOutput(unknown)) << unknown;
  }
}

}  // namespace
}  // namespace platform::audio
