/*
 * Checks how a player reports the end of a play: one finish, one error, or nothing after a stop.
 * The fixture's cases run on virtual time, so advance() moves the paced outputs along and the
 * recorder's events can be compared at exact moments. Two cases use WAV output, one to measure the
 * loudness of what was played and one to make opening fail. The thread case runs on the real
 * clock.
 */
#include "platform/audio/AudioPlayer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/testing/AudioTesting.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/testing/VirtualTimeTest.h"
#include "platform/files/testing/Command.h"
#include "platform/files/testing/TemporaryHome.h"

namespace platform::audio {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> fixture(const std::string& name) {
  return testing::readBytes(fs::path(STILORA_SPEECH_FIXTURES) / name);
}

using Recorder = testing::RecordingPlayerDelegate;
using testing::soxRmsDecibels;

class AudioPlayerTest : public dispatch::testing::VirtualTimeTest {
 protected:
  // The player keeps its delegate weakly, so the recorder lives in the fixture, and several
  // players in one test write to the same list.
  std::shared_ptr<AudioPlayer> player(std::shared_ptr<AudioOutput> output) {
    auto made = AudioPlayer::make(fixture("hello.mp3"), std::move(output));
    EXPECT_TRUE(made.isSuccess());
    made.successValue()->setDelegate(recorder);
    return made.successValue();
  }

  files::testing::TemporaryHome home;
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(AudioPlayerTest, FinishesWhenTheDurationHasPassedAndNotBefore) {
  {
    auto early = player(std::make_shared<NullOutput>());
    ASSERT_TRUE(early->play());
    EXPECT_TRUE(early->isPlaying());
    advance(early->duration() - 0.01);
    EXPECT_TRUE(recorder->events.empty());
    early->stop();
  }
  auto exact = player(std::make_shared<NullOutput>());
  ASSERT_TRUE(exact->play());
  advance(exact->duration());
  EXPECT_EQ(recorder->events, std::vector<std::string>{"finished"});
  EXPECT_FALSE(exact->isPlaying());
  // Time beyond the end would bring out a second finish if there were one.
  advance(5);
  EXPECT_EQ(recorder->events.size(), 1u);
}

TEST_F(AudioPlayerTest, StopSendsNothing) {
  auto stopped = player(std::make_shared<NullOutput>());
  ASSERT_TRUE(stopped->play());
  advance(0.2);
  stopped->stop();
  EXPECT_FALSE(stopped->isPlaying());
  advance(5);
  EXPECT_TRUE(recorder->events.empty());
}

TEST_F(AudioPlayerTest, VolumeChangedHalfwayLowersTheSecondHalf) {
  const fs::path steady = home.path() / "steady.wav";
  const fs::path halved = home.path() / "halved.wav";
  double half = 0;
  for (const auto& [file, change] : {std::pair(steady, false), std::pair(halved, true)}) {
    auto playing = player(std::make_shared<WavFileOutput>(file));
    half = playing->duration() / 2;
    ASSERT_TRUE(playing->play());
    advance(half);
    if (change) playing->setVolume(0.5f);
    // The extra tenth of a second carries the play past its end, so that the finish is recorded
    // and the file closed before it is measured.
    advance(half + 0.1);
  }
  ASSERT_EQ(recorder->events, (std::vector<std::string>{"finished", "finished"}));
  // Past the half by more than one output period, the same sound is 6 dB down.
  const double from = half + 0.05;
  // Halving the amplitude lowers the level by 20 * log10(2), about 6.02 dB.
  EXPECT_NEAR(soxRmsDecibels(steady, from) - soxRmsDecibels(halved, from), 6.02, 0.5);
  // Before the change both are the same sound.
  EXPECT_NEAR(soxRmsDecibels(steady, 0, half - 0.01) - soxRmsDecibels(halved, 0, half - 0.01), 0,
              0.05);
}

// An output that breaks after a number of frames.
class BreakingOutput final : public PacedOutput {
 public:
  explicit BreakingOutput(size_t framesBeforeFailure) : left_(framesBeforeFailure) {}

 protected:
  Result<void> consume(const float*, size_t count) override {
    // The chunk that would use up the allowance is refused whole: with 4000 left and chunks of
    // 1000, three pass and the fourth fails. The subtraction below therefore cannot wrap.
    if (count >= left_) return Result<void>::failure(Error::text("the device went away"));
    left_ -= count;
    return Result<void>::success();
  }

 private:
  size_t left_;
};

TEST_F(AudioPlayerTest, OutputFailureMidwayIsOneErrorCallback) {
  auto breaking = player(std::make_shared<BreakingOutput>(4000));
  ASSERT_TRUE(breaking->play());
  // Runs a second past the sound's length, so a finish following the error would show up in the
  // list.
  advance(breaking->duration() + 1);
  EXPECT_EQ(recorder->events, std::vector<std::string>{"error Text"});
  EXPECT_FALSE(breaking->isPlaying());
}

TEST_F(AudioPlayerTest, OutputThatCannotOpenGivesFalseAndOneCallback) {
  // The parent directory is not there, so the file cannot be created and start itself fails.
  auto unopened = player(std::make_shared<WavFileOutput>(home.path() / "missing" / "out.wav"));
  EXPECT_FALSE(unopened->play());
  // The error is posted to the main queue even when play() returns false, so the loop must run
  // before the recorder sees it.
  runUntilIdle();
  EXPECT_EQ(recorder->events,
            std::vector<std::string>{"error " + std::string(AudioOutputError::errorDomain)});
  EXPECT_FALSE(unopened->isPlaying());
}

// On the real clock, with the output's own thread: stops, restarts and
// volume changes from another thread while the main loop runs end in one
// finish for the play that runs out, and nothing for those stopped.
TEST(AudioPlayerThreads, StopsAndVolumeFromAnotherThread) {
  auto made = AudioPlayer::make(fixture("pcm-u8-mono-8k.wav"), std::make_shared<NullOutput>());
  ASSERT_TRUE(made.isSuccess());
  auto player = made.successValue();
  auto recorder = std::make_shared<Recorder>();
  player->setDelegate(recorder);
  std::thread other([&] {
    for (int i = 0; i < 50; ++i) {
      player->play();
      player->setVolume(static_cast<float>(i % 10) / 10);
      player->stop();
    }
    // Seeking to the last 50 ms keeps the final play short on the real clock.
    player->setCurrentTime(player->duration() - 0.05);
    player->play();
  });
  other.join();
  // The finish is delivered by the main queue, which this call runs.
  EXPECT_TRUE(dispatch::RunLoop::main().runUntil([&] { return !recorder->events.empty(); }, 30));
  EXPECT_EQ(recorder->events, std::vector<std::string>{"finished"});
}

TEST(AudioPlayer, BytesThatAreNoAudioMakeNoPlayer) {
  // Decoding comes before the output is looked at, so a null output plays no part here.
  const auto made = AudioPlayer::make(fixture("not-audio.html"), nullptr);
  ASSERT_TRUE(made.isFailure());
  EXPECT_EQ(made.failureError().domain(), AudioDecoderError::errorDomain);
}

}  // namespace
}  // namespace platform::audio
