/*
 * Drives the message panel and the debug settings panel as a user would: each is instantiated from
 * its registered storyboard, its controls are sent events, and labels, constraints and delegates
 * are then read back. The delegates are small in-memory recorders held by the test, since the
 * panels keep only weak references to them. A separate plain test covers the loading-state
 * notification names and the almost clear colour.
 */
#include <gtest/gtest.h>

#include "SharedAppKit/Environment/Environment.h"
#include "SharedAppKit/Environment/testing/ScopedTestEnvironment.h"
#include "StiloraKeyboard/Assets/Assets.h"
#include "StiloraKeyboard/Panels/DebugSettingsViewController.h"
#include "StiloraKeyboard/Panels/LoadingState.h"
#include "StiloraKeyboard/Panels/MessageViewController.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/ui/Context.h"
#include "platform/ui/Presentation.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/testing/UiTest.h"

namespace stilora {
namespace {

using platform::ui::Storyboard;
using platform::ui::ControlEvents::touchUpInside;
using platform::ui::ControlEvents::valueChanged;
using platform::ui::ControlState::normal;

// Both storyboards are registered in the constructor, before a test body runs, because the load
// helpers look them up by name.
class PanelTest : public platform::ui::testing::UiTest {
 protected:
  PanelTest() {
    registerMessageStoryboard();
    registerDebugSettingsStoryboard();
  }
};

// Gives null if the storyboard's initial controller is of another class, which is why the first
// test asserts on the result. The view is not loaded yet, so the outlets cannot be used until a
// setter or loadViewIfNeeded has run.
std::shared_ptr<MessageViewController> loadMessage() {
  return std::dynamic_pointer_cast<MessageViewController>(
      Storyboard::named("MessageViewController").instantiateInitialViewController());
}

// Counts the close reports, so a test can tell one report from none or from two.
struct Closer : MessageViewControllerDelegate {
  int closed = 0;
  void messageViewControllerDidClose(MessageViewController&) override { ++closed; }
};

TEST_F(PanelTest, MessageContentFollowsEachAssignment) {
  auto panel = loadMessage();
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->containerStyle(), DetailContainerStyle::alert);
  EXPECT_EQ(panel->desiredContainerAlpha(), 0.3);
  EXPECT_FALSE(panel->isViewLoaded());
  panel->setButtonTitle(std::string("OK"));  // loads the view first
  ASSERT_TRUE(panel->isViewLoaded());

