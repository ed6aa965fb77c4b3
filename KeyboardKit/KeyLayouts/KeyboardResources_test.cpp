/*
 * Checks that one bundle object serves the whole process and holds layout files, and that a
 * process which cannot find the bundle stops with the message.
 */
#include "KeyboardKit/KeyLayouts/KeyboardResources.h"

#include <gtest/gtest.h>

#include "platform/files/testing/ScopedEnvironment.h"
#include "platform/files/testing/TemporaryHome.h"

namespace keyboardkit {
namespace {

TEST(KeyboardResourcesTest, OneBundleForTheProcessWithTheLayouts) {
  const platform::files::Bundle& resources = keyboardResources();
  EXPECT_EQ(&resources, &keyboardResources());
  EXPECT_TRUE(resources.pathForResource("KeyLayouts/en/layouts/qwerty", "json"));
  EXPECT_TRUE(resources.pathForResource("KeyLayouts/de/titles", "json"));
}

TEST(KeyboardResourcesDeathTest, AProgramWithoutTheBundleStops) {
  // A fresh process, so that the bundle is looked for again.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child process runs this test body from its start, so both overrides must come before the
  // death statement.
  platform::files::testing::TemporaryHome empty;
  platform::files::testing::ScopedEnvironment bundle("STILORA_BUNDLE", empty.path().string());
  EXPECT_DEATH(keyboardResources(), "Embed KeyboardResources\\.bundle in your app!");
}

}  // namespace
}  // namespace keyboardkit
