/*
 * Runs the recorder on wav files, scripted sources and scripted voice detection, and checks the
 * order, number and thread of its delegate calls. The fixture's tests share a virtual clock, on
 * which a buffer falls due every 0.2 s, a delegate that writes down its calls, and recording
 * haptics. They follow a run from the start feedback through speech and its end to the closing
 * cue, and then through queue failures and a retry. One test uses real threads and the real clock
 * instead, with a delegate that only counts.
 */
#include "SpeechKit/Recording/SpeechRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "haptics/HapticFeedback.h"
#include "platform/audio/testing/ScriptedCaptureSource.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/testing/VirtualTimeTest.h"
#include "platform/haptics/HapticsHardware.h"
#include "platform/haptics/testing/RecordingHaptics.h"
#include "platform/ui/Context.h"
#include "platform/ui/DeviceProfile.h"

namespace speechkit {
namespace {

namespace fs = std::filesystem;
using platform::dispatch::RunLoop;

fs::path fixture(const char* name) { return fs::path(STILORA_SPEECH_FIXTURES) / name; }

// Writes down every delegate call, where it came from, and each buffer.
struct RecordingDelegate final : SpeechRecorderDelegate {
  std::vector<std::string> events;
  std::vector<bool> silentBuffers;  // all zeros
  std::vector<float> levels;
  // Runs parallel to events: threads[i] is where events[i] came from. note() must push to both or
  // the indices drift apart.
  std::vector<std::string> threads;
  std::optional<float> volume;

  // The vectors have no lock, so the test on real threads uses CountingDelegate instead.
  void note(const std::string& event) {
    events.push_back(event);
    threads.push_back(RunLoop::isMainThread() ? "main" : "queue");
  }
  void speechRecorderWillStart(SpeechRecorder&) override { note("willStart"); }
  void speechRecorderDidStart(SpeechRecorder&) override { note("didStart"); }
  void speechRecorderDidStop(SpeechRecorder&, bool detected) override {
    note(detected ? "didStop speech" : "didStop nothing");
  }
  void speechRecorderDidRecord(SpeechRecorder&, const platform::audio::PcmBuffer& buffer) override {
    const float* samples = buffer.floatChannelData()[0];
    // Only the first channel is looked at, and a buffer without frames would count as silent.
    silentBuffers.push_back(
        std::all_of(samples, samples + buffer.frameLength(), [](float s) { return s == 0; }));
    note("record");
  }
  // Level updates stay out of events. They come about 60 times a second and would break the checks
  // on which event comes next or last.
  void speechRecorderDidUpdateLevel(SpeechRecorder&, float level) override {
    levels.push_back(level);
  }
  void speechRecorderDidDetectEndOfSpeech(SpeechRecorder&) override { note("endOfSpeech"); }
  void speechRecorderDidDetectSpeech(SpeechRecorder&) override { note("detectSpeech"); }
  std::optional<float> speechRecorderFeedbackVolume(SpeechRecorder&) override { return volume; }

  size_t count(const std::string& event) const {
    return std::count(events.begin(), events.end(), event);
  }
  // Gives events.size() when the event is missing, which is no valid index; check count() first.
  size_t index(const std::string& event) const {
    return std::find(events.begin(), events.end(), event) - events.begin();
  }
};

// Voiced for the frames of the first `voicedBuffers` buffers (ten frames a
// buffer), silent after.
class ScriptedDetector final : public VoiceActivityDetector {
 public:
  // Both bounds are kept in frames, and the range is half open: (2, 2) gives 20 and 40, so frames
  // 20 to 39 are voiced, which are the buffers with index 2 and 3.
  explicit ScriptedDetector(int voicedFrom, int voicedBuffers)
      : from_(voicedFrom * 10), to_((voicedFrom + voicedBuffers) * 10) {}
  // The handle only has to be a pointer that is not null; the methods here ignore it and work on
  // the members. That is also why free() has nothing to release.
  VadInst* create() override { return reinterpret_cast<VadInst*>(&frames_); }
  int init(VadInst*) override { return 0; }
  int setMode(VadInst*, int) override { return 0; }
  int process(VadInst*, int, const int16_t*, size_t) override {
    // Counts calls, whatever their length or rate. init() leaves the count alone, so the script
    // does not begin again when a detector is initialized anew.
    const int frame = frames_++;
    return frame >= from_ && frame < to_ ? 1 : 0;
  }
  void free(VadInst*) override {}

