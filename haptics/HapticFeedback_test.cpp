/*
 * Checks the feedback objects from the outside: a test makes presets, impacts or patterns on a
 * recording hardware double, calls prepare() or provide(), and reads back which engine played
 * which events. Objects make their engine when they are built, so the creation order in a test
 * fixes the engine index it reads later. Presets outlive a single test and have to be cleared
 * around it. The last tests cover hardware without haptics and the functions that build platform
 * events.
 */
#include "haptics/HapticFeedback.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>

#include "haptics/HapticEvents.h"
#include "platform/haptics/testing/RecordingHaptics.h"

namespace haptics {
namespace {

using platform::haptics::Event;
using platform::haptics::EventParameterID;
using platform::haptics::EventType;
using platform::haptics::Pattern;
using platform::haptics::ScopedHapticsHardware;
using platform::haptics::testing::RecordingHaptics;

// Presets live for the process; each test starts from unmade ones so that
// they are built on the hardware the test installed.
class HapticFeedbackTest : public ::testing::Test {
 protected:
  // The body runs after the members are initialized, so the hardware is already installed when the
  // presets are cleared.
  HapticFeedbackTest() { forgetPresets(); }
  // The body runs before the members are destroyed, so presets built on this test's hardware are
  // let go while it is still installed.
  ~HapticFeedbackTest() override { forgetPresets(); }

  static void forgetPresets() {
    HapticFeedback::setSuccess(nullptr);
    HapticFeedback::setError(nullptr);
    HapticFeedback::setWarning(nullptr);
  }

  std::shared_ptr<RecordingHaptics> hardware = std::make_shared<RecordingHaptics>();
  ScopedHapticsHardware installed{hardware};
};

// Time 0 and duration 0.1 are the same for the presets and both impacts. Intensity comes before
// sharpness, and the comparison depends on that order.
Event expectedTap(float intensity, float sharpness) {
  return Event{EventType::hapticTransient,
               {{EventParameterID::hapticIntensity, intensity},
                {EventParameterID::hapticSharpness, sharpness}},
               0,
               0.1};
}

TEST_F(HapticFeedbackTest, PresetsPlayOneTapEach) {
  struct Case {
    std::string name;
    // A function and not an object, so that the feedback and its engine are made inside the loop,
    // after the engine count has been read.
    std::function<std::shared_ptr<HapticFeedback>()> feedback;
    float intensity;
    float sharpness;
  };
  // Error and warning expect the same tap, so this table cannot tell them apart. That they are
  // separate objects is checked in the replacement test.
  const std::vector<Case> cases = {
      {"success", [] { return HapticFeedback::success(); }, 0.5f, 0.5f},
      {"error", [] { return HapticFeedback::error(); }, 0.7f, 0.7f},
      {"warning", [] { return HapticFeedback::warning(); }, 0.7f, 0.7f},
      {"light", [] { return HapticFeedback::impact(HapticFeedback::ImpactType::light); }, 0.4f,
       0.2f},
      {"heavy", [] { return HapticFeedback::impact(HapticFeedback::ImpactType::heavy); }, 0.9f,
       0.9f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The count before creation is also the index of the engine created next: with two engines
    // present, the new one has index 2.
    const size_t before = hardware->engineCount();
    c.feedback()->provide();
    ASSERT_EQ(hardware->engineCount(), before + 1);
    // For an impact the temporary feedback object is gone by now, but the double still holds what
    // its engine played.
    const std::vector<Pattern> played = hardware->played(before);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].events(), std::vector<Event>{expectedTap(c.intensity, c.sharpness)});
    EXPECT_TRUE(played[0].dynamicParameters().empty());
    EXPECT_TRUE(played[0].parameterCurves().empty());
  }
}

TEST_F(HapticFeedbackTest, PatternHandsOverItsEventsInListOrder) {
  // Ten parameters with ten different values, so one mapped to the wrong ID or out of order fails
  // the comparison.
  const std::vector<EventParameter> allTen = {
      EventParameter::hapticIntensity(0.1f), EventParameter::hapticSharpness(0.2f),
      EventParameter::attackTime(0.3f),      EventParameter::decayTime(0.4f),
      EventParameter::releaseTime(0.5f),     EventParameter::sustained(1.0f),
      EventParameter::audioVolume(0.6f),     EventParameter::audioPitch(-0.7f),
      EventParameter::audioPan(-0.8f),       EventParameter::audioBrightness(0.9f),
  };
  // Times deliberately not ascending.
  auto feedback = HapticFeedback::pattern({
      ImpactEvent::audioCustom({EventParameter::audioVolume(1)}, 0.3, 0.05),
      ImpactEvent::hapticContinues(allTen, 0.1, 0.5),
      ImpactEvent::hapticTransient({}, 0.2, 0),
      ImpactEvent::audioContinuous({EventParameter::audioPitch(0.25f)}, 0, 1.5),
  });
  feedback->provide();

  using ID = EventParameterID;
  // The events stay at 0.3, 0.1, 0.2 and 0 seconds, as listed, with no sorting by time. Empty
  // parameter lists and a duration of 0 pass through unchanged.
  const std::vector<Event> expected = {
      {EventType::audioCustom, {{ID::audioVolume, 1}}, 0.3, 0.05},
      {EventType::hapticContinuous,
       {{ID::hapticIntensity, 0.1f},
        {ID::hapticSharpness, 0.2f},
        {ID::attackTime, 0.3f},
        {ID::decayTime, 0.4f},
        {ID::releaseTime, 0.5f},
        {ID::sustained, 1.0f},
        {ID::audioVolume, 0.6f},
        {ID::audioPitch, -0.7f},
        {ID::audioPan, -0.8f},
        {ID::audioBrightness, 0.9f}},
       0.1,
       0.5},
      {EventType::hapticTransient, {}, 0.2, 0},
      {EventType::audioContinuous, {{ID::audioPitch, 0.25f}}, 0, 1.5},
  };
  const std::vector<Pattern> played = hardware->played(0);
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0].events(), expected);
}

