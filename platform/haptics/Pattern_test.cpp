/*
 * Tests pattern checking and the process-wide hardware slot. A table of cases goes through
 * Pattern::make, each expecting either the same lists back or an invalidPattern error. The other
 * two tests install the hardware they need first, so they do not depend on what ran before them.
 */
#include "platform/haptics/Pattern.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "platform/haptics/HapticsError.h"
#include "platform/haptics/HapticsHardware.h"

namespace platform::haptics {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();

// Builds an event with a single intensity parameter, so a case can spoil the time, the duration or
// the value alone.
Event transient(double time, double duration, float intensity = 0.5f) {
  return Event{
      EventType::hapticTransient, {{EventParameterID::hapticIntensity, intensity}}, time, duration};
}

// One table row: the three lists for make, and in builds whether it should accept them. The name
// labels a failure.
struct PatternCase {
  std::string name;
  std::vector<Event> events;
  std::vector<DynamicParameter> dynamics;
  std::vector<ParameterCurve> curves;
  bool builds;
};

TEST(Pattern, RefusesNonFiniteNumbersAndNegativeTimes) {
  const auto D = DynamicParameterID::audioVolumeControl;
  const std::vector<PatternCase> cases = {
      {"empty", {}, {}, {}, true},
      {"zero time and duration", {transient(0, 0)}, {}, {}, true},
      {"times out of order are kept", {transient(2, 0.1), transient(1, 0.1)}, {}, {}, true},
      {"negative event time", {transient(-0.001, 0.1)}, {}, {}, false},
      {"negative duration", {transient(0, -1)}, {}, {}, false},
      {"infinite time", {transient(kInf, 0.1)}, {}, {}, false},
      {"NaN duration", {transient(0, kNaN)}, {}, {}, false},
      {"NaN parameter", {transient(0, 0.1, kNaNf)}, {}, {}, false},
      {"dynamic ok", {}, {{D, 0.3f, 0.5}}, {}, true},
      {"dynamic negative time", {}, {{D, 0.3f, -0.5}}, {}, false},
      {"dynamic NaN value", {}, {{D, kNaNf, 0.5}}, {}, false},
      {"curve ok", {}, {}, {{D, {{0, 0.1f}, {0.5, 0.9f}}, 0.2}}, true},
      {"curve negative time", {}, {}, {{D, {{0, 0.1f}}, -0.2}}, false},
      {"curve point negative", {}, {}, {{D, {{-1, 0.1f}}, 0}}, false},
      {"curve point NaN", {}, {}, {{D, {{0, kNaNf}}, 0}}, false},
  };
  for (const PatternCase& c : cases) {
    SCOPED_TRACE(c.name);
    // make takes its lists by value, so the case keeps its own for the comparisons below.
    Result<Pattern> pattern = Pattern::make(c.events, c.dynamics, c.curves);
    // ASSERT ends the test on a mismatch, before a branch reads a value or an error that is not
    // there.
    ASSERT_EQ(pattern.isSuccess(), c.builds);
    if (c.builds) {
      EXPECT_EQ(pattern.successValue().events(), c.events);
      EXPECT_EQ(pattern.successValue().dynamicParameters(), c.dynamics);
      EXPECT_EQ(pattern.successValue().parameterCurves(), c.curves);
    } else {
      const HapticsError* kind = pattern.failureError().as<HapticsError>();
      // Stops before the next line would dereference a null pointer.
      ASSERT_NE(kind, nullptr);
      EXPECT_EQ(kind->code, HapticsError::Code::invalidPattern);
    }
  }
}

TEST(NullHaptics, IsTheDefaultAndHasNothingToCreate) {
  // Null installs a fresh NullHaptics, whatever was there before.
  HapticsHardware::install(nullptr);
  std::shared_ptr<HapticsHardware> hardware = HapticsHardware::current();
  ASSERT_NE(dynamic_cast<NullHaptics*>(hardware.get()), nullptr);
  EXPECT_FALSE(hardware->supportsHaptics());
  EXPECT_TRUE(hardware->makeEngine(nullptr).isFailure());
  EXPECT_TRUE(hardware->makeEngine(std::make_shared<AudioSession>()).isFailure());
  // Checking a pattern needs no hardware.
  EXPECT_TRUE(hardware->makePattern({transient(0, 0.1)}, {}, {}).isSuccess());
}

TEST(ScopedHapticsHardware, PutsBackWhatWasInstalled) {
  // Two objects of the same type, since the checks compare pointers.
  auto first = std::make_shared<NullHaptics>();
  auto second = std::make_shared<NullHaptics>();
  ScopedHapticsHardware outer(first);
  {
    // The inner guard saves first as its previous hardware and reinstalls it when the block ends.
    ScopedHapticsHardware inner(second);
    EXPECT_EQ(HapticsHardware::current(), second);
  }
  EXPECT_EQ(HapticsHardware::current(), first);
}

}  // namespace
}  // namespace platform::haptics
