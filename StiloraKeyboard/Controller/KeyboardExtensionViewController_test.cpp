// Start-up, lifecycle, key layouts, debug mode and the synonyms of the
// keyboard controller, shown by the simulated host.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "FoundationKit/Identity/testing/TestDeviceInfo.h"
#include "KeyboardKit/Dimensions/KeyboardDimensions.h"
#include "KeyboardKit/Emoji/EmojiModel.h"
#include "KeyboardKit/KeyLayoutController/KeyLayoutViewController.h"
#include "KeyboardKit/KeyLayouts/NumKeyLayout.h"
#include "KeyboardKit/KeyLayouts/PhoneCharLayouter.h"
#include "StiloraKeyboard/Controller/testing/ControllerHarness.h"
#include "platform/files/testing/ScopedEnvironment.h"
#include "platform/host/HostTextField.h"

namespace stilora {
namespace {

using keyboardkit::CharKeyLayout;
using keyboardkit::NumKeyLayout;
using platform::host::HostConfig;
using platform::host::KeyboardType;

// Adds nothing to the harness's fixture; it gives the cases below their own suite name.
class KeyboardControllerTest : public testing::ControllerTest {};

// Each row fixes which of the two events may be sent. The lists are compared whole, so the event
// that a row leaves out must be absent, not merely late.
TEST_F(KeyboardControllerTest, LaunchEventsFollowFullAccessAndTheContainerAppsOwnTyping) {
  struct Case {
    bool fullAccess;
    bool inputActive;
    std::vector<std::string> events;
    bool locked;
  };
  const std::vector<Case> cases{
      {false, false, {"keyboard_used_in_third_party"}, true},
      {true, true, {"keyboard_installed"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.events));
    // The sink outlives one showing, so events of the row before would otherwise count in this
    // one.
    sink->clear();
    // Stored before `show`, because the launch events depend on the flag as it stands at start-up.
    preset([&](auto&, auto& shared) { shared.setStiloraInputActive(c.inputActive); });
    HostConfig config;
    config.hasFullAccess = c.fullAccess;
    show(config);
    // Long enough for the delayed start-up work, whose last full-access write comes just before
    // 2.0 s in the test of that write.
    advance(2.5);
    EXPECT_EQ(events({"keyboard_installed", "keyboard_used_in_third_party"}), c.events);
    EXPECT_EQ(toolbar->topBadge.kind == TopBadgeState::Kind::lockedToolbar, c.locked);
    EXPECT_EQ(local().stiloraKeyboardHasFullAccess(), c.fullAccess);
    // Expected in both rows: having shown the keyboard is enough for this setting, with or without
    // full access.
    EXPECT_TRUE(local().userHasEnabledStiloraKeyboard());
    app->hideKeyboard();
  }
}

// The flag for the app's own typing is left unset here, and with full access both events are sent
// in one start, unlike in either row of the test above.
TEST_F(KeyboardControllerTest, StartUpOrderShowsInTheUsageEventsAndTheSettings) {
  show(withFullAccess());
  // The launch is counted and reported before the launch events, and the
  // recorder sends each custom name once although load and appearance
  // both track them.
  const auto names = sink->eventNames();
  ASSERT_FALSE(names.empty());
  // Comparing whole lists checks the order and also that neither name appears twice.
  EXPECT_EQ(events({"keyboard_installed", "keyboard_used_in_third_party"}),
            (std::vector<std::string>{"keyboard_installed", "keyboard_used_in_third_party"}));
  // `find` gives the first occurrence, which is the one that matters for the order.
  const auto launch = std::find(names.begin(), names.end(), "launch");
  const auto installed = std::find(names.begin(), names.end(), "keyboard_installed");
  ASSERT_NE(launch, names.end());
  // Both iterators point into `names`, so less-than means sent earlier. A missing
  // `keyboard_installed` would give the end iterator and pass here; the list compared above covers
  // that case.
  EXPECT_LT(launch, installed);
  EXPECT_GE(local().appLaunches(), 1);
  EXPECT_TRUE(controller->extensionLaunched());
  // The toolbar came through its embed segue, the detail container's
  // storyboard is not registered.
  EXPECT_EQ(controller->stiloraToolbar(), toolbar);
  EXPECT_EQ(controller->toolbarHeightConstrait()->constant(), 54);
  EXPECT_EQ(controller->toolbarBottomSpacing()->constant(),
            keyboardkit::KeyboardDimensions::additionalSizeForDetection);
}

// The caret starts at 5, right after "Hello", with text on both sides. The scan has to learn both
// sides and still end with the caret at 5.
TEST_F(KeyboardControllerTest, TheViewLoadScanLearnsTheFieldAndLeavesTheCaret) {
  const std::string text = "Hello world. A second sentence follows here.";
  show({}, text, 5);
  advance(1.0);
  EXPECT_EQ(app->cursor(), 5u);
  EXPECT_EQ(controller->scanningTextProxy()->knownFullText(), text);
}

TEST_F(KeyboardControllerTest, FieldsThatForbidCheckingAreNeverScanned) {
  struct Case {
    const char* name;
    // A plain function pointer: the lambdas below convert to it because they capture nothing, and
    // a capture would stop them compiling.
    void (*set)(platform::host::TextInputTraits&);
  };
  const std::vector<Case> cases{
      {"secure entry", [](auto& t) { t.isSecureTextEntry = true; }},
      {"no autocorrection",
       [](auto& t) { t.autocorrectionType = platform::host::AutocorrectionType::no; }},
      {"no spell checking",
       [](auto& t) { t.spellCheckingType = platform::host::SpellCheckingType::no; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Full access is granted so that its absence cannot be the reason why a field stays unread.
    HostConfig config = withFullAccess();
    c.set(config.traits);
    show(config, "hunter2 is my password", 3);
    // The same wait after which the scan test above already knows its whole text, so a scan would
    // have shown by now.
    advance(1.0);
    // The value must be absent, not an empty string: nullopt means that no text was learned at
    // all.
    EXPECT_EQ(controller->scanningTextProxy()->knownFullText(), std::nullopt);
    EXPECT_EQ(app->cursor(), 3u);
    app->hideKeyboard();
  }
}

// Follows the two writes on a timeline counted from the return of `show`: the setting at 0, the
// toolbar by 0.05 s, and the setting again between 1.95 s and 2.0 s.
TEST_F(KeyboardControllerTest, FullAccessIsWrittenOnAppearanceAndAgainAfterLoading) {
  show(withFullAccess());
  EXPECT_TRUE(local().stiloraKeyboardHasFullAccess());
  // The toolbar is told later than the setting is written, so its list is still empty at this
  // point.
  EXPECT_TRUE(toolbar->hasFullAccessStores.empty());
  advance(0.05);
  EXPECT_EQ(toolbar->hasFullAccessStores, std::vector<bool>{true});
  // Put back to false by hand, since a second write of true over true could not be seen.
  local().setStiloraKeyboardHasFullAccess(false);
  // Brings the time to 1.95 s, just short of the second write; the next step of 0.05 s reaches it.
  advance(1.9);
  EXPECT_FALSE(local().stiloraKeyboardHasFullAccess());
  advance(0.05);
  EXPECT_TRUE(local().stiloraKeyboardHasFullAccess());
  // The second write concerns the setting alone; the toolbar keeps its single store.
  EXPECT_EQ(toolbar->hasFullAccessStores.size(), 1u);
}

// Touch down and touch up are both passed on to the input mode list, but the change to the next
// keyboard comes with the touch up, so the counts go from 1 and 0 to 2 and 1.
TEST_F(KeyboardControllerTest, TheSwitchKeyReachesTheSystemsInputModeList) {
  show();
  ASSERT_TRUE(keys);
  keys->switchButton->sendActions(platform::ui::ControlEvents::touchDown);
  EXPECT_EQ(controller->inputModeListCalls().size(), 1u);
  EXPECT_EQ(controller->advanceToNextInputModeCount(), 0);
  keys->switchButton->sendActions(platform::ui::ControlEvents::touchUpInside);
  EXPECT_EQ(controller->inputModeListCalls().size(), 2u);
  EXPECT_EQ(controller->advanceToNextInputModeCount(), 1);
  // One key-layout controller, embedded in the key container.
  EXPECT_EQ(keysMade, 1);
  EXPECT_EQ(keys->view()->superview(), controller->keyboardContainer());
  // These four are the values the keys receive when the test presets no settings.
  EXPECT_EQ(keys->enableCapsLock, true);
  EXPECT_EQ(keys->fullStopShortcut, true);
  EXPECT_EQ(keys->characterPreview, true);
  EXPECT_EQ(keys->hapticFeedback, false);
}

// Runs the controller with the real key controller in place of the recording one, to show that the
// delegate and the embedding work in both directions.
TEST_F(KeyboardControllerTest, TheKeyboardsOwnKeysReportToTheController) {
  // Has to come before `show`, during which the controller makes its keys.
  useRealKeys();
  show({}, "Hi");
  advance(1.1);
  std::shared_ptr<keyboardkit::KeyLayoutViewController> real;
  for (const auto& child : controller->children())
    if (auto k = std::dynamic_pointer_cast<keyboardkit::KeyLayoutViewController>(child)) real = k;
  ASSERT_TRUE(real);
  EXPECT_EQ(real->view()->superview(), controller->keyboardContainer());
  EXPECT_TRUE(std::dynamic_pointer_cast<keyboardkit::PhoneCharLayouter>(real->keyLayout()));
  // The keys hold their delegate weakly; a failed lock would mean that the controller was never
  // set or is already gone.
  const auto delegate = real->delegate.lock();
  ASSERT_TRUE(delegate);
  delegate->insertKeyText(*real, "!");
  // The insertion is given time to reach the field before the text is read. "Hi!" also shows that
  // the caret began at the end of "Hi".
  advance(0.3);
  EXPECT_EQ(app->text(), "Hi!");
  // The controller's condition changes reach the real keys.
  controller->updateAutoCapitalization(true);
  EXPECT_EQ(real->shiftCondition(), keyboardkit::ShiftCondition::shift);
  real->fakeSwitchButton()->sendActions(platform::ui::ControlEvents::touchUpInside);
  EXPECT_EQ(controller->advanceToNextInputModeCount(), 1);
}

// The first loop covers the field types that get the pad, the second those that get letters. A
// type moved from one group to the other in the controller has to move here too.
TEST_F(KeyboardControllerTest, NumberPadsGetTheNumberPadForAllThreeLayouts) {
  for (KeyboardType type :
       {KeyboardType::decimalPad, KeyboardType::numberPad, KeyboardType::phonePad,
        KeyboardType::numbersAndPunctuation, KeyboardType::asciiCapableNumberPad}) {
    // Puts the number of the enum value into the failure message, to tell the passes of the loop
    // apart.
    SCOPED_TRACE(int(type));
    HostConfig config;
    config.traits.keyboardType = type;
    show(config);
    // The pad fills all three slots, so a change between letters, numbers and symbols still shows
    // a pad.
    EXPECT_TRUE(std::dynamic_pointer_cast<NumKeyLayout>(keys->keyLayout()));
    EXPECT_TRUE(std::dynamic_pointer_cast<NumKeyLayout>(keys->numbersLayout()));
    EXPECT_TRUE(std::dynamic_pointer_cast<NumKeyLayout>(keys->symbolsLayout()));
    app->hideKeyboard();
  }
  for (KeyboardType type : {KeyboardType::defaultType, KeyboardType::emailAddress,
                            KeyboardType::URL, KeyboardType::twitter}) {
    SCOPED_TRACE(int(type));
    HostConfig config;
    config.traits.keyboardType = type;
    show(config);
    const auto letters =
        std::dynamic_pointer_cast<keyboardkit::PhoneCharLayouter>(keys->keyLayout());
    // An ASSERT, because the next lines dereference the pointer; a failure ends the test and skips
    // the types that remain.
    ASSERT_TRUE(letters);
    EXPECT_EQ(letters->language(), "en");
    EXPECT_EQ(letters->layout(), "qwerty");
    const auto numbers = std::dynamic_pointer_cast<CharKeyLayout>(keys->numbersLayout());
    ASSERT_TRUE(numbers);
    EXPECT_EQ(numbers->layout(), "numbers");
    EXPECT_FALSE(numbers->hasNumberRow());
    ASSERT_TRUE(std::dynamic_pointer_cast<CharKeyLayout>(keys->symbolsLayout()));
    app->hideKeyboard();
  }
}

// Drives `updateKeyLayouts` by hand through changes of field, and tells a rebuild from a reuse by
// comparing layout pointers or the count of stores.
TEST_F(KeyboardControllerTest, LayoutsFollowTheFieldAndTheSwitchKey) {
  HostConfig pad;
  pad.traits.keyboardType = KeyboardType::numberPad;
  show(pad);
  const auto padLayout = keys->keyLayout();
  ASSERT_TRUE(std::dynamic_pointer_cast<NumKeyLayout>(padLayout));

  // A forced update (a language change) ends with the letters; the next
  // change puts the pad back.
  controller->updateKeyLayouts(true);
  EXPECT_TRUE(std::dynamic_pointer_cast<CharKeyLayout>(keys->keyLayout()));
  controller->updateKeyLayouts(false);
  EXPECT_TRUE(std::dynamic_pointer_cast<NumKeyLayout>(keys->keyLayout()));
  // The pad is not made again while it shows.
  const auto stores = keys->layoutStores;
  controller->updateKeyLayouts(false);
  EXPECT_EQ(keys->layoutStores, stores);

  // Moving to a text field rebuilds the letters; they stay while nothing
  // changes, and a switch key that is no longer needed rebuilds them.
  platform::host::HostConnection text;
  text.field = std::make_shared<platform::host::HostTextField>();
  text.needsInputModeSwitchKey = true;
  // Changes the connection of the running controller without hiding the keyboard; the layouts
  // follow at the next `updateKeyLayouts`.
  controller->connect(text);
  controller->updateKeyLayouts(false);
  auto letters = std::dynamic_pointer_cast<CharKeyLayout>(keys->keyLayout());
  ASSERT_TRUE(letters);
  EXPECT_TRUE(letters->hasSwitchKey());
  controller->updateKeyLayouts(false);
  // The same object, not an equal one: an update without changes must leave the letters alone.
  EXPECT_EQ(keys->keyLayout(), letters);
  // The field stays the same object and the flag alone differs, so the rebuild below can come from
  // nothing else.
  text.needsInputModeSwitchKey = false;
  controller->connect(text);
  controller->updateKeyLayouts(false);
  letters = std::dynamic_pointer_cast<CharKeyLayout>(keys->keyLayout());
  ASSERT_TRUE(letters);
  EXPECT_FALSE(letters->hasSwitchKey());
  // A dismissed translation keyboard forces one rebuild, then clears.
  controller->setTranslationKeyboardWasDismissed(true);
  controller->updateKeyLayouts(false);
  // `letters` still owns the old layout, so a new one cannot have the same address and the
  // comparison is reliable.
  EXPECT_NE(keys->keyLayout(), letters);
  EXPECT_FALSE(controller->translationKeyboardWasDismissed());
}

TEST_F(KeyboardControllerTest, TheNumbersRowMakesTheLettersTallerThanNumbers) {
  preset([](auto& local, auto&) { local.setStiloraNumbersRow(true); });
  show();
  const double withRow = keyboardkit::KeyboardDimensions::charKeyboardHeight(true, nullptr);
  const double without = keyboardkit::KeyboardDimensions::charKeyboardHeight(false, nullptr);
  // If both heights were equal, the checks below could not tell the two states apart, so the test
  // stops here.
  ASSERT_GT(withRow, without);
  EXPECT_EQ(controller->keyContainerHeightConstraint()->constant(), withRow);
  EXPECT_TRUE(std::dynamic_pointer_cast<CharKeyLayout>(keys->keyLayout())->hasNumberRow());
  // The shift state is set before the tap is reported, because the controller picks the height
  // from the state it finds then.
  keys->shift = keyboardkit::ShiftCondition::numbers;
  controller->symbolsKeyTapped();
  EXPECT_EQ(controller->keyContainerHeightConstraint()->constant(), without);
  keys->shift = keyboardkit::ShiftCondition::regular;
  controller->symbolsKeyTapped();
  EXPECT_EQ(controller->keyContainerHeightConstraint()->constant(), withRow);
  EXPECT_EQ(controller->toolbarHeightConstrait()->constant(), 54);
}

// Compares the layout pointer and `keysMade` after each store to show that storing a setting does
// not itself rebuild the keys.
TEST_F(KeyboardControllerTest, OnlyTheKeyboardLanguageSettingActsAtOnce) {
  show();
  const auto letters = keys->keyLayout();
  // Other settings wait for the next embedding of the keys.
  shared().setStiloraEnableCapsLock(false);
  local().setStiloraNumbersRow(true);
  EXPECT_EQ(keys->enableCapsLock, true);
  EXPECT_EQ(keys->keyLayout(), letters);
  // Unlike in the language tests below, German is not enabled first and
  // `didChangeKeyboardLanguage` is not called; the letters stay the same object.
  shared().setKeyboardLanguage("de", foundationkit::TranslationApp::stilora);
  EXPECT_EQ(keys->keyLayout(), letters);
  EXPECT_EQ(keysMade, 1);
}

// The bar, the keys and the label's visibility change within the call, while the toolbar's content
// update is queued and appears after `runUntilIdle`.
TEST_F(KeyboardControllerTest, DebugModeReachesTheBarTheKeysAndTheLabel) {
  show({}, "abc");
  EXPECT_TRUE(controller->debugLabel()->isHidden());
  controller->toggleKeyboardDebugMode();
  EXPECT_TRUE(toolbar->predictionsDebugMode);
  EXPECT_TRUE(keys->displayTouches);
  EXPECT_TRUE(keys->visualizeKeyAdjustments);
  EXPECT_FALSE(controller->debugLabel()->isHidden());
  EXPECT_TRUE(toolbar->contentUpdates.empty());
  runUntilIdle();
  EXPECT_EQ(toolbar->contentUpdates, std::vector<double>{0.3});
  ASSERT_TRUE(controller->debugLabel()->attributedText());
  // The label marks the caret with a bar, here after "abc" because the caret is at the end of the
  // text.
  EXPECT_NE(controller->debugLabel()->attributedText()->string().find("abc|"), std::string::npos);
  controller->toggleKeyboardDebugMode();
  EXPECT_FALSE(keys->displayTouches);
  EXPECT_TRUE(controller->debugLabel()->isHidden());
}

TEST_F(KeyboardControllerTest, TheSynonymProviderFollowsTheKeyboardLanguage) {
  preset([](auto& local, auto&) { local.synchronize(); });
  show();
  ASSERT_TRUE(controller->synonymProvider());
  EXPECT_EQ(controller->synonymProvider()->languageCode(), "en");
  EXPECT_FALSE(controller->synonymProvider()->filtered());
  EXPECT_FALSE(controller->synonymProvider()->fetchSynonyms("happy", 5).empty());
  shared().setStiloraKeyboardGermanEnabled(true);
  shared().setKeyboardLanguage("de", foundationkit::TranslationApp::stilora);
  // Called after both settings are stored, because the provider made here takes its language from
  // them.
  controller->didChangeKeyboardLanguage();
  EXPECT_EQ(controller->synonymProvider()->languageCode(), "de");
  const auto synonyms = controller->synonymProvider()->fetchSynonyms("glücklich", 10);
  // Looks for the word anywhere in the result, so the test does not depend on the order of the
  // synonyms.
  EXPECT_NE(std::find_if(synonyms.begin(), synonyms.end(),
                         [](const Synonym& s) { return s.synonym == "froh"; }),
            synonyms.end());
}

TEST_F(KeyboardControllerTest, ALanguageChangeReloadsListsEmojiModelsAndLayouts) {
  show({}, "Hallo");
  advance(1.1);
  const auto englishEmoji = keyboardkit::EmojiModel::allEmojis();
  ASSERT_TRUE(englishEmoji && !englishEmoji->empty());
  const auto englishProfanity = controller->textReplacementManager()->profanityList();
  // Taken before the change, since the count already includes the stores made at start-up.
  const int stores = keys->layoutStores;
  shared().setStiloraKeyboardGermanEnabled(true);
  shared().setKeyboardLanguage("de", foundationkit::TranslationApp::stilora);
  controller->didChangeKeyboardLanguage();
  // The initial predictions are read again at their next use.
  EXPECT_TRUE(controller->takeKeyboardLanguageDidChange());
  // This compares pointers and so asks for another list; the next check dereferences both sides
  // and compares the words themselves.
  EXPECT_NE(keyboardkit::EmojiModel::allEmojis(), englishEmoji);
  EXPECT_NE(*controller->textReplacementManager()->profanityList(), *englishProfanity);
  // The letters are rebuilt for German at once, although the field did not
  // change.
  EXPECT_GT(keys->layoutStores, stores);
  const auto letters = std::dynamic_pointer_cast<CharKeyLayout>(keys->keyLayout());
  ASSERT_TRUE(letters);
  EXPECT_EQ(letters->language(), "de");
  // The models of German load on the queue: prediction at +0.5 s,
  // correction at +0.75 s.
  advance(0.49);
  // Both configurations are noted at 0.49 s, just before the first load. At 0.51 s the prediction
  // must differ and the correction not yet; at 0.76 s the correction must differ too.
  const auto englishPrediction = controller->models().publishedPredictionConfiguration();
  const auto englishCorrection = controller->models().publishedCorrectionConfiguration();
  advance(0.02);
  EXPECT_NE(controller->models().publishedPredictionConfiguration(), englishPrediction);
  EXPECT_EQ(controller->models().publishedCorrectionConfiguration(), englishCorrection);
  advance(0.25);
  EXPECT_NE(controller->models().publishedCorrectionConfiguration(), englishCorrection);
}

TEST_F(KeyboardControllerTest, WithoutTheSynonymDatabaseTheKeyboardStillStarts) {
  // A bundle whose only resources are the hand-written ones: no generated
  // databases.
  const auto bundle = home.path() / "bundle";
  std::filesystem::create_directories(bundle);
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // the controller reads it. STILORA_SOURCE_DIR must be set, as a null pointer may not be
  // streamed.
  std::ofstream(bundle / "Info.json")
      << R"({"CFBundleIdentifier": "com.quorvex.stilora.ios.keyboard", "StiloraResourceRoots": [")"
      << std::getenv("STILORA_SOURCE_DIR") << R"(/resources"]})";
  // Stands before `show` so that start-up finds this bundle, and lasts until the end of the test.
  platform::files::testing::ScopedEnvironment main("STILORA_BUNDLE", bundle.string());
  show({}, "Hello");
  ASSERT_TRUE(controller->synonymProvider());
  // The provider object exists but has no open database; a fetch then gives an empty list instead
  // of failing.
  EXPECT_EQ(controller->synonymProvider()->pointer(), nullptr);
  EXPECT_TRUE(controller->synonymProvider()->fetchSynonyms("happy", 5).empty());
  EXPECT_TRUE(keys);
  advance(1.5);
  // The later start-up steps still run: the scan has learned the field's text as usual.
  EXPECT_EQ(controller->scanningTextProxy()->knownFullText(), "Hello");
}

}  // namespace
}  // namespace stilora