TEST_F(HapticFeedbackTest, EmptyPatternPlaysEmptyAndRefusalsAreSilent) {
  auto empty = HapticFeedback::pattern({});
  empty->provide();
  // A pattern without events is still built and played, so it counts as one playback.
  ASSERT_EQ(hardware->played(0).size(), 1u);
  EXPECT_TRUE(hardware->played(0)[0].events().empty());

  hardware->refusePatterns(true);
  empty->provide();
  // The preset is first made here. Refusing patterns does not prevent its engine from being
  // created, only the playback.
  HapticFeedback::success()->provide();
  hardware->refusePatterns(false);
  hardware->refusePlayer(true);
  // Patterns are accepted again, so this call gets one step further and fails at the player.
  HapticFeedback::success()->provide();
  // Counts over both engines: only the first playback of the empty pattern got through.
  EXPECT_EQ(hardware->allPlayed().size(), 1u);
}

TEST_F(HapticFeedbackTest, PrepareThenProvideStartsOnce) {
  auto feedback = HapticFeedback::impact(HapticFeedback::ImpactType::light);
  feedback->prepare();
  feedback->provide();
  feedback->provide();
  // prepare() did the start. Both provide() calls find the engine marked as started and only play.
  EXPECT_EQ(hardware->startCount(0), 1);
  EXPECT_EQ(hardware->played(0).size(), 2u);
}

TEST_F(HapticFeedbackTest, ConcurrentFirstReadsGetOneObject) {
  // Sized up front, so each thread writes its own element and needs no lock. Growing the vector
  // while they run would move the elements.
  std::vector<std::shared_ptr<HapticFeedback>> seen(8);
  std::vector<std::thread> threads;
  // The index is captured by value because the loop variable changes while the threads run.
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&seen, i] { seen[i] = HapticFeedback::success(); });
  // All threads must have ended before the elements are read.
  for (std::thread& thread : threads) thread.join();
  for (const auto& feedback : seen) EXPECT_EQ(feedback, seen[0]);
  // Comparing pointers shows that the callers got the same object. The single engine also shows
  // that no second object was built and thrown away.
  EXPECT_EQ(hardware->engineCount(), 1u);
}

TEST_F(HapticFeedbackTest, ReplacingAPresetChangesWhatLaterReadersPlay) {
  // The order of these two lines gives the original engine 0 and the replacement engine 1.
  auto original = HapticFeedback::success();
  auto replacement = HapticFeedback::impact(HapticFeedback::ImpactType::heavy);
  HapticFeedback::setSuccess(replacement);
  EXPECT_EQ(HapticFeedback::success(), replacement);
  HapticFeedback::success()->provide();
  EXPECT_TRUE(hardware->played(0).empty());  // the original's engine
  ASSERT_EQ(hardware->played(1).size(), 1u);
  // A tap of 0.9 and 0.9 is the heavy impact, not the 0.5 and 0.5 of the success preset.
  EXPECT_EQ(hardware->played(1)[0].events(), std::vector<Event>{expectedTap(0.9f, 0.9f)});
  // Both play the same tap, so only their identity can tell them apart.
  EXPECT_NE(HapticFeedback::error(), HapticFeedback::warning());
}

