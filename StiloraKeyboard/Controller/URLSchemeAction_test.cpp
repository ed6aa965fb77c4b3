/*
 * Checks how an action becomes a URL and how that URL reaches the application. The first tests
 * need no views: they compare the built text with an independent reference and check equality
 * between actions. The opening test starts with a controller outside a window, then puts the same
 * controller in one, and reads the list of opened URLs around turns of the main loop. A last,
 * separate test covers the input view's click setting.
 */
#include "StiloraKeyboard/Controller/URLSchemeAction.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "StiloraKeyboard/Controller/KeyboardInputView.h"
#include "platform/files/testing/Command.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTest.h"

namespace stilora {
namespace {

using Kind = URLSchemeAction::Kind;

class URLSchemeActionTest : public platform::ui::testing::UiTest {};

TEST_F(URLSchemeActionTest, UrlsAreTheSchemeAndTheCaseNameOnly) {
  const Kind kinds[] = {Kind::inputText,
                        Kind::voicePermissions,
                        Kind::keyboardDictation,
                        Kind::keyboardScreen,
                        Kind::keyboardFullAccess,
                        Kind::openSettings,
                        Kind::openKeyboardLanguage,
                        Kind::startTutorial,
                        Kind::whatsNewScreen};
  for (Kind kind : kinds) {
    // `of` leaves the text absent, so `inputText` is tested here without a payload.
    const URLSchemeAction action = URLSchemeAction::of(kind);
    const std::string host(action.caseName());
    // Python's own assembly of the same components is the reference.
    EXPECT_EQ(action.url(), platform::files::testing::commandOutput(
                                "/usr/bin/python3 -c 'from urllib.parse import urlunsplit; "
                                "print(urlunsplit((\"stilora\", \"" +
                                host + "\", \"\", \"\", \"\")))'"))
        << host;
  }
  // The reference above takes its host from `caseName()`, so a misspelt case name would agree with
  // itself; this literal pins one name independently.
  EXPECT_EQ(URLSchemeAction::of(Kind::openSettings).url(), "stilora://openSettings");
}

TEST_F(URLSchemeActionTest, Equality) {
  const auto text = [](std::optional<std::string> t) { return URLSchemeAction::inputText(t); };
  EXPECT_EQ(text("abc"), text("abc"));
  EXPECT_NE(text("abc"), text("abd"));
  // An absent text is a value of its own and does not match a present one.
  EXPECT_NE(text("abc"), text(std::nullopt));
  EXPECT_EQ(text(std::nullopt), text(std::nullopt));
  EXPECT_EQ(URLSchemeAction::of(Kind::startTutorial), URLSchemeAction::of(Kind::startTutorial));
  EXPECT_NE(URLSchemeAction::of(Kind::voicePermissions),
            URLSchemeAction::of(Kind::keyboardDictation));
}

TEST_F(URLSchemeActionTest, OpensOnlyFromAWindowAndOnTheNextTurn) {
  auto& application = platform::ui::Application::shared();
  // The application object is shared, so the checks count from this size instead of assuming an
  // empty list.
  const std::size_t before = application.openedURLs().size();
  auto controller = std::make_shared<platform::ui::ViewController>();
  controller->loadViewIfNeeded();

  const auto missing = sharedApplication(*controller);
  ASSERT_TRUE(missing.isFailure());
  EXPECT_EQ(missing.error()->domain(), "UIViewController+sharedApplication");
  EXPECT_EQ(missing.error()->code(), 1);
  open(URLSchemeAction::of(Kind::openSettings), *controller);
  // Opening is deferred, so the loop must run before the count proves anything; otherwise a URL
  // still waiting would go unnoticed.
  runUntilIdle();
  EXPECT_EQ(application.openedURLs().size(), before);

  auto window = std::make_shared<platform::ui::Window>();
  window->setRootViewController(controller);
  window->makeKeyAndVisible();
  // The same controller that failed above now succeeds, so the window makes the difference.
  ASSERT_TRUE(sharedApplication(*controller).isSuccess());
  open(URLSchemeAction::of(Kind::keyboardFullAccess), *controller);
  EXPECT_EQ(application.openedURLs().size(), before);  // not during this event
  runUntilIdle();
  ASSERT_EQ(application.openedURLs().size(), before + 1);
  EXPECT_EQ(application.openedURLs().back(), "stilora://keyboardFullAccess");
}

TEST(KeyboardInputViewTest, EnablesInputClicks) {
  EXPECT_TRUE(KeyboardInputView().enableInputClicksWhenVisible());
  // The base class answers false, which shows that the true above does not come from the
  // platform's default.
  EXPECT_FALSE(platform::host::InputView().enableInputClicksWhenVisible());
}

}  // namespace
}  // namespace stilora
