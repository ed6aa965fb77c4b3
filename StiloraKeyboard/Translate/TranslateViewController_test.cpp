/*
 * Drives the translate bar from typing to the applied translation against a fake server, and
 * records what the bar reports to its delegate. Tests set the keyboard language before they build
 * a bar, because the default source language depends on it. They then act on the bar or on its
 * embedded text field and button, and check the states of all three. Answers arrive through the
 * main run loop, so a test waits for a state before it looks at results. The chosen source
 * language is kept in the standard user defaults, which is how one bar's choice reaches the next
 * bar in the same test.
 */
#include "StiloraKeyboard/Translate/TranslateViewController.h"

#include <gtest/gtest.h>

#include "FoundationKit/Configuration/testing/ScopedConfiguration.h"
#include "FoundationKit/Identity/testing/TestDeviceInfo.h"
#include "FoundationKit/Settings/DefaultsStore.h"
#include "FoundationKit/Settings/SharedSettings.h"
#include "FoundationKit/Settings/UserSettings.h"
#include "SharedAppKit/Environment/testing/ScopedTestEnvironment.h"
#include "StiloraKeyboard/Assets/Assets.h"
#include "StiloraKeyboard/TextEngine/KeyboardLanguage.h"
#include "TranslationKit/Api/TranslationApiClient.h"
#include "TranslationKit/Dialects/DialectDataSource.h"
#include "TranslationKit/testing/FakeTranslationServer.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/files/Bundle.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/ui/Context.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"

namespace stilora {
namespace {

using platform::dispatch::RunLoop;
using platform::ui::Rect;
using translationkit::testing::FakeTranslationServer;

// The bar's delegate in these tests. It takes no action of its own, and the vectors keep order and
// repeats, so an unwanted second call shows up as an extra entry.
struct Keyboard : TranslateViewControllerDelegate {
  int pickerTaps = 0;
  std::vector<std::string> chosen;
  std::vector<std::string> applied;
  void translateViewControllerDidTapLanguagePicker(TranslateViewController&) override {
    ++pickerTaps;
  }
  void translateViewControllerDidChooseLanguage(
      TranslateViewController&, const SupportedLanguageForTranslation& language) override {
    chosen.push_back(language.key);
  }
  void translateViewControllerApply(TranslateViewController&,
                                    const std::string& translation) override {
    applied.push_back(translation);
  }
};

// Builds the server's JSON for a German to US English translation. The source text is the first
// argument although the target comes first in the JSON. Both texts are pasted in unescaped, so
// they must hold no quotes or backslashes.
std::string answer(const std::string& text, const std::string& translated) {
  return R"({"target":{"text":")" + translated +
         R"(","dialect":"en-US"},"source":{"dialect":"de","text":")" + text + R"("}})";
}

// A bar over the real run loop and a translation server on 127.0.0.1.
class TranslateBarTest : public ::testing::Test {
 protected:
  // With this override and an English keyboard, a new bar starts from German. The members are
  // built before this body runs, so the test's UI context is already installed when the storyboard
  // is registered.
  TranslateBarTest() {
    platform::files::Bundle::setPreferredLanguagesOverride(std::vector<std::string>{"de_DE"});
    registerTranslateStoryboard();
  }
  // Undoes the process-wide changes for the next test. This body runs before the members are
  // destroyed, so the earlier context is back in place before the window and the test's own
  // context go away.
  ~TranslateBarTest() override {
    platform::files::Bundle::setPreferredLanguagesOverride(std::nullopt);
    platform::ui::Context::install(previous);
  }

