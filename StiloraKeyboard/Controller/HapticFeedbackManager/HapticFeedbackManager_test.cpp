/*
 * Checks that concurrent first readers get the same manager and that its two feedbacks play at
 * different strengths. Each test runs against recording hardware and starts and ends with an empty
 * slot, so no manager carries over.
 */
#include "StiloraKeyboard/Controller/HapticFeedbackManager/HapticFeedbackManager.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/haptics/testing/RecordingHaptics.h"

namespace stilora {
namespace {

using platform::haptics::EventParameterID;
using platform::haptics::ScopedHapticsHardware;
using platform::haptics::testing::RecordingHaptics;

class HapticFeedbackManagerTest : public ::testing::Test {
 protected:
  // Members are initialised before this body runs, so the recording hardware is already installed
  // when the slot is emptied.
  HapticFeedbackManagerTest() { HapticFeedbackManager::setShared(nullptr); }
  // Runs before the members are destroyed, so the slot is emptied while the hardware is still
  // installed.
  ~HapticFeedbackManagerTest() override { HapticFeedbackManager::setShared(nullptr); }

  std::shared_ptr<RecordingHaptics> hardware = std::make_shared<RecordingHaptics>();
  ScopedHapticsHardware installed{hardware};
};

// Gives -1, which no test expects, unless exactly one pattern with exactly one event was played
// and that event has an intensity.
float intensityOfTheOnlyTap(const RecordingHaptics& hardware) {
  const auto played = hardware.allPlayed();
  if (played.size() != 1 || played[0].events().size() != 1) return -1;
  for (const auto& [id, value] : played[0].events()[0].parameters)
    if (id == EventParameterID::hapticIntensity) return value;
  return -1;
}

TEST_F(HapticFeedbackManagerTest, OneInstanceHoldsTheLightAndTheHeavyImpact) {
  std::shared_ptr<HapticFeedbackManager> seen[2];
  // Either thread may be the one that builds the manager; each writes its own element, read only
  // after both joins.
  std::thread first([&] { seen[0] = HapticFeedbackManager::shared(); });
  std::thread second([&] { seen[1] = HapticFeedbackManager::shared(); });
  first.join();
  second.join();
  ASSERT_NE(seen[0], nullptr);
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(HapticFeedbackManager::shared(), seen[0]);
  EXPECT_NE(seen[0]->lightFeedback(), seen[0]->heavyFeedback());

  HapticFeedbackManager::shared()->heavyFeedback()->provide();
  EXPECT_FLOAT_EQ(intensityOfTheOnlyTap(*hardware), 0.9f);
}

TEST_F(HapticFeedbackManagerTest, TheLightImpactIsTheLightPreset) {
  HapticFeedbackManager::shared()->lightFeedback()->provide();
  EXPECT_FLOAT_EQ(intensityOfTheOnlyTap(*hardware), 0.4f);
}

}  // namespace
}  // namespace stilora
