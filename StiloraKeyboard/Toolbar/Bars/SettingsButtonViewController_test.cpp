/*
 * Checks the settings button's look, press feedback, pop scale and delegate calls by creating it
 * from its registered storyboard inside a window. The fixture connects the button to a Bar that
 * counts taps and hands out a keyboard controller, which starts out null. Most checks call the
 * handler methods directly instead of sending touches, then read the resulting view, layer or
 * animation log.
 */
#include "StiloraKeyboard/Toolbar/Bars/SettingsButtonViewController.h"

#include <gtest/gtest.h>

#include <cmath>

#include "SharedAppKit/Environment/testing/ScopedTestEnvironment.h"
#include "StiloraKeyboard/Assets/Assets.h"
#include "StiloraKeyboard/Panels/DebugSettingsViewController.h"
#include "StiloraKeyboard/Panels/LoadingState.h"
#include "StiloraKeyboard/Toolbar/Bars/testing/RecordingToolbarDelegate.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTest.h"

namespace stilora {
namespace {

using platform::ui::AffineTransform;
using platform::ui::GestureRecognizerState;
using platform::ui::Rect;

// The settings button's delegate, standing in for the corrections bar.
struct Bar : SettingsButtonViewControllerDelegate {
  int taps = 0;
  // Null until a test assigns it, which lets the debug menu test cover the case without a keyboard
  // controller first.
  std::shared_ptr<CorrectionsStackViewControllerDelegate> keyboard;
  void settingsButtonTapped() override { ++taps; }
  std::shared_ptr<CorrectionsStackViewControllerDelegate> settingsButtonKeyboardController()
      const override {
    return keyboard;
  }
};

// A keyboard controller: a view controller that tunes the debug values.
struct Keyboard : platform::ui::ViewController,
                  testing::RecordingToolbarDelegate,
                  DebugSettingsViewControllerDelegate {
  double touchAreaStrength() const override { return 3.5; }
  void setTouchAreaStrength(double) override {}
  double correctionServerDelay() const override { return 1.5; }
  void setCorrectionServerDelay(double) override {}
};

// The members are initialized before the constructor body runs, so the temporary home, the
// environment, the window and the bar exist when the button is created. Registration has to come
// before the storyboard lookup by name.
class SettingsButtonTest : public platform::ui::testing::UiTest {
 protected:
  SettingsButtonTest() {
    registerSettingsButtonStoryboard();
    button = std::dynamic_pointer_cast<SettingsButtonViewController>(
        platform::ui::Storyboard::named("SettingsButtonViewController")
            .instantiateInitialViewController());
    button->delegate = bar;
    // Asking for the view is what makes the button load it, so the outlets are filled before a
    // test body starts.
    window->addSubview(button->view());
  }
  // The transform's a component is the horizontal scale, which is enough here because scaleBy uses
  // one factor for both axes.
  double scale() const { return button->view()->transform().a; }