  // One row holds a step and the whole state expected after it, including the parts that the step
  // should leave alone.
  struct Case {
    std::function<void(MessageViewController&)> step;
    std::optional<std::string> title, text, primary, secondary;
    bool secondaryHidden, closeHidden;
  };
  // The rows share one panel and build on each other, so their order matters. "Error" set in the
  // second row is still expected in the last, and the first row does nothing in order to check the
  // state left by setButtonTitle("OK").
  const std::vector<Case> cases = {
      {[](auto&) {}, std::nullopt, std::nullopt, "OK", std::nullopt, true, false},
      {[](auto& p) { p.setTitleString(std::string("Error")); }, "Error", std::nullopt, "OK",
       std::nullopt, true, false},
      {[](auto& p) { p.setTextString(std::string("Offline")); }, "Error", "Offline", "OK",
       std::nullopt, true, false},
      {[](auto& p) { p.setSecondaryButtonTitle(std::string("Later")); }, "Error", "Offline", "OK",
       "Later", false, false},
      {[](auto& p) { p.setHasCloseButton(false); }, "Error", "Offline", "OK", "Later", false, true},
      {[](auto& p) { p.setSecondaryButtonTitle(std::nullopt); }, "Error", "Offline", "OK", "Later",
       true, true},
      {[](auto& p) { p.setButtonTitle(std::nullopt); }, "Error", "Offline", std::nullopt, "Later",
       true, true},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    c.step(*panel);
    EXPECT_EQ(panel->titleLabel.lock()->text(), c.title) << i;
    EXPECT_EQ(panel->textLabel.lock()->text(), c.text) << i;
    EXPECT_EQ(panel->primaryButton.lock()->title(normal), c.primary) << i;
    EXPECT_EQ(panel->secondaryButton.lock()->isHidden(), c.secondaryHidden) << i;
    // The title of a hidden button is not compared. The last two rows still list "Later", but only
    // isHidden is checked there.
    if (!c.secondaryHidden) {
      EXPECT_EQ(panel->secondaryButton.lock()->title(normal), c.secondary) << i;
    }
    EXPECT_EQ(panel->closeButton.lock()->isHidden(), c.closeHidden) << i;
  }
}

TEST_F(PanelTest, MessageStyling) {
  auto panel = loadMessage();
  // No setter is called in this test, so the view has to be loaded by hand before the outlets are
  // read.
  panel->loadViewIfNeeded();
  auto card = panel->containerView.lock();
  EXPECT_EQ(card->layer()->cornerRadius(), 10);
  EXPECT_TRUE(card->clipsToBounds());
  EXPECT_EQ(panel->textLabel.lock()->textColor(),
            ColorAsset::named("DetailViewTitleColor").color());
  EXPECT_EQ(panel->titleLabel.lock()->font().pointSize, 17);
  auto primary = panel->primaryButton.lock();
  EXPECT_EQ(primary->layer()->shadowOpacity(), 0.4);
  EXPECT_EQ(primary->layer()->shadowOffset(), (platform::ui::Size{0, 5}));
  EXPECT_EQ(primary->layer()->shadowRadius(), 10);
  EXPECT_EQ(panel->secondaryButton.lock()->layer()->borderWidth(), 1);
}

TEST_F(PanelTest, MessageButtonsRunTheirClosuresOnly) {
  auto panel = loadMessage();
  // Held in a local variable because the panel's delegate is weak; a temporary would be gone
  // before the first tap.
  auto closer = std::make_shared<Closer>();
  panel->delegate = closer;
  panel->setButtonTitle(std::string("OK"));
  panel->setSecondaryButtonTitle(std::string("Later"));
  // No closures: nothing happens, and the panel stays.
  panel->primaryButton.lock()->sendActions(touchUpInside);
  panel->secondaryButton.lock()->sendActions(touchUpInside);
  EXPECT_EQ(closer->closed, 0);

  std::vector<std::string> ran;
  // The closures capture the local vector by reference, so they may run only while this test body
  // does.
  panel->primaryAction = [&] { ran.push_back("primary"); };
  panel->secondaryAction = [&] { ran.push_back("secondary"); };
  panel->primaryButton.lock()->sendActions(touchUpInside);
  panel->secondaryButton.lock()->sendActions(touchUpInside);
  // One vector for both closures checks three things at once: each ran, each ran once, and neither
  // button ran the other's closure.
  EXPECT_EQ(ran, (std::vector<std::string>{"primary", "secondary"}));
  EXPECT_EQ(closer->closed, 0);
  panel->closeButton.lock()->sendActions(touchUpInside);
  EXPECT_EQ(closer->closed, 1);
  // From here on the close button has nobody to report to, so the count must stay at 1.
  panel->delegate.reset();
  panel->closeButton.lock()->sendActions(touchUpInside);  // no delegate: nothing
  EXPECT_EQ(closer->closed, 1);
}

TEST_F(PanelTest, MessageLayoutFollowsTheOrientation) {
  struct Case {
    platform::ui::DeviceProfile profile;
    double top, height;
  };
  const auto phone = platform::ui::DeviceProfile::defaultProfile();
  // Starts from the last built-in profile and overrides its idiom below, so the case does not
  // depend on that profile being a pad already.
  auto pad =
      *platform::ui::DeviceProfile::builtin(platform::ui::DeviceProfile::builtinNames().back());
  pad.idiom = platform::ui::UserInterfaceIdiom::pad;
  // Landscape phone comes first, so the second row shows the constants going back from 12 and 28
  // to 30 and 38. The landscape pad shows that orientation alone does not choose the tight
  // metrics.
  const std::vector<Case> cases = {
      {phone.inLandscape(), 12, 28}, {phone, 30, 38}, {pad.inLandscape(), 30, 38}};
  auto panel = loadMessage();
  panel->loadViewIfNeeded();
  for (const Case& c : cases) {
    // The context is switched before the transition is announced, so the panel finds the same
    // orientation in the context and in the size it is passed.
    context().setProfile(c.profile);
    panel->viewWillTransition(c.profile.orientedScreenSize(),
                              std::make_shared<platform::ui::TransitionCoordinator>(0.3));
    EXPECT_EQ(panel->titleLabelTopConstraint.lock()->constant(), c.top) << c.profile.name;
    EXPECT_EQ(panel->primaryButtonHeightConstraint.lock()->constant(), c.height) << c.profile.name;
  }
}

TEST(LoadingState, NotificationNamesAndTheAlmostClearColour) {
  EXPECT_EQ(activateLoadingStateNotification(), "com.quorvex.notification.activateLoadingState");
  EXPECT_EQ(deactivateLoadingStateNotification(),
            "com.quorvex.notification.deactivateLoadingState");
  setActivateLoadingStateNotification("test.activate");
  EXPECT_EQ(activateLoadingStateNotification(), "test.activate");
  // Puts the default name back, because the name is kept outside this test and would otherwise
  // stay "test.activate" for later readers.
  setActivateLoadingStateNotification("com.quorvex.notification.activateLoadingState");
  // Index 3 is the alpha: 0.001 is nearly invisible yet not zero, which sets this colour apart
  // from a fully clear one.
  const auto c = almostClear().rgbaComponents();
  EXPECT_DOUBLE_EQ(c[0], 0.5);
  EXPECT_DOUBLE_EQ(c[3], 0.001);
}

// Stands in for the owner of the live settings. Its starting values equal the ones the panel shows
// without a delegate, so only a changed value, such as the 3 set further down, proves that the
// panel reads the delegate.
struct LiveValues : DebugSettingsViewControllerDelegate {
  double strength = 2.0, delay = 1.0;
  double touchAreaStrength() const override { return strength; }
  void setTouchAreaStrength(double value) override { strength = value; }
  double correctionServerDelay() const override { return delay; }
  void setCorrectionServerDelay(double value) override { delay = value; }
};

// Adds a temporary home and a test environment to the storyboards. Members are built in the order
// of declaration and destroyed in reverse, so the home exists before the environment and outlasts
// it.
class DebugPanelTest : public PanelTest {
 protected:
  platform::files::testing::TemporaryHome home;
  sharedappkit::testing::ScopedTestEnvironment environment;

