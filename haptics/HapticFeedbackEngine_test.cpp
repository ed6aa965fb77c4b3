/*
 * Drives the wrapper on a recording hardware double and compares the engine calls it received with
 * a short script such as "start play". The double has to be installed before make(), because the
 * wrapper picks up the current hardware during set-up. Failures come from the double's refuse
 * switches, and system stops and resets from its fire functions, which run the handlers the
 * wrapper registered. Engines are addressed by index in the order they were made.
 */
#include "haptics/HapticFeedbackEngine.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "haptics/HapticEvents.h"
#include "platform/haptics/testing/RecordingHaptics.h"

namespace haptics {
namespace {

using platform::haptics::DynamicParameterID;
using platform::haptics::Pattern;
using platform::haptics::ScopedHapticsHardware;
using platform::haptics::StoppedReason;
using platform::haptics::testing::RecordingHaptics;

// The calls an engine received, as "start stop play" (a failed one gets a "!").
std::string script(const RecordingHaptics& hardware, size_t engine = 0) {
  // The space goes in before a word, and only when text is already there, so nothing trails. A
  // start that worked followed by a play that failed gives "start play!", and an engine without
  // calls gives an empty string.
  std::string text;
  for (const RecordingHaptics::Call& call : hardware.calls(engine)) {
    if (!text.empty()) text += ' ';
    switch (call.kind) {
      case RecordingHaptics::Call::Kind::start:
        text += "start";
        break;
      case RecordingHaptics::Call::Kind::stop:
        text += "stop";
        break;
      case RecordingHaptics::Call::Kind::play:
        text += "play";
        break;
    }
    if (!call.succeeded) text += '!';
  }
  return text;
}

// One tap with intensity 0.5 and sharpness 0.5 at time 0, lasting 0.1 seconds.
Pattern onePattern() { return Pattern::make({tap(0.5f, 0.5f, 0, 0.1)}).resolve(); }

class HapticFeedbackEngineTest : public ::testing::Test {
 protected:
  std::shared_ptr<RecordingHaptics> hardware = std::make_shared<RecordingHaptics>();
  // Declared after hardware because members are initialized in order and this one reads it.
  ScopedHapticsHardware installed{hardware};
};

// One row of the state table: steps receives the wrapper and the hardware it was made on, calls is
// the expected script, and started is the flag expected once the steps are done.
struct StateCase {
  std::string name;
  std::function<void(HapticFeedbackEngine&, RecordingHaptics&)> steps;
  std::string calls;
  bool started;
};

TEST_F(HapticFeedbackEngineTest, EngineStateFollowsStartStopAndTheSystem) {
  const std::vector<StateCase> cases = {
      {"start twice starts once",
       [](auto& w, auto&) {
         w.start();
         w.start();
       },
       "start", true},
      {"play starts first, then plays",
       [](auto& w, auto&) {
         w.play(onePattern());
         w.play(onePattern());
       },
       "start play play", true},
      {"stop then start starts again",
       [](auto& w, auto&) {
         w.start();
         w.stop();
         // The first stop has already cleared the flag, so this one returns before it reaches the
         // engine and the script shows a single stop.
         w.stop();
         w.start();
       },
       "start stop start", true},
      {"stop before any start does nothing", [](auto& w, auto&) { w.stop(); }, "", false},
      {"a system stop makes the next play start again",
       [](auto& w, auto& h) {
         w.play(onePattern());
         // The handler clears the flag, so the next play starts the engine again. The script has
         // no "stop" because the wrapper never asked for one. The row needs the handler to have
         // run by the time this call returns.
         h.fireStoppedFromAnotherThread(0, StoppedReason::idleTimeout);
         w.play(onePattern());
       },
       "start play start play", true},
      {"a system stop clears the flag",
       [](auto& w, auto& h) {
         w.start();
         h.fireStoppedFromAnotherThread(0, StoppedReason::audioSessionInterrupt);
       },
       "start", false},
      {"a reset restarts and keeps the flag",
       [](auto& w, auto& h) {
         w.start();
         // The reset handler calls the engine's start directly, past the flag, which gives the
         // second "start". The flag is still true, so the play that follows adds no third one.
         h.fireResetFromAnotherThread(0);
         w.play(onePattern());
       },
       "start start play", true},
      {"a reset of an engine never started starts it, flag unchanged",
       [](auto&, auto& h) { h.fireReset(0); }, "start", false},
      {"a failed start counts as started: no retry",
       [](auto& w, auto& h) {
         h.refuseStart(true);
         w.start();
         // The flag is true despite the refusal, so play() skips the start and goes on to the
         // player, whose start fails as well.
         w.play(onePattern());
       },
       "start! play!", true},
      {"after a failed start, a stop lets the next play retry",
       [](auto& w, auto& h) {
         h.refuseStart(true);
         w.play(onePattern());
         h.refuseStart(false);
         // Only this clears the flag. Lifting the refusal alone would leave the next play without
         // a start, as in the row before.
         h.fireStopped(0, StoppedReason::systemError);
         w.play(onePattern());
       },
       "start! play! start play", true},
  };
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new double for each row, installed over the fixture's one, so the script begins empty and
    // the wrapper's engine has index 0.
    auto fresh = std::make_shared<RecordingHaptics>();
    ScopedHapticsHardware scoped(fresh);
    auto wrapper = HapticFeedbackEngine::make();
    c.steps(*wrapper, *fresh);
    EXPECT_EQ(script(*fresh), c.calls);
    EXPECT_EQ(wrapper->isStarted(), c.started);
  }
}

TEST_F(HapticFeedbackEngineTest, ReleasingAStartedWrapperStopsItAndSilencesItsHandlers) {
  auto wrapper = HapticFeedbackEngine::make();
  wrapper->start();
  // Drops the last strong reference, as the handlers hold only weak ones. The destructor therefore
  // runs here, and its stop() finds the flag set.
  wrapper.reset();
  EXPECT_EQ(script(*hardware), "start stop");

  // The engine may call its handlers after the wrapper went away.
  hardware->fireResetFromAnotherThread(0);
  // Locking the weak pointer now fails in both handlers, so the reset adds no "start" and the
  // script stays as it was.
  hardware->fireStoppedFromAnotherThread(0, StoppedReason::engineDestroyed);
  EXPECT_EQ(script(*hardware), "start stop");

  // This is the second engine on the same hardware, hence index 1 below. Its flag was never set,
  // so the destructor's stop() returns early.
  auto neverStarted = HapticFeedbackEngine::make();
  neverStarted.reset();
  EXPECT_EQ(script(*hardware, 1), "");
}

TEST_F(HapticFeedbackEngineTest, PassesItsAudioSessionToTheHardware) {
  auto session = std::make_shared<platform::haptics::AudioSession>();
  auto withSession = HapticFeedbackEngine::make(session);
  auto without = HapticFeedbackEngine::make();
  // An assertion that ends the test, since the lines below index both engines.
  ASSERT_EQ(hardware->engineCount(), 2u);
  EXPECT_EQ(hardware->engine(0).audioSession, session);
  EXPECT_EQ(hardware->engine(1).audioSession, nullptr);
}

TEST_F(HapticFeedbackEngineTest, RefusedPatternOrPlayerPlaysNothing) {
  auto wrapper = HapticFeedbackEngine::make();
  hardware->refusePatterns(true);
  // The refusal comes before the pattern overload is reached, so not even a "start" is recorded.
  wrapper->play({tap(1, 1, 0, 0.1)}, PatternType::defaultType());
  EXPECT_EQ(script(*hardware), "");
  hardware->refusePatterns(false);

  hardware->refusePlayer(true);
  // The pattern overload starts the engine first and only then asks for a player, so this call
  // leaves a "start" but no "play".
  wrapper->play(onePattern());
  hardware->refusePlayer(false);
  hardware->refusePlayerStart(true);
  // Now the player is made but its start is refused, which is recorded as "play!". The engine was
  // already started by the call before, so the two calls together give "start play!".
  wrapper->play(onePattern());
  EXPECT_EQ(script(*hardware), "start play!");
  // A playback that failed is in the script but not among the played patterns.
  EXPECT_TRUE(hardware->played(0).empty());

  // A pattern with a negative time cannot be built at all.
  hardware->refusePlayerStart(false);
  // The switches are all off by now, so the time of -1 alone causes the refusal, and the script
  // must not grow.
  wrapper->play({tap(1, 1, -1, 0.1)}, PatternType::defaultType());
  EXPECT_EQ(script(*hardware), "start play!");
}

TEST(HapticFeedbackEngineWithoutHaptics, StartOnlySetsTheFlagAndPlayDoesNothing) {
  struct Case {
    std::string name;
    std::shared_ptr<platform::haptics::HapticsHardware> hardware;
  };
  // Stands for hardware that is present but fails in makeEngine(), the second way for setUp() to
  // end without an engine.
  auto refusing = std::make_shared<RecordingHaptics>();
  refusing->refuseEngineCreation(true);
  for (const Case& c :
       std::vector<Case>{{"null hardware", nullptr}, {"engine creation refused", refusing}}) {
    SCOPED_TRACE(c.name);
    ScopedHapticsHardware scoped(c.hardware);
    auto wrapper = HapticFeedbackEngine::make();
    wrapper->start();
    // start() sets the flag before it looks for an engine, so it reads true although nothing was
    // started.
    EXPECT_TRUE(wrapper->isStarted());
    wrapper->play(onePattern());
    // Takes the event overload with a dynamic parameter, so the conversion loop is also exercised
    // where there is no engine to play on.
    wrapper->play({tap(1, 1, 0, 0.1)}, PatternType::dynamic({PatternType::Dynamic::audio(
                                           PatternType::Dynamic::AudioType::volume(0.5f, 0))}));
    wrapper->stop();
    EXPECT_FALSE(wrapper->isStarted());
  }
  // A refused creation does not count as an engine.
  EXPECT_EQ(refusing->engineCount(), 0u);
}

TEST_F(HapticFeedbackEngineTest, DynamicParametersKeepIdValueAndTimeInOrder) {
  using Dynamic = PatternType::Dynamic;
  using H = Dynamic::HapticType;
  using A = Dynamic::AudioType;
  const std::vector<platform::haptics::Event> events = {tap(1, 1, 0, 0.1)};
  auto wrapper = HapticFeedbackEngine::make();

  wrapper->play(events, PatternType::dynamic({}));
  // The eleven values all differ in size, from 0.1 to 1.1, so a swapped or dropped entry shows.
  // Attack, decay and release appear in both the haptic and the audio group because they map to
  // different IDs there.
  wrapper->play(events, PatternType::dynamic({
                            Dynamic::haptic(H::sharpness(0.1f, 0.5)),
                            Dynamic::haptic(H::attack(0.2f, 0.25)),
                            Dynamic::haptic(H::decay(0.3f, 0)),
                            Dynamic::haptic(H::release(0.4f, 1)),
                            Dynamic::audio(A::volume(0.5f, 2)),
                            Dynamic::audio(A::pan(-0.6f, 0)),
                            Dynamic::audio(A::brightness(0.7f, 0)),
                            Dynamic::audio(A::pitch(-0.8f, 0)),
                            Dynamic::audio(A::attack(0.9f, 0)),
                            Dynamic::audio(A::decay(1.0f, 0)),
                            Dynamic::audio(A::release(1.1f, 3)),
                        }));
  // Played last on the same wrapper, so it would reveal parameters carried over from the call
  // before.
  wrapper->play(events, PatternType::defaultType());

  const std::vector<Pattern> played = hardware->played(0);
  // Three playbacks in call order: the empty dynamic list, the full list and the default type.
  ASSERT_EQ(played.size(), 3u);
  EXPECT_TRUE(played[0].dynamicParameters().empty());
  EXPECT_EQ(played[0].events(), events);
  using ID = DynamicParameterID;
  const std::vector<platform::haptics::DynamicParameter> expected = {
      {ID::hapticSharpnessControl, 0.1f, 0.5}, {ID::hapticAttackTimeControl, 0.2f, 0.25},
      {ID::hapticDecayTimeControl, 0.3f, 0},   {ID::hapticReleaseTimeControl, 0.4f, 1},
      {ID::audioVolumeControl, 0.5f, 2},       {ID::audioPanControl, -0.6f, 0},
      {ID::audioBrightnessControl, 0.7f, 0},   {ID::audioPitchControl, -0.8f, 0},
      {ID::audioAttackTimeControl, 0.9f, 0},   {ID::audioDecayTimeControl, 1.0f, 0},
      {ID::audioReleaseTimeControl, 1.1f, 3},
  };
  // Exact comparison of the floating-point numbers works because they are passed on without any
  // arithmetic.
  EXPECT_EQ(played[1].dynamicParameters(), expected);
  EXPECT_TRUE(played[1].parameterCurves().empty());
  EXPECT_TRUE(played[2].dynamicParameters().empty());
  EXPECT_TRUE(played[2].parameterCurves().empty());
}

TEST_F(HapticFeedbackEngineTest, CurvesUseOnlyTheParameterIdOfTheirDynamic) {
  using Dynamic = PatternType::Dynamic;
  auto wrapper = HapticFeedbackEngine::make();
  // The Dynamic's own value (0.99) and time (7) must not show anywhere.
  wrapper->play({tap(1, 1, 0, 0.1)},
                PatternType::curves({
                    {Dynamic::audio(Dynamic::AudioType::volume(0.99f, 7)),
                     {{0.5, 0.2f}, {0.1, 0.8f}, {0.3, 0.0f}},
                     0.25},
                    {Dynamic::haptic(Dynamic::HapticType::decay(0.99f, 7)), {}, 0},
                }));
  const std::vector<Pattern> played = hardware->played(0);
  // Both curves belong to one pattern, so one play call gives one playback.
  ASSERT_EQ(played.size(), 1u);
  using platform::haptics::ParameterCurve;
  // The control points keep the given order 0.5, 0.1, 0.3 instead of being sorted by time, and a
  // curve without points is still handed over. The start times 0.25 and 0 are those of the curves.
  const std::vector<ParameterCurve> expected = {
      {DynamicParameterID::audioVolumeControl, {{0.5, 0.2f}, {0.1, 0.8f}, {0.3, 0.0f}}, 0.25},
      {DynamicParameterID::hapticDecayTimeControl, {}, 0},
  };
  EXPECT_EQ(played[0].parameterCurves(), expected);
  EXPECT_TRUE(played[0].dynamicParameters().empty());
}

}  // namespace
}  // namespace haptics
