/*
 * Tests the cue sounds on a virtual clock that each timed test moves on with advance(). The
 * built-in texts are compared with the wav files they stand for, completions are counted across a
 * restart and across outputs that fail, and volume is measured in the wav files the sounds are
 * rendered to.
 */
#include "SpeechKit/Recording/SpeechRecorderSound.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "FoundationKit/Utilities/Base64.h"
#include "platform/audio/testing/AudioTesting.h"
#include "platform/dispatch/testing/VirtualTimeTest.h"
#include "platform/files/testing/Command.h"
#include "platform/files/testing/TemporaryHome.h"

namespace speechkit {
namespace {

namespace fs = std::filesystem;
using Name = SpeechRecorderSound::SoundName;

// Refuses to open, or fails after taking `failAfter` frames.
class FailingOutput final : public platform::audio::PacedOutput {
 public:
  explicit FailingOutput(bool refuse, size_t failAfter = 0)
      : refuse_(refuse), failAfter_(failAfter) {}

 protected:
  platform::Result<void> open(int, int) override {
    // The count starts again at each open, so an output that is reopened gets its full allowance.
    taken_ = 0;
    if (refuse_) return platform::Result<void>::failure(platform::Error::text("no output device"));
    return platform::Result<void>::success();
  }
  platform::Result<void> consume(const float*, size_t count) override {
    // The total is compared after adding, so exactly failAfter_ frames still succeed and the call
    // that goes past them fails as a whole.
    taken_ += count;
    if (taken_ > failAfter_)
      return platform::Result<void>::failure(platform::Error::text("the device went away"));
    return platform::Result<void>::success();
  }

 private:
  bool refuse_;
  size_t failAfter_;
  size_t taken_ = 0;
};

TEST(SpeechRecorderSounds, ThreeDistinctHalfSecondCues) {
  std::set<std::vector<uint8_t>> seen;
  for (auto [name, file] : {std::pair{Name::start, "start.wav"}, std::pair{Name::stop, "stop.wav"},
                            std::pair{Name::cancel, "cancel.wav"}}) {
    SCOPED_TRACE(file);
    const auto text = SpeechRecorderSound::base64Text(name);
    // The sizes follow from the format: 22050 frames of 2 channels at 2 bytes are 88200 bytes, and
    // a 44-byte wav header makes 88244. Base64 writes 4 characters for every 3 bytes begun, so
    // 29415 groups give 117660.
    EXPECT_EQ(text.size(), 117660u);
    const auto bytes = foundationkit::base64Decode(text);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 88244u);
    const fs::path path = fs::path(STILORA_FEEDBACK_SOUNDS) / file;
    EXPECT_EQ(platform::audio::testing::readBytes(path), *bytes) << "the text is the file";
    // Prints channels, frame rate, bits per sample and frames; 22050 frames at 44100 a second are
    // the half second that the other tests count on.
    EXPECT_EQ(platform::files::testing::commandOutput(
                  "python3 -c \"import wave; w = wave.open('" + path.string() +
                  "'); print(w.getnchannels(), w.getframerate(), w.getsampwidth() * 8, "
                  "w.getnframes())\""),
              "2 44100 16 22050");
    seen.insert(*bytes);
  }
  // A set drops duplicates, so three entries mean that no two cues have the same bytes.
  EXPECT_EQ(seen.size(), 3u);
  auto refused = SpeechRecorderSound::fromBase64("not base64 at all!", nullptr);
  ASSERT_TRUE(refused.isFailure());
  EXPECT_EQ(refused.failureError().message(), "Incorrect Base64 encoding");
}

class SpeechRecorderSoundTest : public platform::dispatch::testing::VirtualTimeTest {
 protected:
  platform::files::testing::TemporaryHome home_;
};

TEST_F(SpeechRecorderSoundTest, OnlyTheLastPlayCompletesOnce) {
  int first = 0, second = 0;
  {
    auto sound =
        SpeechRecorderSound::make(Name::start, std::make_shared<platform::audio::NullOutput>());
    sound->play([&] { ++first; });
    advance(0.2);
    // At 0.2 s the 0.5-s cue is still playing, so this restarts it while the first completion is
    // pending.
    sound->play([&] { ++second; });
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
  }  // let go while it plays: it keeps itself
  advance(2.0);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

TEST_F(SpeechRecorderSoundTest, AnOutputThatFailsStillEndsTheSound) {
  struct Case {
    const char* name;
    bool refuse;
    bool beforeReturn;
  };
  for (const Case& c : {Case{"refused", true, true}, Case{"failing mid-way", false, false}}) {
    SCOPED_TRACE(c.name);
    int completions = 0;
    // At the cue's 44100 frames a second, 4410 frames are 0.1 s: the second case fails after
    // play() has returned and well before the cue's own end. The first never gets that far, as
    // open() refuses.
    auto sound =
        SpeechRecorderSound::make(Name::stop, std::make_shared<FailingOutput>(c.refuse, 4410));
    sound->play([&] { ++completions; });
    EXPECT_EQ(completions, c.beforeReturn ? 1 : 0);
    advance(1.0);
    EXPECT_EQ(completions, 1);
  }
}

TEST_F(SpeechRecorderSoundTest, VolumeScalesWhatIsPlayed) {
  struct Case {
    const char* name;
    float before;
    std::optional<float> during;  // at 0.25 s
  };
  const Case cases[] = {{"full", 1.0f, std::nullopt},
                        {"0.3 before play", 0.3f, std::nullopt},
                        {"0.3 from the middle", 1.0f, 0.3f}};
  std::vector<double> firstHalf, secondHalf;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = home_.path() / (std::string(c.name) + ".wav");
    {
      // The block lets go of the sound, and with it the test's hold on the output, before the file
      // is measured.
      auto sound = SpeechRecorderSound::make(Name::start,
                                             std::make_shared<platform::audio::WavFileOutput>(out));
      sound->setVolume(c.before);
      sound->play(nullptr);
      advance(0.25);
      if (c.during) sound->setVolume(*c.during);
      advance(0.5);
    }
    // The windows run from 0.05 to 0.20 s and from 0.30 to 0.45 s, clear of the volume change at
    // 0.25 s and of the cue's end at 0.5 s.
    firstHalf.push_back(platform::audio::testing::soxRmsDecibels(out, 0.05, 0.15));
    secondHalf.push_back(platform::audio::testing::soxRmsDecibels(out, 0.3, 0.15));
  }
  // Volume scales amplitude, hence 20 times the logarithm and not 10. Each level is compared with
  // the full-volume case over the same window, so the cue's own loudness cancels out.
  const double tenLog03 = 20 * std::log10(0.3);  // -10.46 dB
  EXPECT_NEAR(firstHalf[1] - firstHalf[0], tenLog03, 0.5);
  EXPECT_NEAR(secondHalf[1] - secondHalf[0], tenLog03, 0.5);
  // The third case is still at full volume in its first half, so no difference is expected there.
  EXPECT_NEAR(firstHalf[2] - firstHalf[0], 0.0, 0.5);
  EXPECT_NEAR(secondHalf[2] - secondHalf[0], tenLog03, 0.5);
}

}  // namespace
}  // namespace speechkit
