/*
 * Tests device profiles, fonts and colours together with the context that serves them. Tests on
 * the UiTest fixture use its context() and move the loop's clock with advance(), so timed results
 * are exact; the plain tests need neither. A profile change made through the context is checked by
 * its effect on an existing window and on font designs.
 */
#include "platform/ui/Context.h"

#include <gtest/gtest.h>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTest.h"

namespace platform::ui {
namespace {

using ContextTest = testing::UiTest;

TEST(DeviceProfile, BuiltInsLandscapeAndJson) {
  struct Case {
    const char* name;
    Size size;
    double scale;
    double bottomInset;
    UserInterfaceIdiom idiom;
  };
  const Case cases[] = {
      {"320x568@2", {320, 568}, 2, 0, UserInterfaceIdiom::phone},
      {"375x667@2", {375, 667}, 2, 0, UserInterfaceIdiom::phone},
      {"390x844@3", {390, 844}, 3, 34, UserInterfaceIdiom::phone},
      {"428x926@3", {428, 926}, 3, 34, UserInterfaceIdiom::phone},
      {"pad-810x1080@2", {810, 1080}, 2, 20, UserInterfaceIdiom::pad},
  };
  for (const auto& c : cases) {
    auto p = DeviceProfile::builtin(c.name);
    ASSERT_TRUE(p) << c.name;
    EXPECT_EQ(p->orientedScreenSize(), c.size);
    EXPECT_EQ(p->scale, c.scale);
    EXPECT_EQ(p->safeAreaInsets.bottom, c.bottomInset);
    EXPECT_EQ(p->idiom, c.idiom);
  }
  EXPECT_EQ(DeviceProfile::builtin("390x844@3-landscape")->orientedScreenSize(), (Size{844, 390}));
  EXPECT_FALSE(DeviceProfile::builtin("1x1@1"));
  auto loaded = DeviceProfile::fromJson(
      R"({"name": "mini", "width": 360, "height": 780, "scale": 3, "idiom": "phone",
          "safeArea": {"top": 50, "bottom": 34}, "systemVersion": "16.4", "roundedFont": false})");
  ASSERT_TRUE(loaded.isSuccess());
  EXPECT_EQ(loaded.successValue().screenSize, (Size{360, 780}));
  // Insets are listed top, left, bottom, right; the two sides left out of the JSON come out as 0.
  EXPECT_EQ(loaded.successValue().safeAreaInsets, (EdgeInsets{50, 0, 34, 0}));
  EXPECT_FALSE(loaded.successValue().roundedFontAvailable);
  // In turn: not an object, a negative size, an unknown idiom, a scale of the wrong type, and text
  // that ends too early.
  for (const char* bad :
       {"[]", "{\"width\": -1}", "{\"idiom\": \"watch\"}", "{\"scale\": \"x\"}", "{"})
    EXPECT_TRUE(DeviceProfile::fromJson(bad).isFailure()) << bad;
}

TEST_F(ContextTest, ScreenDeviceFeedbackAndDisplayLinkComeFromTheContext) {
  EXPECT_EQ(Screen::main().bounds(), (Rect{0, 0, 390, 844}));
  EXPECT_EQ(Screen::main().scale(), 3);
  EXPECT_EQ(Device::current().systemName(), "iOS");
  EXPECT_EQ(Device::current().userInterfaceIdiom(), UserInterfaceIdiom::phone);
  int clicks = 0;
  // No sink is set yet, so this click goes nowhere and the count is 1 after two calls.
  Device::current().playInputClick();
  Device::current().setClickSink([&] { ++clicks; });
  Device::current().playInputClick();
  EXPECT_EQ(clicks, 1);

  SelectionFeedbackGenerator generator;
  generator.prepare();
  advance(1);
  generator.selectionChanged();
  // prepare() raises only its own counter, so the one tick is that of selectionChanged(), stamped
  // with the second just advanced.
  EXPECT_EQ(context().selectionFeedbackLog().ticks, std::vector<double>{1.0});

  int frames = 0;
  DisplayLink link([&](DisplayLink&) { ++frames; });
  advance(0.5);
  // Half a second at 60 ticks a second makes 30; the paused half second that follows adds none.
  EXPECT_EQ(frames, 30);
  link.setPaused(true);
  advance(0.5);
  EXPECT_EQ(frames, 30);
  link.invalidate();

  auto window = std::make_shared<Window>();
  EXPECT_EQ(window->safeAreaInsets(), (EdgeInsets{47, 0, 34, 0}));
  // The window made before the change must follow it: setProfile tells the registered windows, and
  // a phone in landscape is vertically compact.
  context().setProfile(*DeviceProfile::builtin("390x844@3-landscape"));
  EXPECT_EQ(window->bounds().size, (Size{844, 390}));
  EXPECT_EQ(window->traitCollection().verticalSizeClass, UserInterfaceSizeClass::compact);
}

TEST_F(ContextTest, FontsRoundedDesignFollowsTheProfile) {
  const Font f = Font::systemFont(9, FontWeight::semibold);
  EXPECT_EQ(f.withDesign(FontDesign::rounded)->design, FontDesign::rounded);
  auto profile = DeviceProfile::defaultProfile();
  profile.roundedFontAvailable = false;
  context().setProfile(profile);
  // The same font value now gives no rounded variant, because the answer depends on the current
  // profile.
  EXPECT_FALSE(f.withDesign(FontDesign::rounded));
  EXPECT_EQ(Font::boldSystemFont(12).weight, FontWeight::bold);
  EXPECT_LT(weightValue(FontWeight::regular), weightValue(FontWeight::semibold));
}

TEST(Color, ConstantsComponentsEqualityAndDynamicResolution) {
  // Greys carry two components, grey level and alpha, where RGB colours carry four.
  EXPECT_EQ(Color::lightGray().components(), (std::vector<double>{2.0 / 3.0, 1}));
  EXPECT_EQ(Color::darkGray().components(), (std::vector<double>{1.0 / 3.0, 1}));
  EXPECT_EQ(Color::clear().alpha(), 0);
  EXPECT_EQ(Color::rgba(1, 0, 0, 1).components().size(), 4u);
  EXPECT_EQ(Color::displayP3(1, 0, 0, 1).space(), ColorSpace::displayP3);
  // Equal components in different colour spaces still make different colours.
  EXPECT_NE(Color::displayP3(1, 0, 0, 1), Color::rgba(1, 0, 0, 1));
  EXPECT_EQ(Color::label(), Color::label());
  const auto dark = TraitCollection::withUserInterfaceStyle(UserInterfaceStyle::dark);
  const auto light = TraitCollection::withUserInterfaceStyle(UserInterfaceStyle::light);
  const auto unspecified = TraitCollection::withUserInterfaceStyle(UserInterfaceStyle::unspecified);
  EXPECT_EQ(Color::label().resolvedColor(dark), Color::rgba(1, 1, 1, 1));
  EXPECT_EQ(Color::label().resolvedColor(light), Color::rgba(0, 0, 0, 1));
  // An unspecified style resolves as light.
  EXPECT_EQ(Color::label().resolvedColor(unspecified), Color::rgba(0, 0, 0, 1));
  auto hsb = Color::rgba(0.5, 0.25, 0.25, 1).getHueSaturationBrightnessAlpha();
  ASSERT_TRUE(hsb);
  // Brightness is the largest component, 0.5, and saturation is the spread divided by it: (0.5 -
  // 0.25) / 0.5 = 0.5.
  EXPECT_DOUBLE_EQ(hsb->brightness, 0.5);
  EXPECT_DOUBLE_EQ(hsb->saturation, 0.5);
  const auto back = Color::hsba(hsb->hue, hsb->saturation, hsb->brightness, 1).components();
  EXPECT_NEAR(back[0], 0.5, 1e-12);
  EXPECT_NEAR(back[1], 0.25, 1e-12);
}

}  // namespace
}  // namespace platform::ui