 private:
  int frames_ = 0;
  int from_, to_;
};

class SpeechRecorderTest : public platform::dispatch::testing::VirtualTimeTest {
 protected:
  // Haptics and the UI context are installed through static calls and outlive a test, so
  // TearDown() takes both out again.
  void SetUp() override {
    platform::haptics::HapticsHardware::install(haptics_);
    platform::ui::Context::install(std::make_shared<platform::ui::Context>());
  }
  void TearDown() override {
    platform::haptics::HapticsHardware::install(nullptr);
    platform::ui::Context::install(nullptr);
  }

  // The two numbers are feedback option masks, 0 for none. An empty detector leaves the recorder
  // with the real one. With silenceAfterEnd the source goes on with silence when the file is over
  // instead of ending.
  std::shared_ptr<SpeechRecorder> recorder(int audio, int haptic, const char* file,
                                           std::shared_ptr<VoiceActivityDetector> detector = {},
                                           bool silenceAfterEnd = true) {
    auto made = SpeechRecorder::make(
        {audio}, {haptic},
        {platform::audio::makeWavFileSource(fixture(file), silenceAfterEnd),
         std::make_shared<platform::audio::NullOutput>(), std::move(detector)});
    // Uses whatever delegate_ holds now, so a test that wants a fresh one must replace it before
    // calling recorder().
    made->setDelegate(delegate_);
    return made;
  }