  // Each call gives a fresh controller with its own client and children, while server, window,
  // delegate and stored settings are shared. That lets a second call play the part of a restart.
  // The segues and the delegate are set before view() is first called here.
  std::shared_ptr<TranslateViewController> makeBar() {
    // The aliasing constructor points at the environment's dialects but shares ownership with
    // scoped.pointer(), so holding this pointer keeps alive what that one owns.
    auto client = std::make_shared<translationkit::TranslationApiClient>(
        server.endpoint(),
        std::shared_ptr<translationkit::DialectDataSource>(scoped.pointer(),
                                                           &scoped.environment().dialects()),
        std::nullopt, foundationkit::TranslationApp::stilora,
        foundationkit::testing::testDeviceInfo(), server.sessionConfiguration());
    auto bar = std::make_shared<TranslateViewController>(client);
    // The scene's two children, as the storyboard embeds them.
    auto field = std::make_shared<TranslateTextFieldViewController>();
    auto button = std::make_shared<TranslateButtonViewController>();
    // The closure goes into the bar, so it captures the bar weakly; a strong pointer kept there
    // would make the bar own itself and never be released. The result of lock() is not tested, so
    // the closure may run only while the bar exists.
    bar->addEmbedSegue({"embedTextField", [field] { return field; },
                        [w = std::weak_ptr(bar)]() -> std::shared_ptr<platform::ui::View> {
                          return w.lock()->translateTextFieldContainer.lock();
                        }});
    bar->addEmbedSegue({"embedTranslateButton", [button] { return button; },
                        [w = std::weak_ptr(bar)]() -> std::shared_ptr<platform::ui::View> {
                          return w.lock()->translateButtonContainer.lock();
                        }});
    bar->delegate = keyboard;
    window->addSubview(bar->view());
    return bar;
  }
  // Inserts the text as one edit at the field, so the bar learns of it the way it learns of
  // typing. Repeated calls append.
  void type(TranslateViewController& bar, const std::string& text) {
    bar.translateTextFieldViewController->translateTextField.lock()->insertText(text);
  }
  std::string fieldText(TranslateViewController& bar) {
    return bar.translateTextFieldViewController->translateTextField.lock()->text();
  }
  // Gives callers a result to assert, so a state that never comes ends the test at the limit
  // instead of hanging it.
  bool waitFor(const std::function<bool()>& condition) {
    return RunLoop::main().runUntil(condition, 30);
  }
  // The keyboard's language, enabled.
  void setKeyboardLanguage(const char* code) {
    auto& shared = scoped.environment().settings().shared();
    shared.setKeyboardLanguage(code, foundationkit::TranslationApp::stilora);
    // Sets the flag for each available language, not just the one passed in, so switching the
    // keyboard language within a test needs no further setup.
    for (auto language : KeyboardLanguageManager::shared().availableLanguages())
      shared.saveObject(true, enabledFlagKey(language));
  }

  // Members are built in declaration order and destroyed in reverse. The home comes first because
  // the configuration below takes its path from it.
  platform::files::testing::TemporaryHome home;
  foundationkit::testing::ScopedConfiguration configuration{
      home.path() / "config",
      nlohmann::json{{"translation", {{"keyPrefix", "testkey01-"}, {"keySuffix", "-sfx123"}}}}};
  sharedappkit::testing::ScopedTestEnvironment scoped;
  std::shared_ptr<platform::ui::Context> context =
      std::make_shared<platform::ui::Context>(platform::ui::DeviceProfile::defaultProfile());
  // Installs the test's context and keeps the one it replaces for the destructor. It has to follow
  // context, which it installs, and precede the window, which is then created with the test's
  // context in place.
  std::shared_ptr<platform::ui::Context> previous = platform::ui::Context::install(context);
  FakeTranslationServer server;
  std::shared_ptr<platform::ui::Window> window =
      std::make_shared<platform::ui::Window>(Rect(0, 0, 390, 100));
  std::shared_ptr<Keyboard> keyboard = std::make_shared<Keyboard>();
};

TEST_F(TranslateBarTest, TheSourceLanguageStartsFromThePreferredLanguageAndSurvivesARestart) {
  setKeyboardLanguage("en");
  auto bar = makeBar();
  ASSERT_TRUE(bar->selectedSupportedLanguage());
  EXPECT_EQ(bar->selectedSupportedLanguage()->key, "de");
  EXPECT_EQ(bar->selectedSupportedLanguage()->keyboardLayout, "de");
  ASSERT_TRUE(bar->sourceDialect());
  EXPECT_NE(bar->languagePickerButton.lock()->currentBackgroundImage(), nullptr);

  const auto languages = SupportedLanguageForTranslation::supportedLanguages();
  const auto turkish =
      std::find_if(languages.begin(), languages.end(), [](const auto& l) { return l.key == "tr"; });
  ASSERT_NE(turkish, languages.end());
  // Selecting a language also stores its key at once; no separate save is needed.
  bar->setSelectedSupportedLanguage(*turkish);
  EXPECT_EQ(foundationkit::UserDefaults::standard()
                ->object(TranslateViewController::kSourceLanguageKey)
                ->asString(),
            std::optional<std::string>("tr"));
  // The preferred language is still German, so "tr" can only come from the stored key: a stored
  // choice wins over the default.
  auto restarted = makeBar();
  EXPECT_EQ(restarted->selectedSupportedLanguage()->key, "tr");
  EXPECT_EQ(restarted->selectedSupportedLanguage()->keyboardLayout, "Q");

  // Clearing the selection removes the stored key instead of storing an empty value, and takes the
  // flag image off the button.
  restarted->setSelectedSupportedLanguage(std::nullopt);
  EXPECT_FALSE(restarted->sourceDialect());
  EXPECT_EQ(
      foundationkit::UserDefaults::standard()->object(TranslateViewController::kSourceLanguageKey),
      std::nullopt);
  EXPECT_EQ(restarted->languagePickerButton.lock()->currentBackgroundImage(), nullptr);
}

