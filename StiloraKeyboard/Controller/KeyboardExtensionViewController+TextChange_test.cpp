// Text changes on the virtual clock: the timers of the checks, their gates,
// the server cache's reports and the smaller duties of a change.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FoundationKit/Configuration/testing/ScopedConfiguration.h"
#include "KeyboardKit/KeyLayouts/CharKeyLayout.h"
#include "StiloraKeyboard/Controller/testing/ControllerHarness.h"
#include "StiloraKeyboard/Panels/LoadingState.h"
#include "StiloraKeyboard/TextEngine/testing/ScriptedAutocorrectionAPI.h"
#include "platform/dispatch/NotificationCenter.h"
#include "platform/net/UrlError.h"
#include "platform/net/testing/TemporaryFolder.h"

namespace stilora {
namespace {

using keyboardkit::ShiftCondition;
using platform::host::HostConfig;

// Fixture that drives a real controller against a scripted text-checking client. A test may
// configure the service, then shows a keyboard over a host field, edits the text through type,
// moves the virtual clock with advance, and reads the results from the shared timers, the client's
// request list and what the toolbar and keys recorded. The service has to be configured before
// show in the tests that need it, and a host is hidden before the next one is shown.
class TextChangeTest : public testing::ControllerTest {
 protected:
  TextChangeTest() {
    // The assignment replaces the factory behind a static accessor, so it holds for controllers
    // created afterwards. The lambda captures this and reads api when it is called, so it must not
    // run once the fixture is gone.
    KeyboardExtensionViewController::autocorrectionClientFactory() =
        [this](const foundationkit::DeviceInfo&) { return api; };
  }

  // A configured text-checking service (the scripted client answers for
  // it), and the special mail host's identifier.
  void configureService(const std::string& specialMailHost = "") {
    // emplace destroys a held configuration before it builds the next, so a loop that calls this
    // on each pass does not nest one scope inside another.
    config.emplace(folder.path(),
                   nlohmann::json{{"textChecking", {{"base", "http://127.0.0.1:9"}, {"key", "k"}}},
                                  {"hosts", {{"specialMailBundleIdentifier", specialMailHost}}}});
  }

  // The timers live in a shared object rather than in the controller, so a timer armed by an
  // earlier step would still count. Tests therefore invalidate a timer before the call whose
  // arming they measure.
  PredictionScheduling& timers() { return PredictionScheduling::shared(); }

  // The correction bar holds one server correction.
  void holdOneCorrection() {
    // The range {0, 2} covers "Hi", so the field's text should begin with that word. The final
    // false tells the manager that no check is pending, the same flag the badge test names
    // pending.
    controller->textReplacementManager()->updateCorrections(
        std::vector<TextReplacement>{
            TextReplacement({0, 2}, TextReplacementAnchor::relativeToKnownText, "Hi", "Hello",
                            TextReplacementType::serverCorrection(), 1)},
        false);
  }

  // The user edits the field; the host reports it on the next turn.
  void type(const std::string& text) {
    // Running the queue delivers the host's report but leaves short timers waiting: the burst test
    // still finds the prediction timer valid after each call.
    app->setText(text);
    runUntilIdle();
  }