  std::shared_ptr<platform::haptics::testing::RecordingHaptics> haptics_ =
      std::make_shared<platform::haptics::testing::RecordingHaptics>();
  std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>();
};

TEST_F(SpeechRecorderTest, StartAndStopAreSafeToRepeat) {
  auto r = recorder(0, 0, "phrase-16k-f32.wav");
  r->stop();  // never started
  r->start();
  EXPECT_TRUE(r->running());
  r->start();  // already running: nothing happens
  EXPECT_EQ(delegate_->count("willStart"), 1u);
  runUntilIdle();
  EXPECT_EQ(delegate_->count("didStart"), 1u);
  r->stop();
  r->stop();
  EXPECT_FALSE(r->running());
  runUntilIdle();
  // One report in all: the stop() before any start and the repeated stop() add none.
  EXPECT_EQ(delegate_->count("didStop nothing"), 1u);
  // Started again: the same queue, a fresh run.
  r->start();
  // Buffers of the new run are due at 0.2 and 0.4 s. The total of two below also shows that the
  // first run, stopped at once, delivered none.
  advance(0.5);
  EXPECT_EQ(delegate_->count("willStart"), 2u);
  EXPECT_EQ(delegate_->count("record"), 2u);
  r->stop();
  runUntilIdle();
}

TEST_F(SpeechRecorderTest, FeedbackMutesTheFirstBuffers) {
  struct Case {
    const char* name;
    int audio, haptic;
    // What ignoreAudioPackets() reads right after start(), as the number of buffers still to be
    // muted. The largest int64_t cannot run out while the cue plays; the cue's end brings it down
    // to the one buffer that follows.
    int64_t ignoredAtReturn;
    int mutedBuffers;
    int haptics;
  };
  const Case cases[] = {
      {"no feedback", 0, 0, 0, 0, 0},
      {"haptic only", 0, SpeechRecorder::FeedbackOptions::all, 1, 1, 1},
      // The 0.5-s cue covers the buffers due at 0.2 and 0.4 s; one more
      // follows it.
      {"start sound", SpeechRecorder::FeedbackOptions::all, 0, std::numeric_limits<int64_t>::max(),
       3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    delegate_ = std::make_shared<RecordingDelegate>();
    haptics_ = std::make_shared<platform::haptics::testing::RecordingHaptics>();
    platform::haptics::HapticsHardware::install(haptics_);
    // Loud from the first sample: a buffer of zeros was muted.
    auto r = recorder(c.audio, c.haptic, "hum-16k.wav");
    r->start();
    EXPECT_EQ(r->ignoreAudioPackets(), c.ignoredAtReturn);
    // Buffers are due up to 1.2 s. The five checked end at 1.0 s, so it does not matter whether
    // the one right on the edge has arrived.
    advance(1.2);
    ASSERT_GE(delegate_->silentBuffers.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
      EXPECT_EQ(delegate_->silentBuffers[i], static_cast<int>(i) < c.mutedBuffers) << i;
    if (c.audio) {
      // The level reads 0 while the cue plays, and the hum after.
      ASSERT_GT(delegate_->levels.size(), 60u);
      // At about 60 ticks a second, index 10 falls near 0.2 s, inside the 0.5-s cue, and the last
      // tick falls well after it.
      EXPECT_EQ(delegate_->levels[10], 0.0f);
      EXPECT_GT(delegate_->levels.back(), 0.1f);
    }
    EXPECT_EQ(haptics_->allPlayed().size(), static_cast<size_t>(c.haptics));
    r->stop();
    // Gives a closing cue time to end before the next case replaces the delegate and the haptics.
    advance(1.0);
  }
}

// The real detector on the phrase: muted buffers, then speech, then the
// end of it; stopping after speech plays the stop cue before didStop.
TEST_F(SpeechRecorderTest, ThePhraseFromStartToEndOfSpeech) {
  auto r = recorder(SpeechRecorder::FeedbackOptions::all, 0, "phrase-16k-f32.wav");
  r->start();
  advance(8.0);
  const auto& events = delegate_->events;
  ASSERT_EQ(delegate_->count("detectSpeech"), 1u);
  ASSERT_EQ(delegate_->count("endOfSpeech"), 1u);
  EXPECT_EQ(events[0], "willStart");
  EXPECT_EQ(events[1], "didStart");
  EXPECT_EQ(events[2], "record");
  EXPECT_TRUE(delegate_->silentBuffers[0]) << "muted while the cue plays";
  const size_t speech = delegate_->index("detectSpeech");
  // Detection runs on the queue as part of handling a buffer, so its event comes directly before
  // the record event of the same buffer.
  EXPECT_EQ(events[speech + 1], "record") << "detected before that buffer is delivered";
  EXPECT_EQ(delegate_->threads[speech], "queue");
  const size_t end = delegate_->index("endOfSpeech");
  EXPECT_GT(end, speech);
  // Unlike the detection of speech, the end of speech is reported on the main thread.
  EXPECT_EQ(delegate_->threads[end], "main");
  EXPECT_EQ(events.back(), "endOfSpeech") << "no buffer after the end of speech";
  EXPECT_TRUE(r->endOfSpeech());

  r->stop();
  runUntilIdle();
  // The cue lasts 0.5 s, so 0.45 s falls just short of its end and the further 0.1 s goes past it.
  // didStop has to come between the two checks.
  advance(0.45);
  EXPECT_EQ(delegate_->count("didStop speech"), 0u) << "the stop cue is still playing";
  advance(0.1);
  EXPECT_EQ(delegate_->count("didStop speech"), 1u);
  EXPECT_EQ(delegate_->count("didStop nothing"), 0u);
}

TEST_F(SpeechRecorderTest, AStopWithoutSpeechPlaysTheCancelCueFirst) {
  auto r = recorder(SpeechRecorder::FeedbackOptions::all, 0, "silence-16k.wav");
  r->start();
  // One second lets the start cue finish and some silent buffers through, so the recorder has
  // listened and found no speech when it is stopped.
  advance(1.0);
  r->stop();
  runUntilIdle();
  advance(0.45);
  EXPECT_EQ(delegate_->count("didStop nothing"), 0u) << "the cancel cue is still playing";
  advance(0.1);
  EXPECT_EQ(delegate_->count("didStop nothing"), 1u);
  EXPECT_EQ(delegate_->count("didStop speech"), 0u);
}

TEST_F(SpeechRecorderTest, EndOfSpeechThroughTheDetectorWhileTheLevelStaysUp) {
  // Voiced for buffers 2 and 3, silent after; the hum keeps the peak high.
  auto r = recorder(0, 0, "hum-16k.wav", std::make_shared<ScriptedDetector>(2, 2));
  r->start();
  // The eighth silent buffer (index 11) is due at 2.4 s; the event 0.2 s
  // after it.
  advance(2.5);
  // The clock stands at 2.5 s here and at 2.65 s for the next check, one on each side of the event
  // at 2.6 s.
  EXPECT_EQ(delegate_->count("endOfSpeech"), 0u);
  advance(0.15);
  EXPECT_EQ(delegate_->count("endOfSpeech"), 1u);
  // This makes 4.0 s in all, time for 20 buffers, so the 12 counted below show that delivery
  // stopped at the end of speech.
  advance(1.35);
  ASSERT_EQ(delegate_->count("detectSpeech"), 1u);
  ASSERT_EQ(delegate_->count("endOfSpeech"), 1u);
  // Speech at the second voiced buffer (index 3); the eighth silent buffer
  // (index 11) is the last delivered.
  EXPECT_EQ(delegate_->count("record"), 12u);
  EXPECT_EQ(delegate_->events.back(), "endOfSpeech");
  // proceed(): the next buffer is delivered again.
  r->proceed();
  advance(0.2);
  // One more and not nine: the buffers that fell due during the pause were dropped and not saved
  // up for proceed().
  EXPECT_EQ(delegate_->count("record"), 13u);
  r->stop();
  runUntilIdle();
}

// Voiced from buffer 2 on, so the detector never finds silence; the input
// is silent, so the level meter does: 50 ticks (0.83 s) on a phone, 100 on
// a tablet, then the next buffer after speech ends it.
TEST_F(SpeechRecorderTest, EndOfSpeechThroughTheLevelMeter) {
  struct Case {
    const char* profile;
    int threshold;
    float level;
    size_t records;
  };
  // The silent ticks count from the start of the run and not from speech, which is found at 0.8 s
  // with the second voiced buffer. On the phone 50 ticks are full at 0.83 s, so the buffer at 1.0
  // s, the fifth, ends it. On the tablet 100 ticks are full at 1.67 s, so the one at 1.8 s, the
  // ninth, does.
  for (const Case& c : {Case{"390x844@3", 50, 0.1f, 5}, Case{"pad-810x1080@2", 100, 0.05f, 9}}) {
    SCOPED_TRACE(c.profile);
    // Installed before the recorder is made, since its silence threshold and level depend on the
    // device profile.
    platform::ui::Context::install(
        std::make_shared<platform::ui::Context>(*platform::ui::DeviceProfile::builtin(c.profile)));
    delegate_ = std::make_shared<RecordingDelegate>();
    // The 3 s below hold 15 buffers, so 1000 voiced ones outlast the run and the detector cannot
    // be what ends the speech.
    auto r = recorder(0, 0, "silence-16k.wav", std::make_shared<ScriptedDetector>(2, 1000));
    EXPECT_EQ(r->silenceCountThreshold(), c.threshold);
    EXPECT_EQ(r->silenceLevel(), c.level);
    r->start();
    advance(3.0);
    ASSERT_EQ(delegate_->count("detectSpeech"), 1u);
    EXPECT_EQ(delegate_->count("endOfSpeech"), 1u);
    EXPECT_EQ(delegate_->count("record"), c.records);
    r->stop();
    runUntilIdle();
  }
}

TEST_F(SpeechRecorderTest, WithoutEndOfSpeechDetectionEveryBufferIsDelivered) {
  // The same hum and script end after 12 buffers when detection is on. Here all 20 that fit into
  // 4.0 s have to arrive.
  auto r = recorder(0, 0, "hum-16k.wav", std::make_shared<ScriptedDetector>(2, 2));
  r->detectEndOfSpeech = false;
  r->start();
  advance(4.0);
  EXPECT_EQ(delegate_->count("endOfSpeech"), 0u);
  EXPECT_EQ(delegate_->count("record"), 20u);
  EXPECT_FALSE(r->endOfSpeech());
  r->stop();
  runUntilIdle();
}

TEST_F(SpeechRecorderTest, TheEndOfTheInputIsAStopByTheSystem) {
  // Without the added silence the source ends with its file, and the recorder reports a didStop
  // that nobody asked for.
  auto r = recorder(0, 0, "silence-16k.wav", nullptr, /*silenceAfterEnd=*/false);
  r->start();
  advance(4.0);
  EXPECT_EQ(delegate_->count("didStop nothing"), 1u);
  EXPECT_TRUE(r->running()) << "only stop() ends the run";
  const size_t ticks = delegate_->levels.size();
  advance(0.5);
  EXPECT_GT(delegate_->levels.size(), ticks) << "the level ticks go on";
  r->stop();
  runUntilIdle();
}

// Counts from any thread.
struct CountingDelegate final : SpeechRecorderDelegate {
  // Atomic because the source's queue raises the counts while the main thread reads them in its
  // wait conditions.
  std::atomic<int> records{0}, stops{0}, levels{0};
  void speechRecorderWillStart(SpeechRecorder&) override {}
  void speechRecorderDidStart(SpeechRecorder&) override {}
  void speechRecorderDidStop(SpeechRecorder&, bool) override { ++stops; }
  void speechRecorderDidRecord(SpeechRecorder&, const platform::audio::PcmBuffer&) override {
    ++records;
  }
  void speechRecorderDidUpdateLevel(SpeechRecorder&, float) override { ++levels; }
  void speechRecorderDidDetectEndOfSpeech(SpeechRecorder&) override {}
  void speechRecorderDidDetectSpeech(SpeechRecorder&) override {}
  // Gives a definite volume, where RecordingDelegate as used here answers with none.
  std::optional<float> speechRecorderFeedbackVolume(SpeechRecorder&) override { return 0.5f; }
};

// Real threads on the real clock: buffers arrive on the source's queue while
// main proceeds, ticks the level and stops.
TEST(SpeechRecorderThreads, ProceedAndStopFromMainWhileBuffersArrive) {
  // This test has no fixture, so it installs the context itself and removes it at the end.
  platform::ui::Context::install(std::make_shared<platform::ui::Context>());
  auto delegate = std::make_shared<CountingDelegate>();
  auto r =
      SpeechRecorder::make({SpeechRecorder::FeedbackOptions::all}, {0},
                           {platform::audio::makeWavFileSource(fixture("phrase-16k-f32.wav"), true),
                            std::make_shared<platform::audio::NullOutput>(), nullptr});
  r->setDelegate(delegate);
  r->start();
  // The comparison is with at least i, as several buffers may arrive before main looks again.
  for (int i = 1; i <= 12; ++i) {
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return delegate->records >= i; }, 30));
    // Lifts the pause that an end of speech brings. Without it the phrase could end early and the
    // later buffers would never come.
    r->proceed();
  }
  r->stop();
  // didStop may have to wait for the closing cue, so the run loop is kept going until it arrives.
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return delegate->stops == 1; }, 30));
  EXPECT_GT(delegate->levels, 0);
  platform::ui::Context::install(nullptr);
}

