// Onboarding, the language panels, the full-access explainer and the
// review prompt, shown in a recording detail container on the virtual clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "StiloraKeyboard/Controller/testing/ControllerHarness.h"
#include "StiloraKeyboard/Panels/MessageViewController.h"
#include "platform/ui/Storyboard.h"

namespace stilora {
namespace {

// A panel standing in for one of the storyboards the controller loads.
class FakePanel : public platform::ui::ViewController, public DetailContainerEmbeddable {
 public:
  FakePanel(std::string name, DetailContainerStyle style) : name_(std::move(name)), style_(style) {}
  std::string className() const override { return name_; }
  DetailContainerStyle containerStyle() const override { return style_; }
  double desiredContainerAlpha() const override { return 0.5; }

 private:
  std::string name_;
  DetailContainerStyle style_;
};

class FakeDetailContainer : public platform::ui::ViewController, public DetailContainer {
 public:
  std::string className() const override { return "FakeDetailContainer"; }
  void embed(const std::shared_ptr<platform::ui::ViewController>& panel,
             DetailContainerStyle style) override {
    if (auto e = events.lock()) e->detailContainerWillPresent(*panel);
    embedded = panel;
    shown.push_back(panel->className());
    styles.push_back(style);
  }
  void dismissEmbeddedViewController() override {
    embedded.reset();
    if (auto e = events.lock()) e->detailContainerDidDismiss();
  }
  std::shared_ptr<platform::ui::ViewController> embeddedViewController() const override {
    return embedded;
  }

  std::weak_ptr<DetailContainerEvents> events;
  std::shared_ptr<platform::ui::ViewController> embedded;
  std::vector<std::string> shown;
  std::vector<DetailContainerStyle> styles;
};

class OnboardingTest : public testing::ControllerTest {
 protected:
  OnboardingTest() {
    previousLookup_ = detailContainerLookup();
    detailContainerLookup() = [](const std::shared_ptr<platform::ui::ViewController>& destination,
                                 std::weak_ptr<DetailContainerEvents> events) {
      auto fake = std::dynamic_pointer_cast<FakeDetailContainer>(destination);
      if (fake) fake->events = std::move(events);
      return std::shared_ptr<DetailContainer>(fake);
    };
    platform::ui::Storyboard::registerStoryboard(
        KeyboardExtensionViewController::detailContainerStoryboardName,
        [this](const std::string&) -> std::shared_ptr<platform::ui::ViewController> {
          container = std::make_shared<FakeDetailContainer>();
          return container;
        });
    registerMessageStoryboard();
  }
  ~OnboardingTest() override { detailContainerLookup() = previousLookup_; }

  void registerPanels(const std::vector<std::string>& except = {}) {
    const std::vector<std::pair<std::string, std::string>> panels{
        {"TutorialViewController", "TutorialViewController"},
        {KeyboardExtensionViewController::whatsNewStoryboardName, "WhatsNewDetailViewController"},
        {"KeyboardLangugageTooltip", "KeyboardLanguageTooltipViewController"},
        {"KeyboardLanguageSwitcher", "KeyboardLanguageSwitcherViewController"},
        {"FullAccessInterstitial", "FullAccessInterstitialViewController"},
    };
    for (const auto& [storyboard, name] : panels) {
      if (std::find(except.begin(), except.end(), storyboard) != except.end()) continue;
      platform::ui::Storyboard::registerStoryboard(
          storyboard,
          [name = name](const std::string&) -> std::shared_ptr<platform::ui::ViewController> {
            return std::make_shared<FakePanel>(name, DetailContainerStyle::tooltip);
          });
    }
  }

  std::string showing() const {
    return container && container->embedded ? container->embedded->className() : "";
  }

  std::shared_ptr<FakeDetailContainer> container;

