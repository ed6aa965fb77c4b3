// The toolbar's and the bars' actions on the controller, on the virtual
// clock: suggestions written into the simulated host's field, corrections
// dropped and learnt, feature panels, translation input, the toolbar.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KeyboardKit/KeyLayouts/CharKeyLayout.h"
#include "StiloraKeyboard/Controller/AppliedCorrections.h"
#include "StiloraKeyboard/Controller/testing/ControllerHarness.h"
#include "StiloraKeyboard/TextEngine/UserDictionaryStore.h"
#include "platform/files/Bundle.h"
#include "platform/ui/Storyboard.h"

namespace stilora {
namespace {

using keyboardkit::CharacterPosition;
using keyboardkit::Range;
using Anchor = TextReplacementAnchor;
using Type = TextReplacementType;
using platform::ui::AnimationKind;

TextReplacement atCursor(int64_t lo, int64_t hi, std::string previous, std::string next,
                         Type type) {
  return TextReplacement(Range<CharacterPosition>(lo, hi), Anchor::relativeToCursor,
                         std::move(previous), std::move(next), type, 0.5f);
}

// One object is both the panel and the listener of the synonyms cache, so a test can check that
// the controller connects both sides to the same panel.
class SynonymsPanel : public testing::FakePanel,
                      public SynonymsDetailPanel,
                      public SynonymsCacheDelegate {
 public:
  SynonymsPanel() : FakePanel("SynonymsDetailViewController", DetailContainerStyle::fullscreen) {}
  void setText(const std::string& value) override { text = value; }
  void setDelegate(std::weak_ptr<SynonymsDetailViewControllerDelegate> value) override {
    delegate = std::move(value);
  }
  // The pointer shares ownership with the panel's own controller pointer, so comparing it with the
  // cache's locked delegate shows whether both mean this very object.
  std::shared_ptr<SynonymsCacheDelegate> cacheListener() override {
    return std::dynamic_pointer_cast<SynonymsPanel>(sharedController());
  }
  // Records the text it reloads with.
  void reloadSentences() override { reloads.push_back(text.value_or("")); }
  void synonymsCacheDidChangeActivity(bool) override {}
  void synonymsCacheDidLoadSynonyms(const std::string&,
                                    const keyboardkit::StringIndexRange&) override {}
  void synonymsCacheDidFail(const platform::Error&) override {}

  // Empty until the first setText(), so a test can tell a panel that got no text from one that got
  // an empty one.
  std::optional<std::string> text;
  std::weak_ptr<SynonymsDetailViewControllerDelegate> delegate;
  std::vector<std::string> reloads;
};

class MoodPanel : public testing::FakePanel, public MoodDetailPanel {
 public:
  MoodPanel() : FakePanel("MoodDetailViewController", DetailContainerStyle::fullscreen) {}
  void loadMoodResults(const std::string& value) override { loads.push_back(value); }
  void refuseOnlineRequests() override { refused = true; }
  // Stays true once set. A test that expects a second refusal has to reset it first.
  bool refused = false;
  std::vector<std::string> loads;
};

// The controller shows the confirmation view and then asks for the slide-out. The chip records the
// times it was given and calls back when the pill is gone.
class FakeChip : public CorrectionChip {
 public:
  std::shared_ptr<platform::ui::View> addedConfirmationContainer() const override {
    return confirmation;
  }
  // As the chip does it: the pill leaves in the time the fade-in left over.
  void slideOutAfterAdding(double delay, double fadeInDuration,
                           std::function<void()> completion) override {
    slides.push_back({delay, fadeInDuration});
    // With a delay of 0.5 and a fade-in of 0.3, the pill waits 0.5 s and then fades for 0.2 s, so
    // the completion runs 0.7 s after the call. The animation captures this, so the chip has to
    // outlive it on the virtual clock.
    platform::ui::View::animate(
        delay - fadeInDuration, delay, platform::ui::AnimationOptions::none,
        [this] { pill->setAlpha(0); },
        [completion = std::move(completion)](bool) { completion(); });
  }
  std::shared_ptr<platform::ui::View> confirmation = std::make_shared<platform::ui::View>();
  std::shared_ptr<platform::ui::View> pill = std::make_shared<platform::ui::View>();
  std::vector<std::pair<double, double>> slides;
};

class ActionsTest : public testing::ControllerTest {
 protected:
  // Shows the keyboard over a field holding the text and runs the clock on, so that the work of
  // opening is done before the test acts. A test that starts more than once hides the keyboard in
  // between.
  KeyboardExtensionViewController& start(std::string text,
                                         platform::host::HostConfig host = withFullAccess()) {
    show(std::move(host), std::move(text));
    advance(1.1);
    return *controller;
  }
  // Lets the proxy's steps, its fail timer and the host's reports run.
  void settle() { advance(2); }

