/*
 * Checks how a key looks and lays itself out, how the heading-based path builder moves, and how a
 * layout's appearance is copied onto a key. The appearance tests set plain fields, call
 * updateAppearance and then compare colours resolved for the light and the dark style. The layout
 * test gives the key a frame and runs a layout pass before it reads any frames. Expected colours
 * come from named assets, so the tables pin which asset is chosen, while the contrast test at the
 * end pins properties of the colours themselves.
 */
#include "KeyboardKit/Keys/KeyboardKey.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>

#include "KeyboardKit/KeyLayouts/NumKeyLayout.h"
#include "KeyboardKit/KeyLayouts/PhoneCharLayouter.h"
#include "KeyboardKit/Keys/ConfigureKey.h"
#include "platform/ui/testing/UiTest.h"

namespace keyboardkit {
namespace {

using namespace platform::ui;
using State = KeyboardKey::State;
using KeyTest = platform::ui::testing::UiTest;

// Asset colours are dynamic, so both sides of a comparison are resolved against one of these
// before they are compared.
const TraitCollection kLight = TraitCollection::withUserInterfaceStyle(UserInterfaceStyle::light);
const TraitCollection kDark = TraitCollection::withUserInterfaceStyle(UserInterfaceStyle::dark);

// A missing asset records a failure with its name and yields clear, so the test carries on instead
// of reading an empty optional.
Color asset(const char* name, const TraitCollection& traits) {
  auto color = KeyboardKey::assetColor(name);
  EXPECT_TRUE(color) << name;
  return color ? color->resolvedColor(traits) : Color::clear();
}

// The rows are best read in groups. A pressed special key takes the basic colours, a highlighted
// touchHighlight key takes the special ones, and a coloured key does both. The transparent row is
// the one without a shadow.
TEST_F(KeyTest, TheSchemeTableOverBackgroundStateAndEnabled) {
  struct Case {
    KeyBackground background;
    State state;
    const char* body;  // an asset name, or "clear"
    const char* text;  // an asset name, or "white"
    double shadow;
  };
  for (const Case& c : {
           Case{KeyBackground::regular, State::regular, "basicKeyColor", "defaultKeyTextColor",
                0.3},
           Case{KeyBackground::regular, State::pressed, "basicKeyColor", "defaultKeyTextColor",
                0.3},
           Case{KeyBackground::special, State::regular, "specialKeyColor", "specialKeyTextColor",
                0.3},
           Case{KeyBackground::special, State::pressed, "basicKeyColor", "defaultKeyTextColor",
                0.3},
           Case{KeyBackground::touchHighlight, State::regular, "basicKeyColor",
                "defaultKeyTextColor", 0.3},
           Case{KeyBackground::touchHighlight, State::highlighted, "specialKeyColor",
                "specialKeyTextColor", 0.3},
           Case{KeyBackground::transparent, State::pressed, "clear", "defaultKeyTextColor", 0},
           Case{KeyBackground::colored, State::regular, "StiloraPurple", "white", 0.3},
           Case{KeyBackground::colored, State::pressed, "basicKeyColor", "defaultKeyTextColor",
                0.3},
           Case{KeyBackground::colored, State::highlighted, "specialKeyColor",
                "specialKeyTextColor", 0.3},
       }) {
    // Each row gets a new key, so no colour can be left over from the row before.
    KeyboardKey key("a");
    key.background = c.background;
    key.state = c.state;
    key.updateAppearance();
    // The key is updated once and resolved for both styles, so a colour fixed to one style at
    // update time would fail here.
    for (const auto& traits : {kLight, kDark}) {
      const Color body = std::string(c.body) == "clear" ? Color::clear() : asset(c.body, traits);
      const Color text =
          std::string(c.text) == "white" ? Color::whiteColor() : asset(c.text, traits);
      EXPECT_EQ(key.backgroundColor()->resolvedColor(traits), body) << c.body;
      EXPECT_EQ(key.label->textColor().resolvedColor(traits), text) << c.text;
      // The icon tint must match the text colour, so a key looks the same whether it shows a title
      // or an icon.
      EXPECT_EQ(key.iconView->tintColor().resolvedColor(traits), text) << c.text;
    }
    EXPECT_EQ(key.layer()->shadowOpacity(), c.shadow);
    EXPECT_EQ(key.layer()->cornerRadius(), 6);
    EXPECT_EQ(key.layer()->cornerCurve, CornerCurve::continuous);
    EXPECT_EQ(key.label->alpha(), 1.0);
  }
}

TEST_F(KeyTest, ADisabledKeyFadesItsContentAndAColouredOneTurnsPaleBasic) {
  // The expectations do not depend on the state, because a disabled key ignores touch. The pressed
  // and highlighted rows of the table above would otherwise give other colours.
  for (State state : {State::regular, State::pressed, State::highlighted}) {
    KeyboardKey key("return");
    key.background = KeyBackground::colored;
    key.state = state;
    key.keyEnabled = false;
    key.updateAppearance();
    for (const auto& traits : {kLight, kDark}) {
      EXPECT_EQ(key.backgroundColor()->resolvedColor(traits),
                asset("basicKeyColor", traits).withAlphaComponent(0.5));
      EXPECT_EQ(key.label->textColor().resolvedColor(traits), Color::whiteColor());
    }
    // Alpha on the key view would fade everything inside it, body included, so the 0.35 sits on
    // the label and the icon.
    EXPECT_EQ(key.label->alpha(), 0.35);
    EXPECT_EQ(key.iconView->alpha(), 0.35);
    EXPECT_EQ(key.alpha(), 1.0) << "the body keeps its alpha";
  }
  // Pressed is the telling state here: an enabled special key would turn to basicKeyColor, so
  // seeing specialKeyColor shows that the state was ignored.
  KeyboardKey special("shift");
  special.background = KeyBackground::special;
  special.state = State::pressed;
  special.keyEnabled = false;
  special.updateAppearance();
  EXPECT_EQ(special.backgroundColor()->resolvedColor(kLight), asset("specialKeyColor", kLight))
      << "a disabled key shows its regular state";
}

TEST_F(KeyTest, SingleLowerCaseLettersSitThreePointsHigher) {
  struct Case {
    std::optional<std::string> title;
    double y;
  };
  for (const Case& c :
       {Case{"a", -3}, Case{"\u00e9", -3}, Case{"e\u0301", -3}, Case{"\u00df", -3}, Case{"A", 0},
        Case{"1", 0}, Case{"ab", 0}, Case{".", 0}, Case{std::nullopt, 0}}) {
    auto key = std::make_shared<KeyboardKey>("k");
    key->setFrame({0, 0, 32, 42});
    key->setTitle(c.title);
    // The label, icon and shadow path are placed during layout, so the pass has to run before they
    // are read.
    key->layoutIfNeeded();
    EXPECT_EQ(key->label->frame(), (Rect{0, c.y, 32, 42})) << c.title.value_or("<none>");
    // The icon is a 32-point square centred in the 42-point height: (42 - 32) / 2 = 5.
    EXPECT_EQ(key->iconView->frame(), (Rect{0, 5, 32, 32}));
    EXPECT_EQ(key->layer()->shadowPath, Path::roundedRect({0, 0, 32, 42}, 6));
  }
}

TEST_F(KeyTest, TitleAndIconClearEachOther) {
  KeyboardKey key("shift");
  EXPECT_EQ(key.title(), "shift") << "a new key shows its identifier";
  auto icon = std::make_shared<const Image>(64, 64, 2);
  key.setIcon(icon);
  EXPECT_EQ(key.title(), std::nullopt);
  EXPECT_EQ(key.icon(), icon);
  key.setTitle("⇧");
  EXPECT_EQ(key.icon(), nullptr);
  EXPECT_EQ(key.title(), "⇧");
}

TEST(TurtlePathTest, HeadingsDistancesAndArcs) {
  TurtlePath turtle;
  turtle.home();
  // Heading 0 is up and y grows downwards, so 10 forward from the origin ends at (0, -10).
  turtle.forward(10);
  EXPECT_EQ(turtle.path.elements().back(), Path::Element(Path::LineTo{{0, -10}}));
  // Heading up from (0, -10), the centre lies 5 to the right at (5, -10). A quarter turn clockwise
  // runs from the left of that circle to its top, (5, -15), and leaves the heading at 90.
  turtle.rightArc(5, 90);
  EXPECT_EQ(turtle.bearing(), 90);
  const auto& arc = std::get<Path::Arc>(turtle.path.elements().back());
  EXPECT_NEAR(arc.center.x, 5, 1e-12);
  EXPECT_NEAR(arc.center.y, -10, 1e-12);
  EXPECT_TRUE(arc.clockwise);
  EXPECT_NEAR(turtle.currentPoint().x, 5, 1e-12);
  EXPECT_NEAR(turtle.currentPoint().y, -15, 1e-12);

  // The mirror case: the centre is 4 to the left at (-4, 0) and the arc ends at (-4, -4). The
  // heading reads -90, not 270, so it is not wrapped into 0 to 360.
  TurtlePath left;
  left.home();
  left.leftArc(4, 90);
  EXPECT_EQ(left.bearing(), -90);
  const auto& leftArc = std::get<Path::Arc>(left.path.elements().back());
  EXPECT_NEAR(leftArc.center.x, -4, 1e-12);
  EXPECT_NEAR(leftArc.center.y, 0, 1e-12);
  EXPECT_FALSE(leftArc.clockwise);
  EXPECT_NEAR(left.currentPoint().x, -4, 1e-12);
  EXPECT_NEAR(left.currentPoint().y, -4, 1e-12);

  // A rounded square: four sides and four quarter turns come back home.
  TurtlePath square;
  square.home();
  for (int i = 0; i < 4; ++i) {
    square.forward(20);
    square.rightArc(3, 90);
  }
  EXPECT_NEAR(square.currentPoint().x, 0, 1e-9);
  EXPECT_NEAR(square.currentPoint().y, 0, 1e-9);
  // Four turns of 90 add up to 360, and the remainder accepts that as the starting heading.
  EXPECT_NEAR(std::fmod(square.bearing(), 360), 0, 1e-9);
  EXPECT_EQ(TurtlePath().bearing(), 0) << "a path that never had a heading reads 0";
}

TEST_F(KeyTest, ConfigureAppliesTheLayoutsAppearance) {
  auto layout = CharKeyLayout::load<PhoneCharLayouter>(
      "en", "qwerty", platform::host::KeyboardType::defaultType, false, false, false);
  ASSERT_TRUE(layout);
  // The return key type is set before configure, which takes the appearance the layout has at that
  // moment.
  layout->setReturnKeyType(platform::host::ReturnKeyType::go);
  KeyboardKey returnKey("return");
  configure(*layout, returnKey);
  EXPECT_EQ(returnKey.background, KeyBackground::colored);
  EXPECT_EQ(returnKey.backgroundColor()->resolvedColor(kLight), asset("StiloraPurple", kLight));

  KeyboardKey space("space");
  configure(*layout, space);
  EXPECT_EQ(space.background, KeyBackground::touchHighlight);

  struct Case {
    ShiftCondition condition;
    std::optional<std::string> title;
  };
  for (const Case& c :
       {Case{ShiftCondition::numbers, "#+="}, Case{ShiftCondition::symbols, "123"}}) {
    layout->setShiftCondition(c.condition);
    // A new key for each condition, so the title cannot be one that an earlier pass set.
    KeyboardKey shift("shift");
    configure(*layout, shift);
    EXPECT_EQ(shift.title(), c.title);
    EXPECT_EQ(shift.icon(), nullptr);
  }
  for (auto [condition, icon] : {std::pair{ShiftCondition::regular, "icn_shift"},
                                 std::pair{ShiftCondition::shift, "icn_shift_pressed"},
                                 std::pair{ShiftCondition::caps, "icn_shift_locked"}}) {
    layout->setShiftCondition(condition);
    KeyboardKey shift("shift");
    configure(*layout, shift);
    ASSERT_TRUE(shift.icon()) << "the generated icon";
    EXPECT_EQ(shift.title(), std::nullopt);
    // Template rendering lets the key's tint colour the icon, which is how it follows the text
    // colour.
    EXPECT_EQ(shift.icon()->renderingMode(), ImageRenderingMode::alwaysTemplate);
    EXPECT_EQ(shift.icon()->size(), (Size{32, 32}));
    EXPECT_EQ(shift.icon()->name(), icon);
  }
  // The loop above ends in caps, so the condition is put back before the letter is expected in
  // lower case.
  layout->setShiftCondition(ShiftCondition::regular);
  KeyboardKey letter("q");
  configure(*layout, letter);
  EXPECT_EQ(letter.title(), "q");
  EXPECT_EQ(letter.background, KeyBackground::regular);

  // An icon whose image the bundle lacks leaves neither title nor icon.
  KeyboardKey globe("switch");
  layout->setShiftCondition(ShiftCondition::regular);
  // A layout whose answer names an icon that does not exist and gives no title. The remaining
  // overrides return empty or false answers.
  class MissingIcon : public KeyLayout {
   public:
    KeyAppearance keyAppearance(const std::string&) const override {
      return {KeyBackground::special, std::nullopt, "icn_no_such_image", std::nullopt};
    }
    bool showKeyHighlight(const std::string&) const override { return false; }
    std::vector<std::string> requiredKeyIdentifiers() const override { return {}; }
    KeyRects keyRects(Size, const Window*) const override { return {}; }
    std::optional<std::vector<std::string>> options(const std::string&) const override {
      return std::nullopt;
    }
  } missing;
  // A new key starts with its identifier as title, so an empty title here shows that configure
  // cleared "switch" as well.
  configure(missing, globe);
  EXPECT_EQ(globe.title(), std::nullopt);
  EXPECT_EQ(globe.icon(), nullptr);
  EXPECT_EQ(globe.background, KeyBackground::special);

  // The callback gives the pad a comma, and the key with that identifier is expected to have no
  // visible body.
  NumKeyLayout pad([] { return std::optional<std::string>(","); });
  KeyboardKey decimal(",");
  configure(pad, decimal);
  EXPECT_EQ(decimal.background, KeyBackground::transparent);
}

// WCAG contrast of two opaque colours.
double contrast(const Color& a, const Color& b) {
  auto luminance = [](const Color& c) {
    const auto v = c.rgbaComponents();
    auto channel = [](double x) {
      return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(v[0]) + 0.7152 * channel(v[1]) + 0.0722 * channel(v[2]);
  };
  const double la = luminance(a), lb = luminance(b);
  // Taking the larger luminance first makes the argument order irrelevant. White on black gives
  // 1.05 / 0.05 = 21, and equal colours give 1.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST_F(KeyTest, KeyTextStaysLegibleInBothStyles) {
  for (const auto& traits : {kLight, kDark}) {
    // 4.5 is the WCAG AA minimum for text of normal size.
    EXPECT_GE(contrast(asset("defaultKeyTextColor", traits), asset("basicKeyColor", traits)), 4.5);
    EXPECT_GE(contrast(asset("specialKeyTextColor", traits), asset("specialKeyColor", traits)),
              4.5);
    EXPECT_GE(contrast(Color::whiteColor(), asset("StiloraPurple", traits)), 4.5);
  }
  EXPECT_EQ(asset("StiloraPurple", kLight), Color::rgba(0x77 / 255.0, 0x33 / 255.0, 1, 1));
  // Guards against an asset that carries the same colour for both styles, which the contrast
  // checks alone would accept.
  EXPECT_NE(asset("basicKeyColor", kLight), asset("basicKeyColor", kDark));
}

}  // namespace
}  // namespace keyboardkit