  platform::files::testing::TemporaryHome home;
  sharedappkit::testing::ScopedTestEnvironment environment;
  std::shared_ptr<platform::ui::Window> window =
      std::make_shared<platform::ui::Window>(Rect(0, 0, 320, 480));
  std::shared_ptr<SettingsButtonViewController> button;
  std::shared_ptr<Bar> bar = std::make_shared<Bar>();
};

TEST_F(SettingsButtonTest, TheButtonIsAPurpleDiscOnARoundBackdrop) {
  EXPECT_EQ(button->view()->backgroundColor(), almostClear());
  auto outer = button->outerView.lock();
  auto inner = button->innerView.lock();
  EXPECT_EQ(outer->backgroundColor(), ColorAsset::named("ToolbarButtonBackgroundCircle").color());
  EXPECT_EQ(outer->layer()->cornerRadius(), 15);
  const auto purple = ColorAsset::named("StiloraPurple").color();
  EXPECT_EQ(inner->backgroundColor(), purple);
  EXPECT_EQ(inner->layer()->cornerRadius(), 12);
  // The layer's shadow colour is compared with the colour resolved for the view's traits, whereas
  // the background colour above compares equal to the named colour directly.
  EXPECT_EQ(inner->layer()->shadowColor(), purple.resolvedColor(inner->traitCollection()));
  EXPECT_EQ(inner->layer()->shadowOffset(), platform::ui::Size(0, 5));
  EXPECT_EQ(inner->layer()->shadowRadius(), 5);
  EXPECT_EQ(inner->layer()->shadowOpacity(), 0.4);
  auto icon = button->settingsImageView.lock();
  const auto settings = icon->image();
  ASSERT_NE(settings, nullptr);
  button->showDiscardIcon();
  // Compares image pointers, so this only shows that the icon was replaced. The check after
  // showSettingsIcon compares pixel widths and therefore also accepts a new image object for the
  // same asset.
  EXPECT_NE(icon->image(), settings);
  button->showSettingsIcon();
  EXPECT_EQ(icon->image()->pixelWidth(), settings->pixelWidth());
}

// The rows run in order on one button, and each starts from the look the previous row left. That
// is why failed expects the pressed look after began, and possible expects the released look after
// cancelled.
TEST_F(SettingsButtonTest, ThePressShrinksTheDiscAndTightensItsShadow) {
  struct Case {
    GestureRecognizerState state;
    bool pressed;  // else released
    bool changes;
  };
  const std::vector<Case> cases = {
      {GestureRecognizerState::began, true, true},
      {GestureRecognizerState::failed, true, false},  // stays pressed
      {GestureRecognizerState::changed, true, true},
      {GestureRecognizerState::cancelled, false, true},
      {GestureRecognizerState::possible, false, false},
      {GestureRecognizerState::began, true, true},
      {GestureRecognizerState::ended, false, true},
  };
  auto outer = button->outerView.lock();
  auto inner = button->innerView.lock();
  for (const Case& c : cases) {
    // Clearing the log for each row makes the count below belong to this state alone: one
    // animation for a handled state, none for an ignored one.
    animationLog().clear();
    button->didPressButton(c.state);
    const auto expected =
        c.pressed ? AffineTransform::makeScale(0.98, 0.98) : AffineTransform::identity();
    for (const auto& sub : outer->subviews())
      EXPECT_EQ(sub->transform(), expected) << static_cast<int>(c.state);
    EXPECT_EQ(inner->layer()->shadowRadius(), c.pressed ? 2 : 5);
    EXPECT_EQ(inner->layer()->shadowOpacity(), c.pressed ? 0.2 : 0.4);
    ASSERT_EQ(animationLog().size(), c.changes ? 1u : 0u);
    if (c.changes) {
      EXPECT_EQ(animationLog()[0].duration, 0.1);
      EXPECT_EQ(animationLog()[0].options,
                platform::ui::AnimationOptions::allowUserInteraction |
                    platform::ui::AnimationOptions::beginFromCurrentState);
    }
  }
}

TEST_F(SettingsButtonTest, PopsDriftAwayFromScaleOne) {
  for (int i = 0; i < 10; ++i) {
    button->showDiscardIcon();
    EXPECT_NEAR(scale(), 1.1 * std::pow(1.1 * 0.909090901, i), 1e-12);
    button->restoreScale();
  }
  EXPECT_NEAR(scale(), 1, 1e-7);
  EXPECT_NE(scale(), 1);
}

TEST_F(SettingsButtonTest, TapsGoToTheBarAndTheDebugTapOpensTheMenu) {
  button->didTapButton();
  EXPECT_EQ(bar->taps, 1);

  auto keyboard = std::make_shared<Keyboard>();
  window->addSubview(keyboard->view());
  button->openDebugMenu();  // no keyboard controller yet
  EXPECT_EQ(keyboard->presentedViewController(), nullptr);
  bar->keyboard = keyboard;
  button->openDebugMenu();
  auto menu =
      std::dynamic_pointer_cast<DebugSettingsViewController>(keyboard->presentedViewController());
  ASSERT_NE(menu, nullptr);
  // Keyboard has several bases, so the pointer is converted to the delegate base before comparing.
  EXPECT_EQ(menu->delegate.lock().get(),
            static_cast<DebugSettingsViewControllerDelegate*>(keyboard.get()));

  // A keyboard controller that cannot present is left alone.
  bar->keyboard = std::make_shared<testing::RecordingToolbarDelegate>();
  button->openDebugMenu();
  // With the delegate gone both handlers return without effect, so the count stays at the one tap
  // made at the start.
  button->delegate.reset();
  button->didTapButton();
  button->openDebugMenu();
  EXPECT_EQ(bar->taps, 1);

  // The three recognizers see the same touches.
  auto& tap = *button->tapGesture;
  auto& debug = *button->debugTapGesture;
  EXPECT_TRUE(button->shouldRecognizeSimultaneously(tap, debug));
  EXPECT_FALSE(button->shouldRequireFailureOf(tap, debug));
  EXPECT_FALSE(button->shouldBeRequiredToFailBy(debug, tap));
  EXPECT_EQ(debug.numberOfTouchesRequired, 2);
}

}  // namespace
}  // namespace stilora