TEST_F(HapticFeedbackTest, EveryObjectOwnsItsEngine) {
  auto light = HapticFeedback::impact(HapticFeedback::ImpactType::light);
  auto heavy = HapticFeedback::impact(HapticFeedback::ImpactType::heavy);
  // Nothing has been played yet, so the engines were made together with their objects.
  ASSERT_EQ(hardware->engineCount(), 2u);
  EXPECT_EQ(hardware->engine(0).audioSession, nullptr);
  EXPECT_EQ(hardware->engine(1).audioSession, nullptr);
  light->provide();
  heavy->provide();
  heavy->provide();
  EXPECT_EQ(hardware->played(0).size(), 1u);
  EXPECT_EQ(hardware->played(1).size(), 2u);
  // Releasing a feedback object stops its started engine.
  light.reset();
  EXPECT_EQ(hardware->stopCount(0), 1);
  // The heavy object is still held, so its started engine keeps running.
  EXPECT_EQ(hardware->stopCount(1), 0);
}

// Hardware without haptics, counting whether anyone tries to make an engine
// on it anyway.
class CountingNoHaptics final : public platform::haptics::HapticsHardware {
 public:
  bool supportsHaptics() const override { return false; }
  platform::Result<std::shared_ptr<platform::haptics::HapticEngine>> makeEngine(
      std::shared_ptr<platform::haptics::AudioSession> session) override {
    // Counts the request before passing it on, so it is noted whatever the answer is.
    ++engineRequests;
    return null.makeEngine(std::move(session));
  }
  int engineRequests = 0;
  platform::haptics::NullHaptics null;
};

TEST(HapticFeedbackOnNullHardware, EveryOperationIsWithoutEffect) {
  for (bool counting : {false, true}) {
    // Made in both rounds but installed only in the second. In the first, null is installed and
    // the count stays 0 simply because nothing refers to this object.
    auto countingHardware = std::make_shared<CountingNoHaptics>();
    ScopedHapticsHardware none(counting ? countingHardware : nullptr);
    // This test has no fixture, so a preset made earlier has to be dropped here to get one built
    // on this hardware.
    HapticFeedback::setSuccess(nullptr);
    auto impact = HapticFeedback::impact(HapticFeedback::ImpactType::heavy);
    impact->prepare();
    impact->provide();
    HapticFeedback::success()->provide();
    HapticFeedback::pattern({ImpactEvent::hapticTransient({}, 0, 0.1)})->provide();
    auto engine = HapticFeedbackEngine::make();
    engine->play({tap(1, 1, 0, 0.1)}, PatternType::defaultType());
    // The flag follows start() and stop() even where there is no engine behind it.
    EXPECT_TRUE(engine->isStarted());
    engine->stop();
    EXPECT_FALSE(engine->isStarted());
    // Keeps a preset without an engine from being handed to a later reader.
    HapticFeedback::setSuccess(nullptr);
    // Four wrappers were made in this round, and set-up ended for each at supportsHaptics(),
    // before an engine was requested.
    EXPECT_EQ(countingHardware->engineRequests, 0);
  }
}

TEST(HapticEventFactories, BuildThePlatformEventOfTheirType) {
  using ID = EventParameterID;
  // Pan comes before decay time, and the mapped list must keep that order.
  const std::vector<EventParameter> params = {EventParameter::audioPan(0.5f),
                                              EventParameter::decayTime(0.2f)};
  const std::vector<platform::haptics::EventParameter> mapped = {{ID::audioPan, 0.5f},
                                                                 {ID::decayTime, 0.2f}};
  struct Case {
    Event made;
    ImpactEvent::Type impactType;
    EventType type;
  };
  const std::vector<Case> cases = {
      {hapticTransient(params, 0.25, 2), ImpactEvent::Type::hapticTransient,
       EventType::hapticTransient},
      {hapticContinues(params, 0.25, 2), ImpactEvent::Type::hapticContinues,
       EventType::hapticContinuous},
      {audioContinuous(params, 0.25, 2), ImpactEvent::Type::audioContinuous,
       EventType::audioContinuous},
      {audioCustom(params, 0.25, 2), ImpactEvent::Type::audioCustom, EventType::audioCustom},
  };
  // Each type is built in two ways, by the free function and through ImpactEvent::event(), and
  // both must give the same platform event.
  for (const Case& c : cases) {
    const Event expected{c.type, mapped, 0.25, 2};
    EXPECT_EQ(c.made, expected);
    // The extra parentheses keep the macro from splitting its argument at the commas inside the
    // braces.
    EXPECT_EQ((ImpactEvent{c.impactType, params, 0.25, 2}.event()), expected);
  }
  // Four different numbers show which argument goes where: intensity 0.3, sharpness 0.6, time 1.5
  // and duration 0.75.
  EXPECT_EQ(tap(0.3f, 0.6f, 1.5, 0.75),
            (Event{EventType::hapticTransient,
                   {{ID::hapticIntensity, 0.3f}, {ID::hapticSharpness, 0.6f}},
                   1.5,
                   0.75}));
}

}  // namespace
}  // namespace haptics