  // Reads the words back through the store and not through the controller, so that a test sees
  // what was really written.
  std::vector<std::string> userWords() { return *userDictionaryStore(environment())->userWords(); }

  // Stands in for the place where panels appear. Its showing() names the panel on show and gives
  // "" when there is none.
  testing::FakeDetailContainerScope containers;
};

TEST_F(ActionsTest, SuggestionsGetTheSpacesATypedWordWouldHave) {
  struct Case {
    const char* name;
    const char* before;
    // The type of the replacement decides the spaces, so the cases differ in type more than in
    // text.
    TextReplacement tapped;
    const char* after;
    bool spaceInserted;
  };
  // A prediction after "Wow!" gets a space on both sides, a correction there only the one behind
  // it, and a synonym or a user interaction none. After "hap" the prediction replaces letters of
  // the same word, so no space goes in front.
  const std::vector<Case> cases{
      {"a prediction after an exclamation mark", "Wow!",
       atCursor(0, 0, "", "great", Type::localPrediction()), "Wow! great ", true},
      {"a prediction completing a word", "I am hap",
       atCursor(-3, 0, "hap", "happy", Type::localPrediction()), "I am happy ", true},
      {"a correction after an exclamation mark", "Wow!",
       atCursor(0, 0, "", "the", Type::localCorrection()), "Wow!the ", true},
      {"a synonym", "so glad", atCursor(-4, 0, "glad", "happy", Type::synonym()), "so happy",
       false},
      {"a user interaction", "so ", atCursor(0, 0, "", "x", Type::userInteraction()), "so x",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a keyboard of its own, so neither the text nor the inserted-space flag of the
    // last case can leak into this one.
    start(c.before);
    controller->applyPrediction(c.tapped);
    settle();
    EXPECT_EQ(app->text(), c.after);
    // The size in bytes serves as the cursor position here because the expected texts are plain
    // ASCII.
    EXPECT_EQ(app->cursor(), app->text().size());
    // The flag is true just where a space was added behind the word, which is also what the
    // expected text shows.
    EXPECT_EQ(controller->spaceInsertedByPrediction(), c.spaceInserted);
    app->hideKeyboard();
  }
}

TEST_F(ActionsTest, AnAppliedSuggestionCountsTowardsTheReviewAndClosesTheSwitcher) {
  // Registered before the keyboard starts, because showing the switcher makes its view controller
  // from this storyboard.
  platform::ui::Storyboard::registerStoryboard(
      "KeyboardLanguageSwitcher",
      [](const std::string&) -> std::shared_ptr<platform::ui::ViewController> {
        return std::make_shared<testing::FakePanel>("KeyboardLanguageSwitcherViewController",
                                                    DetailContainerStyle::keyboardLanguage);
      });
  start("I am hap");
  controller->showKeyboardLanguageSwitcher();
  ASSERT_TRUE(controller->languageSwitcherVisible());
  // Nothing settles after this call, so the checks below hold at once: the switcher closes and the
  // event is counted without waiting for the text to reach the host.
  controller->applyPrediction(atCursor(-3, 0, "hap", "happy", Type::localPrediction()));
  EXPECT_FALSE(controller->languageSwitcherVisible());
  EXPECT_EQ(containers.showing(), "");
  EXPECT_EQ(events({"prediction_apply_manual"}),
            std::vector<std::string>{"prediction_apply_manual"});
  // One applied suggestion adds exactly one positive event.
  EXPECT_EQ(
      local().integerForKey(foundationkit::LocalSettingsKey::stiloraKeyboardRatingPositiveEvents),
      1);
}

TEST_F(ActionsTest, RevertingPutsBackWhatTheSuggestionReplaced) {
  // End to end: apply, then revert what the bar holds as applied last.
  struct Case {
    const char* name;
    const char* before;
    TextReplacement tapped;
    const char* applied;
    const char* reverted;
  };
  const std::vector<Case> cases{
      {"a completed word", "hel", atCursor(-3, 0, "hel", "hello", Type::localPrediction()),
       "hello ", "hel "},
      {"an emoji suggestion", "I love pizza",
       atCursor(-5, 0, "pizza", "\U0001F355", Type::emojiSuggestion()), "I love \U0001F355 ",
       "I love pizza "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.before);
    controller->applyPrediction(c.tapped);
    settle();
    ASSERT_EQ(app->text(), c.applied);
    // The tapped range no longer fits by now: in "hello " the characters (-3, 0) are "lo " and not
    // the word. The revert therefore has to find the applied word itself, and it leaves the added
    // space, giving "hel ".
    controller->revertPrediction(c.tapped);
    settle();
    EXPECT_EQ(app->text(), c.reverted);
    EXPECT_EQ(app->cursor(), app->text().size());
    app->hideKeyboard();
  }

  // A correction of the known text, reverted in place while text follows.
  start("Our teh cat");
  // These offsets count from the start of the text and not from the cursor: in "Our teh cat" the
  // word takes characters 4 to 7. Both words have three letters, so the same range fits before and
  // after the change, and no space is added.
  const TextReplacement known(Range<CharacterPosition>(4, 7), Anchor::relativeToKnownText, "teh",
                              "the", Type::serverCorrection("R:SPELL"), 0.5f, "Our teh cat");
  controller->applyPrediction(known);
  settle();
  ASSERT_EQ(app->text(), "Our the cat");
  controller->revertPrediction(known);
  settle();
  EXPECT_EQ(app->text(), "Our teh cat");
  app->hideKeyboard();

  // Text the user changed since: nothing is touched.
  start("hel");
  const auto hello = atCursor(-3, 0, "hel", "hello", Type::localPrediction());
  controller->applyPrediction(hello);
  settle();
  // The field now ends in "help " where the suggestion had left "hello ". The applied word is no
  // longer there, so a revert that trusted the old range would damage the user's own text.
  app->setText("help ", std::nullopt);
  settle();
  controller->revertPrediction(hello);
  settle();
  EXPECT_EQ(app->text(), "help ");
}

TEST_F(ActionsTest, ASpacePredictionIsRevertedWithTheSpaceTheUserTyped) {
  // Stored before the keyboard starts, so the setting is there when the controller comes up.
  preset([](auto& local, auto&) {
    local.saveObject(int64_t(2), foundationkit::LocalSettingsKey::stiloraAutocompletionLevel);
  });
  start("I saw teh");
  // Hands the correction to the controller directly, so the test does not depend on what the
  // pipeline would suggest.
  controller->updatePredictions(
      std::vector{atCursor(-3, 0, "teh", "the", Type::localCorrection())});
  settle();
  ASSERT_TRUE(controller->spacePrediction());
  // One tap does two things: "teh" becomes "the", and the space that was typed follows it.
  controller->spaceKeyTapped(false);
  settle();
  ASSERT_EQ(app->text(), "I saw the ");
  // Asserted and not merely expected, as the next line dereferences it.
  ASSERT_TRUE(toolbar->lastApplied);
  controller->revertPrediction(*toolbar->lastApplied);
  settle();
  EXPECT_EQ(app->text(), "I saw teh ");
  EXPECT_EQ(app->cursor(), app->text().size());
}

TEST_F(ActionsTest, KeepingTheWordStoresItAndTypesASpace) {
  start("Zorblat");
  // The word before the cursor goes into the user dictionary with its capital letter, and the text
  // gains nothing but the space.
  controller->keepPredictedWord();
  settle();
  EXPECT_EQ(app->text(), "Zorblat ");
  EXPECT_EQ(userWords(), std::vector<std::string>{"Zorblat"});
  EXPECT_EQ(events({"prediction_keep_word"}), std::vector<std::string>{"prediction_keep_word"});
}

TEST_F(ActionsTest, DiscardRemovesEveryEqualCopyAndTheChipLeavesBeforeTheCorrection) {
  start("teh cat sat");
  const TextReplacement teh(Range<CharacterPosition>(0, 3), Anchor::relativeToKnownText, "teh",
                            "the", Type::serverCorrection("R:SPELL"), 0.5f);
  const TextReplacement sat(Range<CharacterPosition>(8, 11), Anchor::relativeToKnownText, "sat",
                            "sits", Type::serverCorrection("R:VERB"), 0.5f);
  // The same words and type as the first correction, with only the range different. It has to
  // survive the discard, so equality must take the range into account.
  const TextReplacement elsewhere(Range<CharacterPosition>(4, 7), Anchor::relativeToKnownText,
                                  "teh", "the", Type::serverCorrection("R:SPELL"), 0.5f);
  const auto& manager = *controller->textReplacementManager();
  // The same correction is in the list twice, in first and third place, so removing just the first
  // match would not be enough.
  controller->updateCorrections(std::vector{teh, sat, teh, elsewhere}, false);
  controller->discardCorrection(teh);
  // The manager keeps the order in which the corrections came, so the one at 8 still stands before
  // the one at 4.
  EXPECT_EQ(manager.corrections(), (std::vector{sat, elsewhere}));
  // The bar shows them in text order.
  EXPECT_EQ(toolbar->errors, (std::vector{elsewhere, sat}));

  animationLog().clear();
  FakeChip chip;
  // Hidden first, so the check below proves that the controller reveals it.
  chip.confirmation->setHidden(true);
  // The word learnt is the one the user wrote, "sat", and not the proposed "sits".
  controller->addCorrectionToDictionary(sat, chip);
  EXPECT_EQ(userWords(), std::vector<std::string>{"sat"});
  EXPECT_FALSE(chip.confirmation->isHidden());
  ASSERT_EQ(animationLog().size(), 1u);
  EXPECT_DOUBLE_EQ(animationLog()[0].duration, 0.3);
  EXPECT_DOUBLE_EQ(animationLog()[0].delay, 0);
  // The alpha reads its final value as soon as the animation starts, although the fade still has
  // 0.3 s to run.
  EXPECT_DOUBLE_EQ(chip.confirmation->alpha(), 1);
  // Just past the end of the 0.3 s fade-in, whose completion asks the chip to slide out.
  advance(0.31);
  ASSERT_EQ(chip.slides, (std::vector<std::pair<double, double>>{{0.5, 0.3}}));
  ASSERT_EQ(animationLog().size(), 2u);
  EXPECT_DOUBLE_EQ(animationLog()[1].delay, 0.5);
  // The duration is a computed difference, 0.5 - 0.3, and so is compared with a tolerance.
  EXPECT_NEAR(animationLog()[1].duration, 0.2, 1e-9);
  // The clock stands at 0.91 s. The slide-out began at 0.3 s and ends 0.7 s later, at 1.0 s, so
  // the correction must still be listed.
  advance(0.6);
  EXPECT_EQ(manager.corrections(), (std::vector{sat, elsewhere}));
  // At 1.06 s the pill is gone and its completion has dropped the correction. Dropping it earlier
  // would take the chip away in the middle of its animation.
  advance(0.15);
  EXPECT_EQ(manager.corrections(), std::vector{elsewhere});
}

TEST_F(ActionsTest, ReloadKeyLayoutBuildsTheTranslationLanguagesKeys) {
  struct Case {
    // The argument of the call, which wins over the language selected in the toolbar. With neither
    // of them, Spanish on qwerty is used.
    std::optional<TranslationKeyboard> given;
    std::optional<TranslationKeyboard> selected;
    // Null where no layout at all is expected.
    const char* language;
    const char* layout;
  };
  const std::vector<Case> cases{
      {std::nullopt, std::nullopt, "es", "qwerty"},
      {std::nullopt, TranslationKeyboard{"de", "qwertz"}, "de", "qwertz"},
      {TranslationKeyboard{"en", "qwerty"}, TranslationKeyboard{"de", "qwertz"}, "en", "qwerty"},
      // A layout that cannot be made is no layout.
      {TranslationKeyboard{"en", "dvorak"}, std::nullopt, nullptr, nullptr},
  };
  start("");
  for (const Case& c : cases) {
    toolbar->translationLanguage = c.selected;
    // The last case follows one that left English keys in place, so it also shows that a layout
    // that fails clears the old keys and does not fall back to the default.
    controller->reloadKeyLayout(c.given);
    // Null for a layout of another class too, so the assertion below checks the kind of layout as
    // well as its presence.
    const auto letters = std::dynamic_pointer_cast<keyboardkit::CharKeyLayout>(keys->keyLayout());
    if (!c.language) {
      EXPECT_FALSE(keys->keyLayout());
      continue;
    }
    ASSERT_TRUE(letters);
    EXPECT_EQ(letters->language(), c.language);
    EXPECT_EQ(letters->layout(), c.layout);
    EXPECT_FALSE(letters->hasSwitchKey());
    const auto numbers =
        std::dynamic_pointer_cast<keyboardkit::CharKeyLayout>(keys->numbersLayout());
    ASSERT_TRUE(numbers);
    EXPECT_EQ(numbers->layout(), "numbers");
    // The symbols page has to be built along with the letters and the numbers.
    EXPECT_TRUE(std::dynamic_pointer_cast<keyboardkit::CharKeyLayout>(keys->symbolsLayout()));
  }
}

TEST_F(ActionsTest, FeaturePanelsStartWithTheBestTextThereIs) {
  // The factories below store the panel they make in these two pointers, so a null pointer means
  // that the panel was never opened.
  std::shared_ptr<SynonymsPanel> synonyms;
  std::shared_ptr<MoodPanel> mood;
  platform::ui::Storyboard::registerStoryboard(
      SynonymsDetailPanel::storyboardName,
      [&](const std::string&) -> std::shared_ptr<platform::ui::ViewController> {
        return synonyms = std::make_shared<SynonymsPanel>();
      });
  platform::ui::Storyboard::registerStoryboard(
      MoodDetailPanel::storyboardName,
      [&](const std::string&) -> std::shared_ptr<platform::ui::ViewController> {
        return mood = std::make_shared<MoodPanel>();
      });
  start("One. Two three");
  // The rest of the test relies on the scan having finished during the start. Without its result
  // the panel would get only the text around the cursor.
  ASSERT_TRUE(controller->scanningTextProxy()->knownFullText());
  controller->showSynonymsDetail();
  ASSERT_TRUE(synonyms);
  // The whole field is handed over, both sentences and not just the one at the cursor.
  EXPECT_EQ(synonyms->text, "One. Two three");
  EXPECT_EQ(containers.showing(), "SynonymsDetailViewController");
  // The panel asks the controller, and the controller's cache answers it.
  EXPECT_EQ(synonyms->delegate.lock(),
            std::static_pointer_cast<SynonymsDetailViewControllerDelegate>(controller));
  EXPECT_EQ(controller->synonymsCache()->delegate.lock(), synonyms->cacheListener());
  // A replacement applied while it is open reloads it with the new text.
  controller->applyPrediction(TextReplacement(Range<CharacterPosition>(9, 14),
                                              Anchor::relativeToKnownText, "three", "four",
                                              Type::synonym(), std::nullopt));
  settle();
  EXPECT_EQ(app->text(), "One. Two four");
  // Exactly one reload, and the new text was already set when it came. "three" was at 9 to 14 of
  // the known text.
  EXPECT_EQ(synonyms->reloads, (std::vector<std::string>{"One. Two four"}));
  EXPECT_EQ(synonyms->text, "One. Two four");

  // Without the scan's text, the text around the cursor.
  controller->scanningTextProxy()->forgetKnownText();
  controller->showSynonymsDetail();
  // With the known text forgotten, the proxy's current text is the next best source, and it must
  // still be a real value.
  EXPECT_EQ(synonyms->text, controller->scanningTextProxy()->currentText());
  EXPECT_TRUE(synonyms->text);

  // The mood asks the service, so only where the text may go.
  controller->showMoodDetail();
  ASSERT_TRUE(mood);
  EXPECT_EQ(containers.showing(), "MoodDetailViewController");
  // The panel is told to refuse online requests even though this host grants full access, and it
  // still gets one load.
  EXPECT_TRUE(mood->refused);
  EXPECT_EQ(mood->loads.size(), 1u);
  // The open panel follows the known text as the proxy changes it.
  mood->refused = false;
  // Calls the proxy's callback by hand, so that no scan is needed. The refusal has to be repeated
  // with each new text, which is why the flag was reset above.
  controller->scanningTextProxyDidUpdateKnownText("One. Two three four");
  EXPECT_EQ(mood->loads.back(), "One. Two three four");
  EXPECT_TRUE(mood->refused);
  app->hideKeyboard();

  // A storyboard of another class changes nothing.
  platform::ui::Storyboard::registerStoryboard(
      SynonymsDetailPanel::storyboardName,
      [](const std::string&) -> std::shared_ptr<platform::ui::ViewController> {
        // The name is right but the class is not a synonyms panel, so the controller has nothing
        // it could give the text to and must show nothing.
        return std::make_shared<testing::FakePanel>("SynonymsDetailViewController",
                                                    DetailContainerStyle::fullscreen);
      });
  start("Hi");
  // Drops the panels recorded earlier in this test, so that an empty list below speaks of the next
  // call alone.
  containers.container->shown.clear();
  controller->showSynonymsDetail();
  EXPECT_TRUE(containers.container->shown.empty());
  EXPECT_TRUE(controller->detailContainerView()->isHidden());
}

TEST_F(ActionsTest, TheToolbarOpensScansClosesAndGuardsItsPanel) {
  platform::ui::Storyboard::registerStoryboard(
      "FullAccessInterstitial",
      [](const std::string&) -> std::shared_ptr<platform::ui::ViewController> {
        return std::make_shared<testing::FakePanel>("FullAccessInterstitialViewController",
                                                    DetailContainerStyle::fullscreen);
      });
  // A default host configuration, without full access: the tap on the toolbar opens the
  // interstitial and leaves the toolbar collapsed.
  start("Hi", {});
  controller->toggleToolbar();
  EXPECT_FALSE(toolbar->expanded);
  EXPECT_EQ(containers.showing(), "FullAccessInterstitialViewController");
  app->hideKeyboard();

  start("Hi there");
  controller->toggleToolbar();
  EXPECT_TRUE(toolbar->expanded);
  EXPECT_EQ(toolbar->correctionButtonReloads, 1);
  // Reports the expansion as the toolbar's callback would. This queues the scan, which leaves the
  // proxy busy.
  controller->toolbarExpansionChanged(true);
  EXPECT_FALSE(controller->scanningTextProxy()->isIdle());
  // A scan is queued: the panel stays.
  controller->presentInDetailContainer(
      std::make_shared<testing::FakePanel>("Panel", DetailContainerStyle::fullscreen),
      DetailContainerStyle::fullscreen);
  // Closing while the proxy is busy does nothing. After settle() the same call dismisses the
  // panel.
  controller->closeFeaturePanel();
  EXPECT_EQ(containers.showing(), "Panel");
  settle();
  ASSERT_TRUE(controller->scanningTextProxy()->isIdle());
  controller->closeFeaturePanel();
  EXPECT_EQ(containers.showing(), "");

  // Collapsed: nothing to close.
  controller->presentInDetailContainer(
      std::make_shared<testing::FakePanel>("Panel", DetailContainerStyle::fullscreen),
      DetailContainerStyle::fullscreen);
  // Set directly, without the callback, so that only the guard in closeFeaturePanel() is under
  // test and the panel stays.
  toolbar->expanded = false;
  controller->closeFeaturePanel();
  EXPECT_EQ(containers.showing(), "Panel");

  // The collapse: the 0.8 s keyframes in four steps, the panel dismissed.
  animationLog().clear();
  controller->toolbarExpansionChanged(false);
  // The panel goes at once and does not wait for the keyframes.
  EXPECT_EQ(containers.showing(), "");
  const auto keyframes = animationLog().ofKind(AnimationKind::keyframes);
  ASSERT_EQ(keyframes.size(), 1u);
  EXPECT_DOUBLE_EQ(keyframes[0].duration, 0.8);
  ASSERT_EQ(keyframes[0].keyframes.size(), 4u);
  // The steps start at 0, 0.2, 0.4 and 0.6 of the whole. Of 0.8 s each takes 0.16 s, so the last
  // one ends at 0.64 s.
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(keyframes[0].keyframes[i].relativeStartTime, 0.2 * double(i));
    EXPECT_DOUBLE_EQ(keyframes[0].keyframes[i].relativeDuration, 0.2);
  }
  // The settings button takes no taps while the toolbar moves and gets them back when the 0.8 s
  // are over.
  EXPECT_FALSE(toolbar->settings->isUserInteractionEnabled());
  advance(0.81);
  EXPECT_TRUE(toolbar->settings->isUserInteractionEnabled());

  // The main button's tap on an open toolbar closes it with the same
  // keyframes and reloads no chips.
  toolbar->expanded = true;
  // Opening has already raised the count, so the test compares with this value and not with zero.
  const int reloads = toolbar->correctionButtonReloads;
  animationLog().clear();
  controller->toggleToolbar();
  EXPECT_FALSE(toolbar->expanded);
  EXPECT_EQ(toolbar->correctionButtonReloads, reloads);
  const auto closing = animationLog().ofKind(AnimationKind::keyframes);
  ASSERT_EQ(closing.size(), 1u);
  EXPECT_DOUBLE_EQ(closing[0].duration, 0.8);
  EXPECT_FALSE(toolbar->settings->isUserInteractionEnabled());
  advance(0.81);
  EXPECT_TRUE(toolbar->settings->isUserInteractionEnabled());
}

TEST_F(ActionsTest, TranslationOpensWritesAndGivesTheKeysBack) {
  start("Hello");
  controller->presentInDetailContainer(
      std::make_shared<testing::FakePanel>("Panel", DetailContainerStyle::fullscreen),
      DetailContainerStyle::fullscreen);
  // Opening the translation dismisses the panel on show at once.
  controller->showTranslateDetail();
  EXPECT_EQ(containers.showing(), "");
  EXPECT_TRUE(toolbar->translating);

  // Without an argument the layout follows the toolbar. No language is selected there, so the
  // default, Spanish, comes out.
  controller->reloadKeyLayout();
  ASSERT_EQ(std::dynamic_pointer_cast<keyboardkit::CharKeyLayout>(keys->keyLayout())->language(),
            "es");
  // Captured weakly, so that the toolbar's callback cannot keep the controller alive.
  std::weak_ptr<KeyboardExtensionViewController> weak = controller;
  // The test supplies the callback that tells the controller the translate view is gone. The keys
  // return to the host's language through it.
  toolbar->onTranslateViewHidden = [weak] {
    if (auto c = weak.lock()) c->dismissTranslationKeyboard();
  };
  const int clears = toolbar->featureClears;
  animationLog().clear();
  controller->closeTranslatePanel("Hola");
  EXPECT_EQ(toolbar->featureClears, clears + 1);
  settle();
  // The translation goes in at the cursor as it is, with no space in front: "Hello" and "Hola"
  // give "HelloHola".
  EXPECT_EQ(app->text(), "HelloHola");
  EXPECT_FALSE(toolbar->translating);
  EXPECT_EQ(toolbar->settingsIcon, "settings1SimpleIconSettingsSimple1Thin");
  // The settings button pops to 1.1 in 0.1 s and settles back.
  const auto plain = animationLog().ofKind(AnimationKind::plain);
  // Searches by the exact duration, which marks the pop among the other plain animations of the
  // close.
  const auto pop =
      std::find_if(plain.begin(), plain.end(), [](const auto& r) { return r.duration == 0.1; });
  ASSERT_NE(pop, plain.end());
  // The two scales multiply to 0.9999999911 and not to 1. The difference of about 9e-9 is larger
  // than the tolerance, so a plain 1 would not match here.
  EXPECT_NEAR(toolbar->settings->transform().a, 1.1 * 0.909090901, 1e-9);
  // The keys are the host field's again.
  const auto letters = std::dynamic_pointer_cast<keyboardkit::CharKeyLayout>(keys->keyLayout());
  ASSERT_TRUE(letters);
  EXPECT_EQ(letters->language(), "en");
  // The dismissal is over once the keys are back, so the flag must read false.
  EXPECT_FALSE(controller->translationKeyboardWasDismissed());
}

TEST_F(ActionsTest, AppliedCorrectionMilestones) {
  start("");
  std::vector<std::string> recorded;
  // Runs one past the last milestone, so an event on 201 would show up as well.
  for (int n = 1; n <= 201; ++n) {
    // Emptied in each round, so an event is recorded only for the count that raised it.
    sink->clear();
    incrementAndTrackNumberOfAppliedCorrections(environment());
    // The filter matches the singular "1_correction" as well as the plural names.
    for (const auto& name : sink->eventNames())
      if (name.find("correction") != std::string::npos) recorded.push_back(name);
  }
  std::vector<std::string> expected{"1_correction", "3_corrections"};
  for (int n = 10; n <= 90; n += 10) expected.push_back(std::to_string(n) + "_corrections");
  expected.push_back("100_corrections");
  expected.push_back("200_corrections");
  // Comparing the whole list also proves the silence in between: nothing at 2, at 110 or at 201.
  EXPECT_EQ(recorded, expected);
  // Only the keyboard's own counter moves, and the one for the container app stays at zero.
  EXPECT_EQ(shared().stiloraNumberOfAppliedCorrections(), 201);
  EXPECT_EQ(shared().stiloraNumberOfAppliedCorrectionsInContainerApp(), 0);
}

}  // namespace
}  // namespace stilora