 private:
  DetailContainerLookup previousLookup_;
};

TEST_F(OnboardingTest, NothingWithoutFullAccess) {
  registerPanels();
  show();
  advance(2);
  ASSERT_TRUE(container);
  EXPECT_TRUE(container->shown.empty());
  EXPECT_FALSE(shared().stiloraKeyboardTutorialFinished());
}

TEST_F(OnboardingTest, TutorialThenWhatsNewThenTheTooltip) {
  registerPanels();
  show(withFullAccess());
  advance(0.49);
  EXPECT_EQ(showing(), "");
  advance(0.02);
  EXPECT_EQ(showing(), "TutorialViewController");
  EXPECT_TRUE(shared().stiloraKeyboardTutorialFinished());
  EXPECT_FALSE(controller->detailContainerView()->isHidden());
  EXPECT_EQ(controller->keyboardContainer()->alpha(), 0.5);
  controller->tutorialDidFinish();
  EXPECT_EQ(showing(), "");
  EXPECT_TRUE(controller->detailContainerView()->isHidden());
  EXPECT_EQ(controller->keyboardContainer()->alpha(), 1);
  app->hideKeyboard();

  show(withFullAccess());
  EXPECT_EQ(showing(), "WhatsNewDetailViewController");
  controller->dismissWhatsNew();
  EXPECT_TRUE(shared().stiloraSpanishIntroducingShown());
  EXPECT_EQ(showing(), "");
  advance(0.99);
  EXPECT_EQ(showing(), "");
  advance(0.02);
  EXPECT_EQ(showing(), "KeyboardLanguageTooltipViewController");
  EXPECT_TRUE(controller->languageTooltipVisible());
  EXPECT_TRUE(shared().stiloraKeyboardLanguageTooltipShown());
  controller->tooltipDidTapOutside();
  EXPECT_FALSE(controller->languageTooltipVisible());
  app->hideKeyboard();

  show(withFullAccess());
  advance(1);
  EXPECT_EQ(container->shown, std::vector<std::string>{});
}

TEST_F(OnboardingTest, APanelThatCannotBeMadeIsNotShownAndKeepsItsFlagUnset) {
  registerPanels({"TutorialViewController"});
  show(withFullAccess());
  advance(1);
  EXPECT_EQ(showing(), "");
  EXPECT_FALSE(shared().stiloraKeyboardTutorialFinished());
}

TEST_F(OnboardingTest, PopupRequestsCloseAnOpenPanelInstead) {
  registerPanels();
  preset([](auto&, auto& shared) {
    shared.setStiloraKeyboardTutorialFinished(true);
    shared.setStiloraSpanishIntroducingShown(true);
    shared.setStiloraKeyboardLanguageTooltipShown(true);
  });
  show(withFullAccess());
  advance(1);
  EXPECT_EQ(showing(), "");
  controller->showKeyboardLanguageSwitcher();
  EXPECT_EQ(showing(), "KeyboardLanguageSwitcherViewController");
  EXPECT_TRUE(controller->languageSwitcherVisible());
  for (const auto& open :
       std::vector<std::function<void()>>{[&] { controller->showKeyboardLanguageTooltip(); },
                                          [&] { controller->showKeyboardLanguageSwitcher(); },
                                          [&] { controller->showFullAccessInterstitial(); }}) {
    controller->showKeyboardLanguageSwitcher();
    if (showing().empty()) controller->showKeyboardLanguageSwitcher();
    ASSERT_EQ(showing(), "KeyboardLanguageSwitcherViewController");
    open();
    EXPECT_EQ(showing(), "");
    EXPECT_FALSE(controller->languageSwitcherVisible());
  }
  // Two taps on the full-access note: the explainer, then closed.
  controller->toolbarDidTapFullAccessInfo();
  EXPECT_EQ(showing(), "FullAccessInterstitialViewController");
  controller->toolbarDidTapFullAccessInfo();
  EXPECT_EQ(showing(), "");
}

TEST_F(OnboardingTest, TheReviewPromptComesAtThe21stPositiveEventOnceAYear) {
  registerPanels();
  show();
  local().incrementKey(foundationkit::LocalSettingsKey::stiloraKeyboardRatingPositiveEvents, 19);
  controller->recordPositiveEvent();
  advance(0.6);
  EXPECT_EQ(showing(), "");
  controller->recordPositiveEvent();
  advance(0.49);
  EXPECT_EQ(showing(), "");
  advance(0.02);
  auto message = std::dynamic_pointer_cast<MessageViewController>(container->embedded);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->titleString(), "Love Scribora?");
  EXPECT_EQ(message->textString(),
            "Would you mind taking a moment to review us on the App Store? Thanks!");
  EXPECT_EQ(message->buttonTitle(), "Share Feedback");
  EXPECT_EQ(message->secondaryButtonTitle(), "Maybe Later");
  EXPECT_FALSE(message->hasCloseButton());
  ASSERT_TRUE(message->secondaryAction);
  message->secondaryAction();
  EXPECT_EQ(showing(), "");
  controller->recordPositiveEvent();
  advance(0.6);
  EXPECT_EQ(showing(), "");
  EXPECT_EQ(container->shown, std::vector<std::string>{"MessageViewController"});
}

}  // namespace
}  // namespace stilora