// Checks the controller's version, which gets its input from the bundle override and the shared
// settings. For "he_IL" the primary part "he" is not in the code list, so the fallback applies:
// "es" for an English keyboard, "en" for a German one.
TEST_F(TranslateBarTest, DefaultSourceLanguagesFollowThePreferredLanguage) {
  struct Case {
    const char* preferred;
    const char* keyboard;
    const char* expected;
  };
  for (const Case& c : std::vector<Case>{{"de_DE", "en", "de"},
                                         {"en_US", "en", "es"},
                                         {"he_IL", "en", "es"},
                                         {"he_IL", "de", "en"},
                                         {"fil_PH", "en", "es"},
                                         {"gsw_CH", "de", "en"}}) {
    platform::files::Bundle::setPreferredLanguagesOverride(std::vector<std::string>{c.preferred});
    setKeyboardLanguage(c.keyboard);
    EXPECT_EQ(TranslateViewController::defaultSourceLanguageCode(), c.expected)
        << c.preferred << " / " << c.keyboard;
  }
}

TEST_F(TranslateBarTest, ChoosingTheSameDialectAgainStillWritesTheKey) {
  setKeyboardLanguage("en");
  auto bar = makeBar();
  const auto german = *bar->selectedSupportedLanguage();
  // Takes the key away behind the bar's back, while the bar still has German selected. Only a new
  // write can bring it back.
  foundationkit::UserDefaults::standard()->removeObject(
      TranslateViewController::kSourceLanguageKey);
  // A bounce changes the button's transform, so an equal value after the call shows that none was
  // started.
  const auto transform = bar->languagePickerButton.lock()->transform();
  bar->setSelectedSupportedLanguage(german);
  EXPECT_EQ(bar->languagePickerButton.lock()->transform(), transform);  // no bounce
  EXPECT_EQ(foundationkit::UserDefaults::standard()
                ->object(TranslateViewController::kSourceLanguageKey)
                ->asString(),
            std::optional<std::string>("de"));
}

TEST_F(TranslateBarTest, TypingEnablesTheButtonAndTranslateThenApplyReachTheKeyboard) {
  setKeyboardLanguage("en");
  server.setAnswer(FakeTranslationServer::textPath, {200, answer("Hallo Welt", "Hello world"), 0});
  auto bar = makeBar();
  auto button = bar->translateButtonViewController;
  auto field = bar->translateTextFieldViewController;
  ASSERT_TRUE(button && field);
  EXPECT_EQ(button->delegate.lock().get(),
            static_cast<TranslateButtonViewControllerDelegate*>(bar.get()));
  field->setState(TranslateTextFieldState::writing);
  EXPECT_TRUE(bar->isTranslationInputEnabled());

  // The first character alone enables the button. No run loop turn lies between the edit and the
  // checks, so the change and the start of the bounce must happen within the edit itself.
  type(*bar, "H");
  EXPECT_EQ(button->state(), TranslateButtonState::enabled);
  EXPECT_GT(button->view()->transform().a, 1.05);  // bouncing
  // Appends to the "H" above, so the request must carry the whole "Hallo Welt".
  type(*bar, "allo Welt");
  button->handleTap();
  // Checked before the run loop gets a turn: the tap must lock the input and show loading before
  // it returns, whatever the server does later.
  EXPECT_EQ(button->state(), TranslateButtonState::loading);
  EXPECT_EQ(field->state(), TranslateTextFieldState::translating);
  EXPECT_FALSE(bar->isTranslationInputEnabled());
  ASSERT_TRUE(waitFor([&] { return button->state() == TranslateButtonState::applyTranslation; }));
  EXPECT_EQ(field->state(), TranslateTextFieldState::translated);
  EXPECT_EQ(field->translatedLabel.lock()->text(), std::optional<std::string>("Hello world"));
  EXPECT_EQ(bar->translated(), std::optional<std::string>("Hello world"));
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_NE(server.requests()[0].body.find("Hallo Welt"), std::string::npos);

  // The same button now applies instead of translating. The text goes to the delegate once, then
  // the field is emptied and both children are disabled.
  button->handleTap();
  EXPECT_EQ(keyboard->applied, (std::vector<std::string>{"Hello world"}));
  EXPECT_EQ(fieldText(*bar), "");
  EXPECT_EQ(field->state(), TranslateTextFieldState::disabled);
  EXPECT_EQ(button->state(), TranslateButtonState::disabled);

  // Ending the input with text still in the field must clear it and disable the button, with no
  // translation involved.
  bar->setTranslationInputEnabled(true);
  type(*bar, "x");
  bar->endTranslationInput();
  EXPECT_FALSE(bar->isTranslationInputEnabled());
  EXPECT_EQ(button->state(), TranslateButtonState::disabled);
  EXPECT_EQ(fieldText(*bar), "");
}