  // One client serves the whole test, across several shows too, and its request list is not
  // cleared in between. Tests compare against a count taken beforehand instead of an absolute
  // number.
  std::shared_ptr<testing::ScriptedAutocorrectionAPI> api =
      std::make_shared<testing::ScriptedAutocorrectionAPI>();
  // Declared before config so that it is destroyed after it: the configuration made from this
  // folder's path ends while the folder still exists.
  platform::net::testing::TemporaryFolder folder;
  // Empty until configureService is called, which is how a test runs with no service configured.
  std::optional<foundationkit::testing::ScopedConfiguration> config;
};

TEST_F(TextChangeTest, NothingIsArmedBeforeTheModelsAndABurstRunsThePipelineOnce) {
  configureService();
  show(withFullAccess(), "Hi");
  type("Hi t");
  EXPECT_FALSE(timers().predictionTimer.isValid());
  EXPECT_FALSE(timers().selectedTextCorrectionTimer.isValid());
  EXPECT_FALSE(timers().liveCheckTimer.isValid());
  // The two advances stop at 0.99 s and 1.01 s, one on each side of the second after which
  // predictionsReady turns true. Other tests advance 1.1 s after show to get past this point.
  advance(0.99);
  EXPECT_FALSE(timers().predictionsReady);
  advance(0.02);
  ASSERT_TRUE(timers().predictionsReady);
  // Drains the work that readiness queued, so that its pipeline run is part of the baseline below.
  runUntilIdle();
  const int runs = toolbar->predictionShows;
  EXPECT_EQ(runs, 1);
  // The clock stands still between these three changes, so they fall within one delay of the
  // prediction timer.
  for (const char* text : {"Hi th", "Hi the", "Hi ther"}) {
    type(text);
    EXPECT_TRUE(timers().predictionTimer.isValid());
  }
  // At 5 ms after the last change nothing has run, and at 15 ms exactly one run has happened for
  // the three changes. The delay thus lies between the two, and the timer is spent after firing.
  advance(0.005);
  EXPECT_EQ(toolbar->predictionShows, runs);
  advance(0.01);
  runUntilIdle();
  EXPECT_EQ(toolbar->predictionShows, runs + 1);
  EXPECT_FALSE(timers().predictionTimer.isValid());
}

TEST_F(TextChangeTest, TheLiveCheckWaitsTwoSecondsAndSkipsTheSpecialMailHost) {
  // Both passes configure the same special identifier; what differs is the host's own bundle ID,
  // so the comparison between the two decides the outcome.
  for (const bool special : {false, true}) {
    SCOPED_TRACE(special ? "special mail host" : "any host");
    configureService("com.example.mail");
    HostConfig host = withFullAccess();
    host.hostBundleID = std::string(special ? "com.example.mail" : "com.example.notes");
    show(host, "Hi");
    // Ten seconds puts the ordinary server check beyond the roughly three seconds this pass lasts,
    // so a new request can be put down to the live check.
    controller->setCorrectionServerDelay(10);
    advance(1.1);
    const size_t sent = api->requests().size();
    type("Hi there");
    EXPECT_EQ(timers().liveCheckTimer.isValid(), !special);
    // 1.99 s and then 2.01 s after the change bracket the two-second wait. The special host is
    // taken through the same times and must still show no new request.
    advance(1.99);
    EXPECT_EQ(api->requests().size(), sent);
    advance(0.02);
    const auto texts = api->sentTexts();
    EXPECT_EQ(texts.size(), special ? sent : sent + 1);
    if (!special) {
      EXPECT_EQ(texts.back(), "Hi there");
    }
    app->hideKeyboard();
  }
}

// Each case departs from the allowed one in a single condition, so a timer that fails to arm
// points to that condition. The checks call scheduleServerCheck directly rather than editing the
// text.
TEST_F(TextChangeTest, ServerCheckGates) {
  struct Case {
    const char* name;
    std::function<void(HostConfig&)> host;
    bool service = true;
    bool keepKnownText = false;
    // False by default, so a row that leaves it out expects the gate to be closed.
    bool armed = false;
  };
  // Turns a change to the traits into a change to the whole host. The inner lambda copies set,
  // because the table keeps it after this call has returned.
  const auto traits = [](auto set) { return [set](HostConfig& h) { set(h.traits); }; };
  const std::vector<Case> cases{
      {"allowed", [](HostConfig&) {}, true, false, true},
      {"no full access", [](HostConfig& h) { h.hasFullAccess = false; }},
      {"no autocorrection",
       traits([](auto& t) { t.autocorrectionType = platform::host::AutocorrectionType::no; })},
      {"no spell checking",
       traits([](auto& t) { t.spellCheckingType = platform::host::SpellCheckingType::no; })},
      {"secure entry", traits([](auto& t) { t.isSecureTextEntry = true; })},
      {"no service configured", [](HostConfig&) {}, false},
      {"container app",
       [](HostConfig& h) { h.hostBundleID = std::string("com.quorvex.stilora.ios"); }},
      {"known text", [](HostConfig&) {}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without the reset, the case with no service would inherit the configuration of the case
    // before it, as it skips configureService.
    config.reset();
    if (c.service) configureService();
    HostConfig host = withFullAccess();
    c.host(host);
    show(host, "Hi there");
    advance(1.1);
    // Known full text closes the gate by itself, so the other cases forget it first and the "known
    // text" case skips this step.
    if (!c.keepKnownText) controller->scanningTextProxy()->forgetKnownText();
    runUntilIdle();
    // The correction is held after the forgetting, since forgetting the text clears the
    // corrections.
    holdOneCorrection();
    // Forgetting the text can arm this timer too. Stopping it here makes the expectation below
    // depend on the explicit call alone.
    timers().serverCheckTimer.invalidate();
    controller->scheduleServerCheck(false);
    runUntilIdle();
    // A closed gate leaves the timer unarmed but does not in itself drop the held correction: the
    // next check expects it gone for the container app and kept for the other cases.
    EXPECT_EQ(timers().serverCheckTimer.isValid(), c.armed);
    // The container app's keyboard never keeps corrections.
    EXPECT_EQ(controller->textReplacementManager()->corrections().empty(),
              std::string(c.name) == "container app");
    app->hideKeyboard();
  }
}

TEST_F(TextChangeTest, ServerCheckWaitsForTheDelayAndNotRightAfterAnAppliedReplacement) {
  configureService();
  show(withFullAccess(), "Hi there friends");
  advance(1.1);
  // After the first second the full text may be known, which would close the gate, so it is
  // forgotten before the delay is measured.
  controller->scanningTextProxy()->forgetKnownText();
  runUntilIdle();
  const size_t sent = api->requests().size();
  controller->setCorrectionServerDelay(0.4);
  timers().serverCheckTimer.invalidate();
  controller->scheduleServerCheck(false);
  // 0.39 s and 0.41 s bracket the 0.4 s delay set above. One request results, and it carries the
  // whole field.
  advance(0.39);
  EXPECT_EQ(api->requests().size(), sent);
  advance(0.02);
  ASSERT_EQ(api->requests().size(), sent + 1);
  EXPECT_EQ(api->sentTexts().back(), "Hi there friends");

  // A change within 0.5 s of an applied replacement came from it.
  controller->textReplacementManager()->apply(
      TextReplacement({0, 0}, TextReplacementAnchor::relativeToCursor, "", "!",
                      TextReplacementType::localCorrection(), 1));
  // No virtual time has passed since "!" was inserted at the cursor, so this call falls inside the
  // window and must arm nothing.
  controller->scheduleServerCheck(false);
  EXPECT_FALSE(timers().serverCheckTimer.isValid());
  // 0.51 s steps just past the half-second window, and the same call then arms the timer.
  advance(0.51);
  controller->scheduleServerCheck(false);
  EXPECT_TRUE(timers().serverCheckTimer.isValid());
}

TEST_F(TextChangeTest, CorrectionsAreReorderedOneSecondAfterTheLastChange) {
  show({}, "Hi");
  runUntilIdle();
  const int before = toolbar->reorders;
  type("Hi t");
  // The changes come at 0 s and 0.6 s. At 1.2 s the first is over a second old but the last is
  // only 0.6 s old, so nothing is reordered yet. At 1.61 s the last change is 1.01 s old and one
  // reorder follows, which shows that each change restarts the wait.
  advance(0.6);
  type("Hi th");
  advance(0.6);
  EXPECT_EQ(toolbar->reorders, before);
  advance(0.41);
  EXPECT_EQ(toolbar->reorders, before + 1);
}

TEST_F(TextChangeTest, NothingIsReArmedWhileTheProxyStepsOrTranslationInputIsOn) {
  configureService();
  show(withFullAccess(), "Hi there");
  advance(1.1);
  controller->scanningTextProxy()->forgetKnownText();
  runUntilIdle();
  // Stops what the setup armed, so that a valid timer further down must come from the step under
  // test.
  timers().predictionTimer.invalidate();
  timers().serverCheckTimer.invalidate();
  timers().liveCheckTimer.invalidate();

  // While the proxy steps (a scan here), the changes its own cursor moves
  // cause re-arm nothing.
  controller->scanningTextProxy()->startFullTextScan();
  // Calls the change handler directly while the scan is still under way; the assertion after it
  // confirms that the proxy was not idle.
  controller->textDidChange(nullptr);
  ASSERT_FALSE(controller->scanningTextProxy()->isIdle());
  EXPECT_FALSE(timers().predictionTimer.isValid());
  EXPECT_FALSE(timers().serverCheckTimer.isValid());
  const int shows = toolbar->predictionShows;
  advance(1.0);
  ASSERT_TRUE(controller->scanningTextProxy()->isIdle());
  // The scan's end re-armed the pipeline, which ran.
  EXPECT_EQ(toolbar->predictionShows, shows + 1);

  // The end of any stepping re-arms both.
  controller->setCorrectionServerDelay(10);
  // The finished scan leaves the full text known, which would keep the server check from arming.
  // Forgetting it can arm the timers, hence the two invalidations that follow.
  controller->scanningTextProxy()->forgetKnownText();
  timers().predictionTimer.invalidate();
  timers().serverCheckTimer.invalidate();
  controller->scanningTextProxy()->moveCursor(-2, false, true);
  // 5 ms is enough for the cursor move to end but too short for the prediction timer to fire, so
  // it can still be seen armed. The ten-second delay does the same for the server check.
  advance(0.005);
  ASSERT_TRUE(controller->scanningTextProxy()->isIdle());
  EXPECT_TRUE(timers().predictionTimer.isValid());
  EXPECT_TRUE(timers().serverCheckTimer.isValid());

  timers().predictionTimer.invalidate();
  timers().serverCheckTimer.invalidate();
  // The proxy is idle again here, so translation input is what keeps this edit from arming the
  // timers.
  toolbar->translating = true;
  type("Hi there you");
  EXPECT_FALSE(timers().predictionTimer.isValid());
  EXPECT_FALSE(timers().serverCheckTimer.isValid());
}

TEST_F(TextChangeTest, ForgottenTextCollapsesTheToolbarAndClearsTheCorrections) {
  configureService();
  show(withFullAccess(), "Hi there");
  advance(1.1);
  toolbar->expanded = true;
  holdOneCorrection();
  // Disarmed first, so that a valid timer after the forgetting shows that the forgetting armed it.
  timers().serverCheckTimer.invalidate();
  controller->scanningTextProxy()->forgetKnownText();
  // Nothing runs the queue or moves the clock between the call and these checks, so the toolbar,
  // the timer and the corrections have to change within forgetKnownText itself.
  EXPECT_FALSE(toolbar->expanded);
  EXPECT_TRUE(timers().serverCheckTimer.isValid());
  EXPECT_TRUE(controller->textReplacementManager()->corrections().empty());
  // A check is on its way: no all-clear yet.
  EXPECT_EQ(toolbar->topBadge.kind, TopBadgeState::Kind::none);
}

TEST_F(TextChangeTest, TheHostInputLanguageHoldsBackAutocompletion) {
  struct Case {
    std::vector<platform::host::InputMode> modes;
    bool disabled;
  };
  // German and Spanish hold autocompletion back and British English does not. A mode without a
  // language, or no mode at all, leaves it on: an unknown language is no reason to disable it.
  const std::vector<Case> cases{
      {{{"de-DE"}}, true},       {{{"en-GB"}}, false}, {{{"es"}}, true},
      {{{std::nullopt}}, false}, {{}, false},
  };
  for (const Case& c : cases) {
    HostConfig host;
    host.inputModes = c.modes;
    show(host, "a");
    type("ab");
    EXPECT_EQ(controller->autocompletionDisabledFromLanguage(), c.disabled)
        << (c.modes.empty() ? "no input mode" : c.modes[0].primaryLanguage.value_or("no language"));
    app->hideKeyboard();
  }
}

TEST_F(TextChangeTest, LoadingStateReachesTheBarAndTheMainButton) {
  show(withFullAccess());
  // The observers write to this local by reference, so they are removed before the test returns.
  std::vector<std::string> posted;
  const auto center = platform::dispatch::NotificationCenter::defaultCenter();
  const auto a = center->addObserver(activateLoadingStateNotification(), nullptr,
                                     [&](const auto&) { posted.push_back("activate"); });
  const auto d = center->addObserver(deactivateLoadingStateNotification(), nullptr,
                                     [&](const auto&) { posted.push_back("deactivate"); });
  // Starts from an error so that the clearing of the badge when loading begins can be seen.
  toolbar->bottomBadge = BottomBadgeState::error;
  controller->autocorrectionsCacheDidChangeLoading(true);
  // The badge has already changed while the notification is still to come: it is posted on a later
  // turn. Both loading changes are queued before the run below, and their order must survive.
  EXPECT_TRUE(posted.empty());
  EXPECT_EQ(toolbar->bottomBadge, BottomBadgeState::none);
  controller->autocorrectionsCacheDidChangeLoading(false);
  runUntilIdle();
  EXPECT_EQ(posted, (std::vector<std::string>{"activate", "deactivate"}));
  EXPECT_EQ(toolbar->loading, (std::vector<std::string>{"start", "stop(true)"}));

  // Domain and code are read together. In the URL error domain -1009 gives connectionIssue and
  // -1001 the plain error, while -1009 from another domain counts as a plain error.
  controller->autocorrectionsCacheDidFail(
      platform::Error(std::string(platform::net::UrlError::errorDomain), -1009, "offline"));
  EXPECT_EQ(toolbar->bottomBadge, BottomBadgeState::connectionIssue);
  controller->autocorrectionsCacheDidFail(
      platform::Error(std::string(platform::net::UrlError::errorDomain), -1001, "timed out"));
  EXPECT_EQ(toolbar->bottomBadge, BottomBadgeState::error);
  controller->autocorrectionsCacheDidFail(
      platform::Error("other.domain", -1009, "not a URL error"));
  EXPECT_EQ(toolbar->bottomBadge, BottomBadgeState::error);
  center->removeObserver(a);
  center->removeObserver(d);
}

TEST_F(TextChangeTest, TheLiveCheckShowsItsFirstWordCorrection) {
  show(withFullAccess());
  const auto server = [](const char* editType, const char* from, const char* to) {
    return TextReplacement({0, 3}, TextReplacementAnchor::relativeToLocalContext, from, to,
                           TextReplacementType::serverCorrection(std::string(editType)), 1);
  };
  // The punctuation edit comes first but is passed over, so "the" is shown. "cats" comes after the
  // first match and is not used.
  controller->handleLiveCheckResult({server("M:PUNCT", "a", "a."), server("R:SPELL", "teh", "the"),
                                     server("R:NOUN", "cat", "cats")});
  ASSERT_TRUE(toolbar->correction);
  EXPECT_EQ(toolbar->correction->newString, "the");
  // Neither a punctuation change nor a removal with an empty new string is shown, and the
  // correction from the previous result is taken down rather than left standing.
  controller->handleLiveCheckResult({server("R:PUNCT", "a", "b"), server("U:VERB", "is", "")});
  EXPECT_FALSE(toolbar->correction);
}

TEST_F(TextChangeTest, ReturnKeyAndTraitsFollowTheField) {
  HostConfig host;
  host.traits.enablesReturnKeyAutomatically = true;
  host.traits.returnKeyType = platform::host::ReturnKeyType::search;
  host.traits.keyboardType = platform::host::KeyboardType::emailAddress;
  host.traits.autocapitalizationType = platform::host::AutocapitalizationType::none;
  show(host, "");
  // Filling and emptying the field makes the host report a real change to empty text, after which
  // the return key must be off; the next "a" turns it on again.
  type("a");
  type("");
  EXPECT_EQ(keys->returnKeyTypeEnabled, false);
  type("a");
  EXPECT_EQ(keys->returnKeyTypeEnabled, true);
  const auto letters = std::dynamic_pointer_cast<keyboardkit::CharKeyLayout>(keys->keyLayout());
  ASSERT_TRUE(letters);
  EXPECT_EQ(letters->returnKeyType(), platform::host::ReturnKeyType::search);
  EXPECT_EQ(letters->keyboardType(), platform::host::KeyboardType::emailAddress);
  ASSERT_FALSE(keys->relayouts.empty());
  EXPECT_TRUE(keys->relayouts.back());
  // Going from "a" to "ab" keeps the field non-empty, so the return key's state stays the same and
  // no further relayout is expected.
  const size_t relayouts = keys->relayouts.size();
  type("ab");
  EXPECT_EQ(keys->relayouts.size(), relayouts);

  // Back to the letters after a space that follows a number, not one that
  // follows a letter.
  keys->shift = ShiftCondition::numbers;
  // The character before the space decides: "b" leaves the number keys up, while the "2" in "ab 12
  // " brings the letters back. A space after "?" does so from the symbols as well.
  type("ab ");
  EXPECT_EQ(keys->shift, ShiftCondition::numbers);
  type("ab 12 ");
  EXPECT_EQ(keys->shift, ShiftCondition::regular);
  keys->shift = ShiftCondition::symbols;
  type("? ");
  EXPECT_EQ(keys->shift, ShiftCondition::regular);
}

TEST_F(TextChangeTest, TheBadgeCountsMistakesBeforeWarningsAndAnimatesOnlyChanges) {
  using Kind = TopBadgeState::Kind;
  // Builds a one-character correction at the given offset. The offsets 0, 2 and 4 used below each
  // fall on an "x" of "x x x x".
  const auto correction = [](int64_t at, const char* editType) {
    return TextReplacement({at, at + 1}, TextReplacementAnchor::relativeToKnownText, "x", "y",
                           TextReplacementType::serverCorrection(editType), 1);
  };
  const auto comma = correction(0, "M:PUNCT");
  const auto stop = correction(2, "R:PUNCT");
  const auto spelling = correction(4, "R:SPELL");
  configureService();
  show(withFullAccess(), "x x x x");
  advance(1.1);
  // The view load's own check ends finding nothing.
  const auto answerAll = [&] {
    // Goes by index and reads the size on each turn, so a request added while another is being
    // answered is reached too. The text is copied before answer is called, so it does not depend
    // on the list staying put.
    for (size_t i = 0; i < api->requests().size(); ++i) {
      if (api->requests()[i].answered) continue;
      const std::string text = api->requests()[i].text;
      api->answer(i, testing::ScriptedAutocorrectionAPI::response(text, text, {}));
    }
    runUntilIdle();
  };
  // A request still running would suppress the count, so the load's own check is finished before
  // the steps begin.
  answerAll();
  auto& manager = *controller->textReplacementManager();
  struct Step {
    const char* name;
    std::vector<TextReplacement> corrections;
    bool pending;
    TopBadgeState badge;
  };
  // The steps build on each other, as the last badge field tells whether the badge changed. Two
  // punctuation edits show as 2 warnings; adding a spelling edit shows 1 mistake and leaves the
  // warnings out. Dropping one comma or stop from the list still gives 1 mistake, so that step
  // expects false.
  const std::vector<Step> steps{
      {"two warnings", {comma, stop}, false, {Kind::warnings, 2, true}},
      {"a mistake joins them", {comma, stop, spelling}, false, {Kind::mistakes, 1, true}},
      {"the same count again", {spelling, comma}, false, {Kind::mistakes, 1, false}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    manager.updateCorrections(step.corrections, step.pending);
    EXPECT_EQ(toolbar->topBadge, step.badge);
  }
  // A request running: no count, whatever is held.
  ASSERT_EQ(controller->autocorrectionCache()->fetchAutocorrections("Some other text.", false), 1);
  runUntilIdle();
  // This correction would show as one mistake if no request were running. Once the request is
  // answered without edits, the badge goes to allClear.
  manager.updateCorrections(std::vector{spelling}, false);
  EXPECT_EQ(toolbar->topBadge, TopBadgeState{Kind::none});
  // It ends with nothing found.
  answerAll();
  EXPECT_EQ(toolbar->topBadge, TopBadgeState{Kind::allClear});
  // A check pending with nothing to count shows nothing.
  manager.updateCorrections(std::vector<TextReplacement>{}, true);
  EXPECT_EQ(toolbar->topBadge, TopBadgeState{Kind::none});
  // All clear is shown once: a second report redraws nothing.
  manager.updateCorrections(std::vector<TextReplacement>{}, false);
  const int redraws = toolbar->topBadgeRedraws;
  manager.updateCorrections(std::vector<TextReplacement>{}, false);
  EXPECT_EQ(toolbar->topBadgeRedraws, redraws);
  EXPECT_EQ(toolbar->topBadge.kind, Kind::allClear);
  app->hideKeyboard();

  // Without full access the badge never counts.
  show(HostConfig{}, "x x");
  advance(1.1);
  // The service is still configured, so full access is what differs from the shows above. The
  // spelling edit that counted as a mistake there must leave this badge as it was.
  const auto before = toolbar->topBadge;
  controller->textReplacementManager()->updateCorrections(std::vector{spelling}, false);
  EXPECT_EQ(toolbar->topBadge, before);
  EXPECT_TRUE(toolbar->errors.empty());
}

TEST_F(TextChangeTest, AScanWhereTheTextMayNotGoClearsTheCorrections) {
  // No service configured: the gate says no; the scan still runs locally.
  show(withFullAccess(), "Hi there");
  advance(1.1);
  holdOneCorrection();
  ASSERT_FALSE(controller->textReplacementManager()->corrections().empty());
  ASSERT_TRUE(controller->scanningTextProxy()->knownFullText());
  // Delivers the end of a scan by hand. The assertions before it make sure that there is a
  // correction to clear and a known text to act on.
  controller->scanningTextProxyDidScanFullText();
  runUntilIdle();
  EXPECT_TRUE(controller->textReplacementManager()->corrections().empty());
  EXPECT_TRUE(api->requests().empty());
}

TEST_F(TextChangeTest, TheManagersReportsReachThePredictionsBar) {
  show(withFullAccess(), "Hi");
  advance(1.1);
  auto& manager = *controller->textReplacementManager();
  const TextReplacement hello({-2, 0}, TextReplacementAnchor::relativeToCursor, "Hi", "Hello",
                              TextReplacementType::localPrediction(), 0.5f);
  const TextReplacement wave({0, 0}, TextReplacementAnchor::relativeToCursor, "", "\U0001F44B",
                             TextReplacementType::emojiSuggestion(), std::nullopt);
  // Drops the delays recorded while the keyboard came up, so the list holds just the two reports
  // below. A missing delay must arrive as missing.
  toolbar->predictionDelays.clear();
  controller->textReplacementManagerDidUpdatePredictions(manager, 0.5);
  controller->textReplacementManagerDidUpdatePredictions(manager, std::nullopt);
  EXPECT_EQ(toolbar->predictionDelays, (std::vector<std::optional<double>>{0.5, std::nullopt}));
  manager.setEmojiPredictions({wave});
  // Emoji predictions are checked after a run of the queue, whereas the selection's correction
  // further down is expected on the bar at once.
  runUntilIdle();
  EXPECT_EQ(toolbar->emoji, std::vector{wave});
  manager.setSuggestedCorrectionForSelectedText(hello);
  EXPECT_EQ(toolbar->selectionCorrection, hello);
}

TEST_F(TextChangeTest, TheSpacePredictionIsMarkedUnlessAutocompletionRests) {
  // Stored before show, so the keyboard comes up with this completion level already in place.
  preset([](auto& local, auto&) {
    local.saveObject(int64_t(2), foundationkit::LocalSettingsKey::stiloraAutocompletionLevel);
  });
  show(withFullAccess(), "I saw teh");
  advance(1.1);
  // The range covers the three characters before the cursor, the "teh" that ends the field.
  const TextReplacement the({-3, 0}, TextReplacementAnchor::relativeToCursor, "teh", "the",
                            TextReplacementType::localCorrection(), 0.99f);
  controller->updatePredictions(std::vector{the});
  runUntilIdle();
  ASSERT_TRUE(controller->spacePrediction());
  ASSERT_FALSE(toolbar->spaceHighlights.empty());
  EXPECT_TRUE(toolbar->spaceHighlights.back());

  // Debug mode rests automatic completion.
  controller->setKeyboardDebugMode(true);
  // The mark is recomputed by an explicit call after each switch of the mode. The prediction is
  // kept meanwhile, so leaving debug mode brings the mark back without new predictions.
  controller->updateSpacePredictionHighlight();
  runUntilIdle();
  EXPECT_FALSE(toolbar->spaceHighlights.back());
  controller->setKeyboardDebugMode(false);
  controller->updateSpacePredictionHighlight();
  runUntilIdle();
  EXPECT_TRUE(toolbar->spaceHighlights.back());

  // Nothing to apply: no mark.
  controller->updatePredictions(std::vector<TextReplacement>{});
  runUntilIdle();
  EXPECT_FALSE(toolbar->spaceHighlights.back());
}

}  // namespace
}  // namespace stilora
