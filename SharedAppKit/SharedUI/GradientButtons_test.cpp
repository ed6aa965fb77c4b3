/*
 * Checks the gradient buttons and both gradient labels through their getters, their layers and the
 * animation log. Tables of cases drive the orientations, styles, screen heights and font weights,
 * and the expected colours are spelled out as hex strings, so a changed entry in the style tables
 * makes a test fail. The tests share the UiTest fixture; one of them swaps the device profile
 * before building its buttons, and another clears the animation log before a press so that it sees
 * just that press.
 */
#include "SharedAppKit/SharedUI/GradientButtons.h"

#include <gtest/gtest.h>

#include "SharedAppKit/Extensions/ColorExtensions.h"
#include "SharedAppKit/SharedUI/GradientLabels.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTest.h"

namespace sharedappkit {
namespace {

using namespace platform::ui;
using GradientButtonsTest = platform::ui::testing::UiTest;

// Builds expected colours with the same conversion and flag as the buttons, so comparisons depend
// on the hex strings alone.
Color p3(const char* hex) { return safeRgbaColor(hex, true); }

TEST_F(GradientButtonsTest, GradientButtonsPutTheStartColourAtTheTopOrLeft) {
  struct Case {
    GradientButton::Orientation orientation;
    Point start, end;
  };
  for (const Case& c : {Case{GradientButton::Orientation::vertical, {0.5, 0}, {0.5, 1}},
                        Case{GradientButton::Orientation::horizontal, {0, 0.5}, {1, 0.5}},
                        Case{GradientButton::Orientation::topLeftDiagonal, {0, 0}, {1, 1}}}) {
    // Two different colours make a swapped start and end visible, which equal ones would hide.
    GradientButton button(Color::red(), Color::blue(), c.orientation);
    EXPECT_EQ(button.gradientLayer().startPoint, c.start);
    EXPECT_EQ(button.gradientLayer().endPoint, c.end);
    EXPECT_EQ(button.gradientLayer().colors, (std::vector<Color>{Color::red(), Color::blue()}));
    EXPECT_EQ(button.backgroundColor(), Color::clear());
  }
  GradientButton button;
  button.setHighlighted(true);
  EXPECT_EQ(button.alpha(), 0.6);
  // The release has to bring alpha back to exactly 1.0, not merely raise it.
  button.setHighlighted(false);
  EXPECT_EQ(button.alpha(), 1.0);
  button.setCornerRadius(7);
  EXPECT_EQ(button.layer()->cornerRadius(), 7);
}

TEST_F(GradientButtonsTest, ActionButtonStylesAndTheDisabledLook) {
  struct Case {
    ActionButton::Style style;
    const char *start, *end, *shadow;
  };
  for (const Case& c : {Case{ActionButton::Style::blue, "#19A7FF", "#008CFF", "#1A98FF"},
                        Case{ActionButton::Style::green, "#57D957", "#3DCC55", "#3DCC55"},
                        Case{ActionButton::Style::pink, "#FF5975", "#FF4C6A", "#FF4C6A"},
                        Case{ActionButton::Style::orange, "#FFBB33", "#FF8833", "#FF8833"},
                        Case{ActionButton::Style::purple, "#7F40FF", "#7733FF", "#7733FF"}}) {
    ActionButton button(Rect{0, 0, 200, 50});
    // Blue is also the default style, so the other four rows are the ones that prove setStyle()
    // replaces colours already applied.
    button.setStyle(c.style);
    EXPECT_EQ(button.gradientLayer().colors, (std::vector<Color>{p3(c.start), p3(c.end)}));
    EXPECT_EQ(button.layer()->shadowColor(), p3(c.shadow).withAlphaComponent(0.5));
    EXPECT_EQ(button.layer()->shadowOpacity(), 1.0);
    EXPECT_EQ(button.layer()->shadowOffset(), (Size{0, 3}));
    EXPECT_EQ(button.layer()->shadowRadius(), 3);
    EXPECT_FALSE(button.layer()->shadowPath);
    EXPECT_EQ(button.layer()->cornerRadius(), 20);
    EXPECT_EQ(button.titleColor(ControlState::normal), Color::whiteColor());

    // The disabled colours are the same for each style. Enabling again must bring back the style's
    // own set, which shows that disabling does not overwrite it.
    button.setEnabled(false);
    EXPECT_EQ(button.gradientLayer().colors, (std::vector<Color>{p3("#D2D6D9"), p3("#B6BCBF")}));
    EXPECT_EQ(button.layer()->shadowColor(), p3("#D7D8D9").withAlphaComponent(0.5));
    button.setEnabled(true);
    EXPECT_EQ(button.gradientLayer().colors, (std::vector<Color>{p3(c.start), p3(c.end)}));
  }
  ActionButton given(Color::red(), Color::rgba(1, 1, 0, 1), GradientButton::Orientation::vertical);
  EXPECT_EQ(given.gradientLayer().colors, (std::vector<Color>{p3("#19A7FF"), p3("#008CFF")}))
      << "the style's colours replace the ones given";
  // Vertical survives the colour replacement; the default horizontal orientation would give {0,
  // 0.5} here.
  EXPECT_EQ(given.gradientLayer().startPoint, (Point{0.5, 0}));
}

TEST_F(GradientButtonsTest, PressingAnActionButtonDimsAndShrinks) {
  auto window = std::make_shared<Window>();
  // Shared ownership matters here: addSubview() takes the pointer, and setHighlighted() animates
  // just when sharedView() yields a view.
  auto button = std::make_shared<ActionButton>(Rect{10, 10, 200, 50});
  window->addSubview(button);
  // Emptied so that entry 0 below is the press and the count of 1 excludes earlier animations.
  animationLog().clear();
  button->setHighlighted(true);
  EXPECT_EQ(button->alpha(), 0.6);
  // A single entry is expected although alpha changes too, because the dimming is set directly and
  // the scale alone is animated.
  ASSERT_EQ(animationLog().size(), 1u);
  const auto& press = animationLog()[0];
  EXPECT_EQ(press.kind, AnimationKind::spring);
  EXPECT_EQ(press.duration, 0.2);
  EXPECT_EQ(press.options, 0x20002u);
  EXPECT_EQ(press.dampingRatio, 1.0);
  EXPECT_EQ(button->transform(), AffineTransform::makeScale(0.95, 0.95));
  button->setHighlighted(false);
  EXPECT_EQ(button->alpha(), 1.0);
  EXPECT_TRUE(button->transform().isIdentity());

  button->setEnabled(false);
  // The button covers x 10 to 210 and y 10 to 60 in the window, so {100, 30} is inside it and
  // {100, 100} lies below its bottom edge.
  EXPECT_EQ(window->hitTest({100, 30}, nullptr), button) << "disabled, still the hit view";
  EXPECT_NE(window->hitTest({100, 100}, nullptr), button);
}

TEST_F(GradientButtonsTest, ActionButtonTitleSizeFollowsTheScreenClass) {
  struct Case {
    double height;
    double size;
  };
  // Just the height 568 selects the 20 point title; the three taller screens get 22.
  for (const Case& c : {Case{568, 20}, Case{667, 22}, Case{844, 22}, Case{845, 22}}) {
    auto profile = *DeviceProfile::builtin("390x844@3");
    profile.screenSize = {320, c.height};
    // The profile must be in place before the button is made, because the title font is picked
    // during construction and not revisited.
    context().setProfile(profile);
    ActionButton button;
    EXPECT_EQ(button.titleLabel()->font(), Font::systemFont(c.size, FontWeight::semibold))
        << c.height;
  }
}

TEST_F(GradientButtonsTest, GradientLabelWeightColoursAndMask) {
  struct Case {
    bool bold, heavy, semibold;
    FontWeight weight;
  };
  // The flags overlap on purpose: with all three set bold wins, and with heavy and semibold set
  // heavy wins, which pins the order of precedence.
  for (const Case& c :
       {Case{true, true, true, FontWeight::bold}, Case{false, true, true, FontWeight::heavy},
        Case{false, false, true, FontWeight::semibold},
        Case{false, false, false, FontWeight::regular}}) {
    auto label = std::make_shared<GradientLabel>(Rect{0, 0, 200, 60});
    label->isBold = c.bold;
    label->isHeavy = c.heavy;
    label->isSemiBold = c.semibold;
    label->textSize = 30;
    // The weight flags and textSize are plain fields that awakeFromNib() reads, so they are set
    // before it.
    label->awakeFromNib();
    EXPECT_EQ(label->maskLabel()->font(), Font::systemFont(30, c.weight));
    EXPECT_EQ(label->maskLabel()->textAlignment(), TextAlignment::center);
    EXPECT_TRUE(label->maskLabel()->adjustsFontSizeToFitWidth);
  }

  auto label = std::make_shared<GradientLabel>(Rect{0, 0, 200, 60});
  EXPECT_FALSE(label->gradientView()) << "none before a colour is set";
  // One colour is enough to build the gradient view. Left is passed as the end colour, so red is
  // expected at the end and the missing right colour at the start.
  label->setLeftColor(Color::red());
  auto first = label->gradientView();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->startColor(), Color::clear()) << "a missing right colour is clear";
  EXPECT_EQ(first->endColor(), Color::red());
  EXPECT_EQ(first->orientation(), GradientView::Orientation::topLeftToBottomRight());
  // A second colour makes a new view; the old one, kept alive by `first`, must have left the
  // hierarchy.
  label->setRightColor(Color::blue());
  EXPECT_NE(label->gradientView(), first) << "rebuilt";
  EXPECT_EQ(first->superview(), nullptr);
  EXPECT_EQ(label->gradientView()->superview().get(), label.get());
  label->setText("Hello");
  EXPECT_EQ(label->mask(), label->maskLabel());
  EXPECT_EQ(label->maskLabel()->text(), "Hello");
  EXPECT_EQ(label->maskLabel()->frame(), label->bounds());
  label->setFontSize(12);
  EXPECT_EQ(label->maskLabel()->font().pointSize, 12);
  label->setFontSize(std::nullopt);
  EXPECT_EQ(label->maskLabel()->font().pointSize, 12) << "no value changes nothing";
}

TEST_F(GradientButtonsTest, TessalyLabelStylesBordersAndBothLabels) {
  auto label = std::make_shared<TessalyGradientLabel>(Rect{0, 0, 200, 40});
  // Waking installs the mask and the subviews; the setters further down then act on helpers that
  // are already in place.
  label->awakeFromNib();
  EXPECT_EQ(label->sizeLabel()->alpha(), 0);
  EXPECT_EQ(label->mask(), label->maskLabel());
  label->setStyle(TessalyGradientLabel::Style::blue);
  EXPECT_EQ(label->leftColor(), p3("#19A7FF"));
  EXPECT_EQ(label->rightColor(), p3("#008CFF"));
  // Horizontal: the start colour, which is the right colour, at the right.
  const auto& gradient = label->gradientView()->gradientLayer();
  EXPECT_EQ(gradient.colors.at(0), p3("#008CFF"));
  EXPECT_EQ(gradient.startPoint, (Point{1.0, 0.5}));

  // Turned on first so that the zero width below results from switching off and not from an
  // untouched default.
  label->setShowBorder(true);
  label->setShowBorder(false);
  EXPECT_EQ(label->maskLabel()->layer()->borderWidth(), 0);
  EXPECT_EQ(label->sizeLabel()->layer()->borderWidth(), 0);
  label->setText("Premium");
  EXPECT_EQ(label->maskLabel()->text(), "Premium");
  EXPECT_EQ(label->sizeLabel()->text(), "Premium");

  // Grows the label from 200x40 to 240x50. On layout the mask label gets its frame by hand, while
  // the gradient view follows through its edge constraints.
  label->setFrame({0, 0, 240, 50});
  label->layoutIfNeeded();
  EXPECT_EQ(label->maskLabel()->frame(), (Rect{0, 0, 240, 50}));
  EXPECT_EQ(label->gradientView()->frame(), (Rect{0, 0, 240, 50})) << "held by its constraints";
}

}  // namespace
}  // namespace sharedappkit
