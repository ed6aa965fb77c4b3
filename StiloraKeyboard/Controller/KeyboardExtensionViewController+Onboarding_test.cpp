// Onboarding, the language panels, the full-access explainer and the
// review prompt, shown in a recording detail container on the virtual clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "StiloraKeyboard/Controller/testing/ControllerHarness.h"
#include "StiloraKeyboard/Onboarding/FullAccessInterstitialViewController.h"
#include "StiloraKeyboard/Onboarding/KeyboardLanguageTooltipViewController.h"
#include "StiloraKeyboard/Onboarding/TutorialViewController.h"
#include "StiloraKeyboard/Onboarding/WhatsNewDetailViewController.h"
#include "StiloraKeyboard/Panels/MessageViewController.h"
#include "platform/ui/Storyboard.h"

namespace stilora {
namespace {

using testing::FakeDetailContainer;
using testing::FakePanel;

class OnboardingTest : public testing::ControllerTest {
 protected:
  OnboardingTest() { registerMessageStoryboard(); }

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

  // The cross-fades of the keys since the last call: each must be a
  // linear 0.25 s fade.
  size_t keyFades() {
    size_t count = 0;
    for (const auto& r : animationLog().ofKind(platform::ui::AnimationKind::transition)) {
      if (r.target != controller->keyboardContainer()->layer().get()) continue;
      EXPECT_EQ(r.transitionType, platform::ui::TransitionType::fade);
      EXPECT_EQ(r.transitionSubtype, "");
      EXPECT_DOUBLE_EQ(r.duration, 0.25);
      EXPECT_EQ(r.timingFunction, platform::ui::TimingFunctionName::linear);
      ++count;
    }
    animationLog().clear();
    return count;
  }

  std::string showing() const { return containers.showing(); }

  testing::FakeDetailContainerScope containers;
  std::shared_ptr<FakeDetailContainer>& container = containers.container;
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
  keyFades();
  advance(0.02);
  EXPECT_EQ(showing(), "TutorialViewController");
  EXPECT_TRUE(shared().stiloraKeyboardTutorialFinished());
  EXPECT_FALSE(controller->detailContainerView()->isHidden());
  EXPECT_EQ(controller->keyboardContainer()->alpha(), 0.5);
  EXPECT_EQ(keyFades(), 1u);
  EXPECT_EQ(toolbar->chrome, std::vector<std::string>{"hide"});
  controller->tutorialDidFinish();
  EXPECT_EQ(showing(), "");
  EXPECT_TRUE(controller->detailContainerView()->isHidden());
  EXPECT_EQ(controller->keyboardContainer()->alpha(), 1);
  EXPECT_EQ(keyFades(), 1u);
  EXPECT_EQ(toolbar->chrome, (std::vector<std::string>{"hide", "restore"}));
  app->hideKeyboard();

  show(withFullAccess());
  EXPECT_EQ(showing(), "WhatsNewDetailViewController");
  EXPECT_EQ(toolbar->chrome, std::vector<std::string>{"hide"});
  controller->dismissWhatsNew();
  EXPECT_EQ(toolbar->chrome, (std::vector<std::string>{"hide", "restore"}));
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

TEST_F(OnboardingTest, AScanFailureShowsOnlyOverAnExpandedToolbar) {
  registerPanels();
  show(withFullAccess());
  advance(1);
  container->shown.clear();
  controller->scanningTextProxyDidFail(ScanningTextProxyError::tooManyAttempts);
  EXPECT_TRUE(container->shown.empty());

  for (const auto error :
       {ScanningTextProxyError::contextMismatch, ScanningTextProxyError::failedToMoveCursor}) {
    toolbar->expanded = true;
    controller->scanningTextProxyDidFail(error);
    EXPECT_FALSE(toolbar->expanded);
    auto message = std::dynamic_pointer_cast<MessageViewController>(container->embedded);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->titleString(), "Error");
    EXPECT_EQ(message->textString(), description(error));
    EXPECT_EQ(message->buttonTitle(), "OK");
    EXPECT_EQ(message->secondaryButtonTitle(), std::nullopt);
    EXPECT_TRUE(message->hasCloseButton());
    EXPECT_FALSE(message->secondaryAction);
    ASSERT_TRUE(message->primaryAction);
    message->primaryAction();
    EXPECT_EQ(showing(), "");
    EXPECT_TRUE(controller->detailContainerView()->isHidden());
  }
}

// The real panels report to the controller: Skip ends the tutorial, Close
// of the what's-new card brings the tooltip a second later, a tap outside
// the tooltip and the explainer's close hide the container.
TEST_F(OnboardingTest, TheRealPanelsReportToTheController) {
  registerPanels();
  registerTutorialStoryboard();
  registerWhatsNewStoryboard();
  registerKeyboardLanguageTooltipStoryboard();
  registerFullAccessInterstitialStoryboard();
  show(withFullAccess());
  advance(0.6);
  auto tutorial = std::dynamic_pointer_cast<TutorialViewController>(container->embedded);
  ASSERT_TRUE(tutorial);
  ASSERT_EQ(tutorial->delegate.lock(),
            std::static_pointer_cast<TutorialViewControllerDelegate>(
                std::shared_ptr<KeyboardExtensionViewController>(controller)));
  tutorial->keyboardTutorialDidSkip(*KeyboardTutorialView::instantiate(true, {}));
  EXPECT_EQ(showing(), "");
  EXPECT_EQ(container->dismissals, 1);
  app->hideKeyboard();

  show(withFullAccess());
  auto whatsNew = std::dynamic_pointer_cast<WhatsNewDetailViewController>(container->embedded);
  ASSERT_TRUE(whatsNew);
  whatsNew->didTapCloseButton();
  EXPECT_TRUE(shared().stiloraSpanishIntroducingShown());
  EXPECT_EQ(showing(), "");
  advance(1.01);
  auto tooltip =
      std::dynamic_pointer_cast<KeyboardLanguageTooltipViewController>(container->embedded);
  ASSERT_TRUE(tooltip);
  EXPECT_TRUE(controller->languageTooltipVisible());
  tooltip->outsideDidTap();
  EXPECT_FALSE(controller->languageTooltipVisible());
  EXPECT_EQ(showing(), "");

  controller->showFullAccessInterstitial();
  auto explainer =
      std::dynamic_pointer_cast<FullAccessInterstitialViewController>(container->embedded);
  ASSERT_TRUE(explainer);
  explainer->tapClose();
  EXPECT_EQ(showing(), "");
  EXPECT_TRUE(controller->detailContainerView()->isHidden());
}

}  // namespace
}  // namespace stilora