  std::shared_ptr<DebugSettingsViewController> load(std::shared_ptr<LiveValues> values) {
    auto panel = std::dynamic_pointer_cast<DebugSettingsViewController>(
        Storyboard::named("DebugSettingsView").instantiateInitialViewController());
    // Set before the view loads, so the delegate is already there when the labels are first
    // filled. A null pointer leaves the delegate empty, which the last test uses.
    panel->delegate = values;
    panel->loadViewIfNeeded();
    return panel;
  }
};

TEST_F(DebugPanelTest, ShowsAndWritesTheLiveValues) {
  auto values = std::make_shared<LiveValues>();
  auto panel = load(values);
  EXPECT_EQ(panel->touchAreaLabel.lock()->text(), "2.0");
  EXPECT_EQ(panel->correctionDelayLabel.lock()->text(), "1.0");
  const auto& app = environment.environment().deviceInfo().app;
  EXPECT_EQ(panel->versionLabel.lock()->text(), "Scribora " + app.version + " (" + app.build + ")");

  auto delay = panel->correctionDelayStepper.lock();
  delay->setValue(0.5);
  // The test sends valueChanged itself, in place of a user's tap on the stepper.
  delay->sendActions(valueChanged);
  EXPECT_EQ(values->delay, 0.5);
  EXPECT_EQ(panel->correctionDelayLabel.lock()->text(), "0.5");
  auto touch = panel->touchAreaStepper.lock();
  touch->setValue(2.25);
  touch->sendActions(valueChanged);
  EXPECT_EQ(values->strength, 2.25);
  // Two decimals are kept here, while whole numbers show one, as in "2.0": the label does not
  // round 2.25 to a single place.
  EXPECT_EQ(panel->touchAreaLabel.lock()->text(), "2.25");

  // Changed behind the first panel's back, so a second panel is loaded to show that the value is
  // read from the delegate on loading.
  values->delay = 3;
  auto other = load(values);
  EXPECT_EQ(other->correctionDelayLabel.lock()->text(), "3.0");
}

TEST_F(DebugPanelTest, WithoutADelegateTheLabelsStillFollow) {
  auto values = std::make_shared<LiveValues>();
  auto panel = load(values);
  // The test still holds the values object, so it can check below that the stepper moved the label
  // to 1.5 but left the stored delay at 1.0.
  panel->delegate.reset();
  auto delay = panel->correctionDelayStepper.lock();
  delay->setValue(1.5);
  delay->sendActions(valueChanged);
  EXPECT_EQ(panel->correctionDelayLabel.lock()->text(), "1.5");
  EXPECT_EQ(values->delay, 1.0);

  auto fresh = load(nullptr);  // defaults without a delegate
  EXPECT_EQ(fresh->touchAreaLabel.lock()->text(), "2.0");
  EXPECT_EQ(fresh->correctionDelayLabel.lock()->text(), "1.0");
}

}  // namespace
}  // namespace stilora