TEST(SpeechRecorderError, StatusTexts) {
  EXPECT_EQ(SpeechRecorderError::audioQueueError(-66668).errorMessage(),
            "During recording, data was lost because there was no enqueued buffer into which "
            "to store it.");
  EXPECT_EQ(SpeechRecorderError::audioQueueError(-66676).errorMessage(),
            "You do not have the required permissions to call  the function");
  EXPECT_EQ(SpeechRecorderError::audioQueueError(-1).errorMessage(), "Unknown AudioQueue error");
  // The text depends on the kind as well as the status: -66668 has its own text as a queue error,
  // but not under this kind.
  EXPECT_EQ(
      (SpeechRecorderError{SpeechRecorderError::Kind::couldNotCreateInput, -66668}).errorMessage(),
      "Unknown AudioQueue error");
}

// Each failing step of the set-up and the start: the error is the queue's
// status, the recorder does not run, and a queue made before the failure is
// kept for the next start.
TEST_F(SpeechRecorderTest, FailuresOfTheQueueAreItsStatus) {
  struct Case {
    const char* name;
    platform::audio::AudioStatus open, metering, start;
    platform::audio::AudioStatus expected;
    // Calls to the source's start over both attempts. A failure in create or metering comes before
    // the first such call, which leaves the retry's one; a failed start has already counted
    // itself, which makes two.
    int startsAfterRetry;
  };
  const Case cases[] = {
      {"create", -66680, 0, 0, -66680, 1},
      {"metering", 0, -66684, 0, -66684, 1},
      {"start", 0, 0, -66681, -66681, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = std::make_shared<platform::audio::testing::ScriptedCaptureSource>();
    source->openStatus = c.open;
    source->meteringStatus = c.metering;
    source->startStatus = c.start;
    auto r = SpeechRecorder::make({0}, {0}, {source, nullptr, nullptr});
    r->setDelegate(delegate_);
    // Caught by hand and not with a throw expectation, because the status inside the error is
    // checked too. ADD_FAILURE() covers a start that does not throw.
    try {
      r->start();
      ADD_FAILURE() << "started";
    } catch (const SpeechRecorderError& error) {
      EXPECT_EQ(error.status, c.expected);
    }
    EXPECT_FALSE(r->running());
    // Fixed: the next start succeeds; a queue that was made is not made
    // again (its metering is not asked twice).
    source->openStatus = source->meteringStatus = source->startStatus = 0;
    // The same recorder is started again, so this also shows that a failed start leaves nothing
    // behind that blocks the next.
    r->start();
    EXPECT_TRUE(r->running());
    EXPECT_EQ(source->starts, c.startsAfterRetry);
    r->stop();
    runUntilIdle();
  }
}

TEST_F(SpeechRecorderTest, AMissingDeviceFailsTheStart) {
  // A wav file that is not there fails as a missing device does, with the same -66680 as the
  // failed create above.
  auto r = SpeechRecorder::make({0}, {0},
                                {platform::audio::makeWavFileSource(fixture("no-such.wav")),
                                 std::make_shared<platform::audio::NullOutput>(), nullptr});
  try {
    r->start();
    ADD_FAILURE() << "started";
  } catch (const SpeechRecorderError& error) {
    EXPECT_EQ(error.status, -66680);
    EXPECT_EQ(error.errorMessage(),
              "The device assigned to the queue could not be located, or is not properly "
              "configured.");
  }
  EXPECT_FALSE(r->running());
}

}  // namespace
}  // namespace speechkit
