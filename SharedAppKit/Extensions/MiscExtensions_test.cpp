/*
 * Checks keyboard notification parsing and the image helpers on small handmade inputs: user info
 * that is empty, unrelated or complete, and an image with one opaque and one half-transparent
 * pixel.
 */
#include <gtest/gtest.h>

#include <any>

#include "SharedAppKit/Extensions/ImageExtensions.h"
#include "SharedAppKit/Extensions/NotificationExtensions.h"
#include "platform/ui/KeyboardNotifications.h"

namespace sharedappkit {
namespace {

using namespace platform::ui;

TEST(KeyboardInformation, ReadsUserInfoWithItsDefaults) {
  platform::dispatch::Notification none{kKeyboardWillShowNotification, nullptr, {}};
  EXPECT_FALSE(keyboardInformation(none));
  // One unrelated key makes the user info non-empty, so a result must exist and hold only
  // defaults.
  platform::dispatch::Notification sparse{kKeyboardWillShowNotification, nullptr, {{"other", 1}}};
  EXPECT_EQ(keyboardInformation(sparse), (KeyboardInformation{0.25, 0x10000, {}, {}}));
  platform::dispatch::Notification full{kKeyboardWillShowNotification,
                                        nullptr,
                                        {{kKeyboardAnimationDurationUserInfoKey, 0.4},
                                         {kKeyboardAnimationCurveUserInfoKey, 7u},
                                         {kKeyboardFrameEndUserInfoKey, Rect{0, 500, 390, 344}}}};
  const auto info = keyboardInformation(full);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->duration, 0.4);
  // The curve arrives as an unsigned 7 and is shifted left by 16 bits, giving 0x70000.
  EXPECT_EQ(info->curve, 0x70000u);
  EXPECT_EQ(info->frame, (Rect{0, 500, 390, 344}));
  EXPECT_EQ(info->insets, (EdgeInsets{0, 0, 344, 0}));
}

TEST(ImageExtensions, TintKeepsTheShapeAndAlphaScales) {
  Image source(2, 1, 2);
  source.setPixel(0, 0, 1, 1, 1, 1);
  // Black at half alpha shows that tinting ignores the source colour: red must read 1 afterwards
  // while alpha stays near 0.5. The tolerances allow for storage in bytes, where 0.5 becomes 128 /
  // 255.
  source.setPixel(1, 0, 0, 0, 0, 0.5);
  const auto tinted = imageWithColor(source, Color::red());
  EXPECT_EQ(tinted->scale(), 2);
  EXPECT_EQ(tinted->pixel(0, 0), 0xffff0000u);
  const auto half = tinted->rgbaAt(1, 0);
  EXPECT_NEAR(half[0], 1, 0.01);
  EXPECT_NEAR(half[3], 0.5, 0.01);
  const auto faded = imageWithAlpha(source, 0.5);
  EXPECT_NEAR(faded->rgbaAt(0, 0)[3], 0.5, 0.01);
  EXPECT_NEAR(faded->rgbaAt(0, 0)[0], 1, 0.02);
  EXPECT_TRUE(animatedImagesNamed("missing", "/nonexistent", Color::red()).empty());
}

}  // namespace
}  // namespace sharedappkit
