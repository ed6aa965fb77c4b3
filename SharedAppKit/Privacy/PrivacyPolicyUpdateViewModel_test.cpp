/*
 * Exercises the notice with a table of stored values, then with two environments at once. Each
 * table case starts from its own environment, clears what start-up stored, and reads the model
 * twice, since a reading also records the version. The second test separates the environment the
 * model reads from the one it writes to.
 */
#include "SharedAppKit/Privacy/PrivacyPolicyUpdateViewModel.h"

#include <gtest/gtest.h>

#include "SharedAppKit/Environment/testing/ScopedTestEnvironment.h"
#include "platform/files/testing/Command.h"
#include "platform/files/testing/TemporaryHome.h"

namespace sharedappkit {
namespace {

using foundationkit::DefaultsValue;
using foundationkit::LocalSettingsKey;

class PrivacyPolicyUpdateTest : public ::testing::Test {
 protected:
  platform::files::testing::TemporaryHome home_;
};

TEST_F(PrivacyPolicyUpdateTest, TheNoticeShowsOnceAfterARaise) {
  struct Case {
    const char* name;
    // An empty optional leaves the key unset, which differs from a stored 0.
    std::optional<DefaultsValue> seen;
    std::optional<DefaultsValue> launches;
    // The expected answers of successive calls on the same model.
    std::vector<bool> readings;
  };
  // The model's version is 2 throughout. A seen 1 is older and 3 launches suffice, so the first
  // reading is true; it stores 2, and 2 < 2 makes the second false. The text "v1" counts as 0 and
  // so as older.
  const Case cases[] = {
      {"nothing stored", std::nullopt, DefaultsValue(int64_t{3}), {false, false}},
      {"raised, launched", DefaultsValue(int64_t{1}), DefaultsValue(int64_t{3}), {true, false}},
      {"raised, never launched", DefaultsValue(int64_t{1}), std::nullopt, {false, false}},
      {"raised, zero launches",
       DefaultsValue(int64_t{1}),
       DefaultsValue(int64_t{0}),
       {false, false}},
      {"seen the current one",
       DefaultsValue(int64_t{2}),
       DefaultsValue(int64_t{3}),
       {false, false}},
      {"seen a later one", DefaultsValue(int64_t{5}), DefaultsValue(int64_t{3}), {false, false}},
      {"seen is no integer",
       DefaultsValue(std::string("v1")),
       DefaultsValue(int64_t{3}),
       {true, false}},
  };
  for (const Case& c : cases) {
    testing::ScopedTestEnvironment scoped;
    auto& local = scoped.environment().settings().local();
    // Start-up registers and counts launches; the cases set their own.
    local.removeObject(LocalSettingsKey::acceptedPrivacyPolicy);
    local.removeObject(LocalSettingsKey::appLaunches);
    if (c.seen) local.saveObject(*c.seen, LocalSettingsKey::acceptedPrivacyPolicy);
    if (c.launches) local.saveObject(*c.launches, LocalSettingsKey::appLaunches);
    PrivacyPolicyUpdateViewModel model(scoped.pointer(), 2);
    for (bool expected : c.readings) EXPECT_EQ(model.showPrivacyPolicyUpdate(), expected) << c.name;
    // Holds for all cases, even where no notice was shown: a fresh installation gets the 2, and a
    // later 5 is replaced by it.
    EXPECT_EQ(local.objectForKey(LocalSettingsKey::acceptedPrivacyPolicy)->asInteger(), 2)
        << c.name;
  }
}

// The version is written to the process's environment, not the model's.
TEST_F(PrivacyPolicyUpdateTest, TheVersionLandsInTheCurrentEnvironment) {
  testing::ScopedTestEnvironment other("group.org.example.other");
  auto otherEnvironment = other.pointer();
  // The order matters: the environment constructed last is the one the model writes to.
  testing::ScopedTestEnvironment current;  // made current last
  otherEnvironment->settings().local().saveObject(int64_t{1},
                                                  LocalSettingsKey::acceptedPrivacyPolicy);
  PrivacyPolicyUpdateViewModel model(otherEnvironment, 4);
  // The answer is not needed here, only the write that comes with it.
  model.showPrivacyPolicyUpdate();
  EXPECT_EQ(current.environment()
                .settings()
                .local()
                .objectForKey(LocalSettingsKey::acceptedPrivacyPolicy)
                ->asInteger(),
            4);
  // The model's own environment keeps its 1, so the write did not go to both.
  EXPECT_EQ(otherEnvironment->settings()
                .local()
                .objectForKey(LocalSettingsKey::acceptedPrivacyPolicy)
                ->asInteger(),
            1);
  // Accepting directly records the version without any comparison or launch count.
  PrivacyPolicyUpdateViewModel(otherEnvironment, 6).acceptPrivacyPolicyChange();
  EXPECT_EQ(current.environment()
                .settings()
                .local()
                .objectForKey(LocalSettingsKey::acceptedPrivacyPolicy)
                ->asInteger(),
            6);
}

}  // namespace
}  // namespace sharedappkit