TEST_F(TranslateBarTest, AFailedTranslationLetsTheUserEditAndRetry) {
  setKeyboardLanguage("en");
  // The answers are used in order: the first tap meets the 500, the retry gets the translation.
  server.setAnswers(FakeTranslationServer::textPath,
                    {{500, "{}", 0}, {200, answer("Hallo", "Hello"), 0}});
  auto bar = makeBar();
  auto button = bar->translateButtonViewController;
  auto field = bar->translateTextFieldViewController;
  field->setState(TranslateTextFieldState::writing);
  type(*bar, "Hallo");
  button->handleTap();
  ASSERT_TRUE(waitFor([&] { return field->state() == TranslateTextFieldState::translationError; }));
  EXPECT_EQ(button->state(), TranslateButtonState::enabled);
  EXPECT_TRUE(bar->isTranslationInputEnabled());
  EXPECT_EQ(fieldText(*bar), "Hallo");
  button->handleTap();  // the retry
  ASSERT_TRUE(waitFor([&] { return field->state() == TranslateTextFieldState::translated; }));
  EXPECT_EQ(bar->translated(), std::optional<std::string>("Hello"));

  // Without a source dialect nothing is sent and the bar is usable again.
  bar->setSelectedSupportedLanguage(std::nullopt);
  // A successful translation leaves the button ready to apply, so both states are set back by hand
  // to make the next tap translate.
  field->setState(TranslateTextFieldState::writing);
  button->changeState(TranslateButtonState::enabled);
  button->handleTap();
  ASSERT_TRUE(waitFor([&] { return field->state() == TranslateTextFieldState::translationError; }));
  EXPECT_EQ(button->state(), TranslateButtonState::enabled);
  EXPECT_TRUE(bar->isTranslationInputEnabled());
  // The two requests are the failed one and its retry; the tap without a source dialect added
  // none.
  EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(TranslateBarTest, AReleasedBarIgnoresALateResult) {
  setKeyboardLanguage("en");
  server.setAnswer(FakeTranslationServer::textPath, {200, answer("Hallo", "Hello"), 0});
  auto bar = makeBar();
  std::weak_ptr<TranslateViewController> weak = bar;
  // Held separately so that its state can still be read once the test has let go of the bar.
  auto field = bar->translateTextFieldViewController;
  field->setState(TranslateTextFieldState::writing);
  type(*bar, "Hallo");
  bar->translate();
  // The window was given the view in makeBar, so the view is taken out before the test drops its
  // own pointer.
  bar->view()->removeFromSuperview();
  bar.reset();
  ASSERT_TRUE(server.waitForRequests(1));
  // The condition is never true, so the loop runs for the full time and a late answer has its
  // chance to arrive.
  RunLoop::main().runUntil([] { return false; }, 0.5);
  EXPECT_EQ(field->state(), TranslateTextFieldState::translating);
}

TEST_F(TranslateBarTest, ThePickerButtonAsksTheKeyboardAndDoneHandsOverTheLanguage) {
  setKeyboardLanguage("en");
  auto bar = makeBar();
  bar->didTapLanguagePicker();
  EXPECT_EQ(keyboard->pickerTaps, 1);
  // This picker is given no selection, so the "de" handed over comes from the bar. Once the bar
  // has no language, Done reports nothing and the count stays at one.
  TranslateLanguagePickerViewController picker;
  bar->translateLanguagePickerDidTapDone(picker);
  EXPECT_EQ(keyboard->chosen, (std::vector<std::string>{"de"}));
  bar->setSelectedSupportedLanguage(std::nullopt);
  bar->translateLanguagePickerDidTapDone(picker);
  EXPECT_EQ(keyboard->chosen.size(), 1u);

  bar->showTranslationControls();
  // Showing moves the two containers towards each other, the picker 40 to the right and the
  // translate button 40 to the left. Hiding puts the button's container back and makes it
  // transparent.
  EXPECT_EQ(bar->languagePickerButtonContainer.lock()->transform().tx, 40);
  EXPECT_EQ(bar->translateButtonContainer.lock()->transform().tx, -40);
  EXPECT_EQ(bar->languagePickerButton.lock()->alpha(), 1);
  bar->hideTranslationControls();
  EXPECT_TRUE(bar->translateButtonContainer.lock()->transform().isIdentity());
  EXPECT_EQ(bar->translateButtonContainer.lock()->alpha(), 0);
}

}  // namespace
}  // namespace stilora
