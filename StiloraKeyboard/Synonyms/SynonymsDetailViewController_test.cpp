// The synonyms panel on the virtual clock, with a recording delegate in the
// keyboard's place: pages, paging, the cache's answers, chips, Apply and
// the messages.
#include "StiloraKeyboard/Synonyms/SynonymsDetailViewController.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "FoundationKit/Identity/testing/TestDeviceInfo.h"
#include "SharedAppKit/Environment/Environment.h"
#include "StiloraKeyboard/Assets/Assets.h"
#include "StiloraKeyboard/Controller/HapticFeedbackManager/HapticFeedbackManager.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/haptics/testing/RecordingHaptics.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Utf16.h"
#include "platform/ui/EventSimulator.h"
#include "platform/ui/Presentation.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTest.h"

namespace stilora {
namespace {

using platform::ui::Color;
using platform::ui::Rect;
using translationkit::LanguageKey;
namespace ControlEvents = platform::ui::ControlEvents;

// Drives one panel through a real window and checks what reaches the recorder in place of the
// keyboard. A test begins with open(), which loads the panel over a small lexicon and so sets off
// the first requests. answer() plays the cache: it stores synonyms in the recorder and then sends
// the panel a notice, upon which the panel reads them back through its delegate. choose() and
// tapChip() stand for the user's taps on the current page, and what Apply hands over ends in the
// recorder's list. The helpers share the fixture's panel, recorder and window, so they need an
// open() before them.
Color named(const char* name) { return ColorAsset::named(name).color(); }
// An attribute that is not set equals no colour, so a missing colour fails the expectation instead
// of being dereferenced.
bool sameColour(const std::optional<Color>& a, const Color& b) {
  return a && a->cgColor() == b.cgColor();
}

// What the keyboard would have been asked, and the answers it keeps.
class RecordingDelegate : public SynonymsDetailViewControllerDelegate {
 public:
  // One request, with its strings copied, because the arguments arrive by reference and the tests
  // read them long after the call has returned.
  struct Fetch {
    std::string word;
    std::string sentence;
    keyboardkit::StringIndexRange range;
    LanguageKey language;
  };
  void synonymsDetailViewControllerFetchContextualSynonyms(
      SynonymsDetailViewController&, const Word& word, const std::string& sentence,
      const keyboardkit::StringIndexRange& range, LanguageKey language) override {
    fetches.push_back({word.text, sentence, range, language});
  }
  SynonymsCache::WordSynonyms synonymsDetailViewControllerContextualSynonyms(
      SynonymsDetailViewController&, const std::string& sentence) override {
    // Looks up with find, not operator[], so that asking about an unanswered sentence leaves no
    // entry behind. The empty map returned then is what the interface promises for "no answers".
    auto found = answers.find(sentence);
    return found == answers.end() ? SynonymsCache::WordSynonyms{} : found->second;
  }
  void synonymsDetailViewControllerApply(SynonymsDetailViewController&,
                                         const TextReplacement& replacement) override {
    applied.push_back(replacement);
  }
  void synonymsDetailViewControllerDidDismiss(SynonymsDetailViewController&) override {
    ++dismissals;
  }

  // The words in the order they were asked for, repeats included, so one comparison checks both
  // which pages were requested and in what order.
  std::vector<std::string> fetchedWords() const {
    std::vector<std::string> words;
    for (const auto& fetch : fetches) words.push_back(fetch.word);
    return words;
  }

  std::vector<Fetch> fetches;
  // Keyed by the sentence's text alone, so two identical sentences share an entry; only the range
  // in the cache's notice tells them apart.
  std::unordered_map<std::string, SynonymsCache::WordSynonyms> answers;
  std::vector<TextReplacement> applied;
  int dismissals = 0;
};

// Sets up the process-wide state a panel leans on and takes it down again, so that tests do not
// see each other's environment or haptics. The members are built before the constructor's body
// runs, so the temporary home and the recording hardware are in place when the environment is
// made.
class SynonymsPanelTest : public platform::ui::testing::UiTest {
 protected:
  SynonymsPanelTest() {
    sharedappkit::Environment::initCurrentEnvironment(foundationkit::testing::testDeviceInfo());
    // The shared manager outlives a single test. It is cleared here and again in the destructor,
    // since one left over could still be tied to another test's hardware.
    HapticFeedbackManager::setShared(nullptr);
    std::string pattern = (std::filesystem::temp_directory_path() / "lexicon-XXXXXX").string();
    // mkdtemp writes the real name over the X's in place, so the folder is taken from the string
    // after this call, not before.
    EXPECT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    // One file for each language code, one word and its class to a line. Words left out, such as
    // "dog" or "house", give a sentence no page. The unnamed stream closes at the end of the
    // statement, so the file is complete before a tagger reads it.
    std::ofstream(folder / "en.tsv") << "big\tAdjective\nold\tAdjective\nsmall\tAdjective\n"
                                        "happy\tAdjective\nquickly\tAdverb\n";
    std::ofstream(folder / "de.tsv") << "schnell\tAdverb\n";
  }
  ~SynonymsPanelTest() override {
    // The window holds the panel as its root, so it lets go first; otherwise the reset below would
    // not free the panel, and it would outlive the environment and the lexicon folder cleared
    // after it.
    if (window) window->setRootViewController(nullptr);
    panel.reset();
    HapticFeedbackManager::setShared(nullptr);
    sharedappkit::Environment::set(nullptr);
    std::filesystem::remove_all(folder);
  }

  // The panel over `text`, loaded and laid out in a 390 × 260 window.
  SynonymsDetailViewController& open(const std::string& text, bool withDelegate = true,
                                     std::string language = "en") {
    // The tagger, language, delegate and text are all set before the panel goes into the window,
    // because loading the view is what tags the text and sends the first requests. Setting them
    // later would leave the default lexicons and an empty text in use.
    panel = std::make_shared<SynonymsDetailViewController>();
    panel->tagger = std::make_shared<const platform::text::LexicalTagger>(folder);
    // Captured by value: the panel calls this at later taggings and requests, when the parameter
    // of open() is gone.
    panel->languageCode = [language] { return language; };
    if (withDelegate) panel->delegate = recorder;
    panel->setText(text);
    window = std::make_shared<platform::ui::Window>(Rect(0, 0, 390, 260));
    window->setRootViewController(panel);
    window->makeKeyAndVisible();
    turn();
    return *panel;
  }

  // The cache's notice that the sentence of page `index` was answered.
  void answer(std::size_t index, const std::map<std::string, std::vector<ContextualSynonym>>& of) {
    const auto& page = panel->sentencesWithAdjectives.at(index);
    // The answers go in before the notice at the end, which carries just the sentence and its
    // range, so the panel has to fetch the synonyms from the recorder. Words the sentence does not
    // hold are passed over silently.
    auto& stored = recorder->answers[page->text()];
    for (const auto& word : page->words())
      if (auto found = of.find(word.text); found != of.end()) stored[word] = found->second;
    panel->synonymsCacheDidLoadSynonyms(page->text(), page->range());
  }

  // Taps the word `text` of the current page, as the page's view does.
  void choose(const std::string& text) {
    const auto& page = panel->sentencesWithAdjectives.at(
        static_cast<std::size_t>(panel->pageControl.lock()->currentPage()));
    // find gives a byte offset, but selectWord takes UTF-16 units. In "We 🇩🇪🇫🇷 had big plans." the
    // word "big" starts at byte 24 and at unit 16, so passing the byte offset on would select
    // another place. The first occurrence is the one taken.
    const std::size_t at = page->text().find(text);
    // A failed assertion leaves this helper but not the calling test, which goes on with nothing
    // selected.
    ASSERT_NE(at, std::string::npos);
    page->selectWord(static_cast<int64_t>(platform::text::utf16OffsetOfByte(page->text(), at)),
                     static_cast<int64_t>(platform::text::utf16Length(page->text())));
  }

  std::vector<std::string> chips() {
    std::vector<std::string> texts;
    for (const auto& synonym : panel->synonymsView.lock()->synonyms())
      texts.push_back(synonym.synonym);
    return texts;
  }
  void tapChip(std::size_t i) {
    auto row = panel->synonymsView.lock();
    // at() throws for a chip that is not there, so a row shorter than expected fails the test
    // instead of reading past its end.
    row->select(row->synonyms().at(i), true);
  }
  bool applyEnabled() { return panel->applyButton.lock()->isUserInteractionEnabled(); }
  std::string message() {
    auto text = panel->messageLabel.lock()->attributedText();
    // No attributed text becomes an empty string, so callers can search the result without a
    // check.
    return text ? text->string() : "";
  }
  bool messageShown() { return !panel->messageView.lock()->isHidden(); }
  int currentPage() { return panel->pageControl.lock()->currentPage(); }
  std::size_t pagesShown() { return panel->scrollView.lock()->subviews().size(); }
  // Moves 240 points across a 390-point page, well past its middle, then lets the clock run on so
  // that the page has settled, and made its requests, before the test looks.
  void dragLeft() {
    platform::ui::EventSimulator touches(window);
    touches.drag({300, 110}, {60, 110}, 10, 0.2);
    advance(1);
  }

  std::filesystem::path folder;
  platform::files::testing::TemporaryHome home{"org.stilora.synonyms-panel-tests"};
  std::shared_ptr<platform::haptics::testing::RecordingHaptics> hardware =
      std::make_shared<platform::haptics::testing::RecordingHaptics>();
  // Declared after the hardware it installs: members are built in order and destroyed in reverse,
  // so the installation ends while the recorder of haptics is still alive.
  platform::haptics::ScopedHapticsHardware installed{hardware};
  // The panel holds its delegate weakly, so this pointer keeps the recorder alive. A test that
  // replaces it must call open() again, or the panel is left without a delegate.
  std::shared_ptr<RecordingDelegate> recorder = std::make_shared<RecordingDelegate>();
  std::shared_ptr<SynonymsDetailViewController> panel;
  std::shared_ptr<platform::ui::Window> window;
};

// Each sentence has exactly one word from the lexicon: big, small, old, quickly, happy. Page and
// sentence numbers therefore agree, and one page means one request.
const std::string kFiveSentences =
    "The big dog ran. A small cat sat. The old man slept. It was quickly done. A happy day came.";

TEST_F(SynonymsPanelTest, TheFirstThreePagesAreAskedForAndADragAsksForTheNextButThePageDotsDoNot) {
  open(kFiveSentences);
  ASSERT_EQ(panel->sentencesWithAdjectives.size(), 5u);
  EXPECT_EQ(pagesShown(), 5u);
  EXPECT_EQ(panel->pageControl.lock()->numberOfPages(), 5);
  EXPECT_EQ(recorder->fetchedWords(), (std::vector<std::string>{"big", "small", "old"}));
  const auto& second = recorder->fetches.at(1);
  EXPECT_EQ(second.sentence, "A small cat sat.");
  // The first sentence takes 16 units and the space after it one, so the second starts at 17; it
  // is 16 long itself and ends before 33.
  EXPECT_EQ(second.range, (keyboardkit::StringIndexRange(17, 33)));
  EXPECT_EQ(second.language, LanguageKey::en);
  // The fourth and fifth pages count as loading too, although nothing has been asked for them yet.
  for (const auto& page : panel->sentencesWithAdjectives) EXPECT_TRUE(page->isLoading());

  // Three drags reach the fourth page, which is asked for when it settles.
  for (int i = 0; i < 3; ++i) dragLeft();
  EXPECT_EQ(currentPage(), 3);
  EXPECT_EQ(panel->scrollView.lock()->contentOffset().x, 3 * 390);
  EXPECT_EQ(recorder->fetchedWords().back(), "quickly");

  // The dots move to the fifth page without asking for it.
  const std::size_t asked = recorder->fetches.size();
  auto dots = panel->pageControl.lock();
  // The page is set first and the action sent after it, as a tap on the dots would do, because
  // changePage is handed just the control and has to read the page from there.
  dots->setCurrentPage(4);
  dots->sendActions(ControlEvents::valueChanged);
  advance(1);
  EXPECT_EQ(panel->scrollView.lock()->contentOffset().x, 4 * 390);
  EXPECT_EQ(currentPage(), 4);
  EXPECT_EQ(recorder->fetches.size(), asked);
}

TEST_F(SynonymsPanelTest, NoTextAndNoAdjectiveShowTheirMessagesWithBoldRuns) {
  struct Case {
    const char* text;
    const char* bold;
  } cases[] = {
      {"", "No text found 🤔"},
      {"The house stands. A dog ran.", "No synonyms found 👀"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    open(c.text);
    EXPECT_TRUE(messageShown());
    EXPECT_TRUE(panel->resultView.lock()->isHidden());
    EXPECT_TRUE(recorder->fetches.empty());
    EXPECT_TRUE(panel->sentencesWithAdjectives.empty());
    const auto text = *panel->messageLabel.lock()->attributedText();
    // rfind from position 0 can match at the very start and nowhere else, so this is a "starts
    // with" test.
    EXPECT_EQ(text.string().rfind(c.bold, 0), 0u);
    const auto bold = text.attributes(0);
    EXPECT_EQ(bold.font->pointSize, 17);
    EXPECT_EQ(bold.font->weight, platform::ui::FontWeight::semibold);
    EXPECT_TRUE(sameColour(bold.foregroundColor, named("StiloraPurple")));
    // Equal minimum and maximum fix the line height at 22, whatever the emoji in the text would
    // need.
    EXPECT_EQ(bold.paragraphStyle->minimumLineHeight, 22);
    EXPECT_EQ(bold.paragraphStyle->maximumLineHeight, 22);
    EXPECT_EQ(bold.paragraphStyle->alignment, platform::ui::TextAlignment::center);
    // The bold run opens the message and the regular one closes it, so the first and last
    // characters are enough to check both styles.
    const auto regular = text.attributes(text.length() - 1);
    EXPECT_EQ(regular.font->weight, platform::ui::FontWeight::regular);
    EXPECT_TRUE(sameColour(regular.foregroundColor, named("stiloraDarkGray")));
  }
  // The message text is the value, not the key, of the table.
  EXPECT_NE(message().find("were inconclusive"), std::string::npos);
}

TEST_F(SynonymsPanelTest, AnAnswerUnderlinesItsWordsAndTheChipsStartWithTheWordItself) {
  open("The big old dog.");
  // "old" is answered with an empty list on purpose: it still ends up with one synonym, itself,
  // and so counts as a word with synonyms.
  answer(0, {{"big", {{"large", 0.9f}, {"huge", 0.4f}}}, {"old", {}}});
  const auto& page = panel->sentencesWithAdjectives.at(0);
  EXPECT_FALSE(page->isLoading());
  ASSERT_EQ(page->words().size(), 2u);
  EXPECT_EQ(page->words()[0].text, "big");  // in the sentence's order
  // The word itself leads with score 1.0, followed by the answers in their given order. The scores
  // are stored as float, and 0.9f widened to double is not 0.9, so the expected values take the
  // same detour.
  EXPECT_EQ(page->words()[0].synonyms,
            (std::vector<Synonym>{{"big", "big", "adj", 1.0},
                                  {"big", "large", "adj", static_cast<double>(0.9f)},
                                  {"big", "huge", "adj", static_cast<double>(0.4f)}}));
  // The rebuilt page underlines every word that has synonyms: both do,
  // since each carries itself.
  const auto view = panel->currentSentenceView();
  ASSERT_TRUE(view);
  turn();
  const auto& drawn = view->textView()->attributedText();
  // Offset 4 is the "b" of "big" in "The big old dog."; offset 0 is the "T" of a word without
  // synonyms.
  EXPECT_TRUE(drawn.attributes(4).underlineStyle.has_value());
  EXPECT_FALSE(drawn.attributes(0).underlineStyle.has_value());
  EXPECT_FALSE(view->activityIndicator()->isAnimating());

  choose("big");
  EXPECT_EQ(chips(), (std::vector<std::string>{"big", "large", "huge"}));
  EXPECT_EQ(panel->synonymsView.lock()->selectedSynonym()->synonym, "big");
  EXPECT_TRUE(panel->synonymsPlaceholderLabel.lock()->isHidden());
  // The chip selected at first is the word already in the text, so there is nothing to replace
  // until another one is tapped.
  EXPECT_FALSE(applyEnabled());

  // The steps go to another word, back to the word itself, and out again, so that the buttons are
  // seen switching off as well as on. Apply and Dismiss change together.
  struct Step {
    std::size_t chip;
    bool enabled;
    const char* apply;
    const char* dismiss;
    double shadow;
  } steps[] = {
      {1, true, "StiloraGreen", "stiloraMediumGray", 0.4},
      {0, false, "DisabledButtonColor", "DisabledButtonColor", 0},
      {2, true, "StiloraGreen", "stiloraMediumGray", 0.4},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.chip);
    tapChip(s.chip);
    const auto apply = panel->applyButton.lock();
    const auto dismiss = panel->dismissButton.lock();
    EXPECT_EQ(applyEnabled(), s.enabled);
    EXPECT_EQ(dismiss->isUserInteractionEnabled(), s.enabled);
    EXPECT_TRUE(sameColour(apply->backgroundColor(), named(s.apply)));
    EXPECT_TRUE(sameColour(dismiss->backgroundColor(), named(s.dismiss)));
    for (const auto& button : {apply, dismiss}) {
      EXPECT_EQ(button->layer()->shadowOpacity(), s.shadow);
      EXPECT_EQ(button->tintColor().cgColor(), s.enabled
                                                   ? Color::whiteColor().cgColor()
                                                   : named("DisabledButtonTintColor").cgColor());
    }
  }
}

// The panel's sentence ranges and selections count UTF-16 units, but the replacement counts
// characters from the start of the whole text. In "I 😀 won. It is big." the first sentence and its
// space take 9 characters and "It is " 6 more, which gives 15; in UTF-16 units it would be 16.
TEST_F(SynonymsPanelTest, ApplyHandsOverTheChosenWordsCharacterRangeInTheWholeText) {
  struct Case {
    const char* name;
    std::string text;
    // Counts pages, not sentences: an earlier sentence without a lexicon word has no page, so page
    // 0 can be the second sentence of the text.
    std::size_t page;
    const char* word;
    int64_t start;
  } cases[] = {
      {"a second sentence at character 13", "Hello there.\nWe are happy now.", 0, "happy", 20},
      {"two flags before the word", "We 🇩🇪🇫🇷 had big plans.", 0, "big", 10},
      {"an emoji in an earlier sentence", "I 😀 won. It is big.", 0, "big", 15},
      {"a family before the word", "👨‍👩‍👧 big day.", 0, "big", 2},
      {"a decomposed é before the word", "Cafe\u0301 is big.", 0, "big", 8},
      {"a decomposed é in an earlier sentence", "Cafe\u0301 now. So big.", 0, "big", 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new recorder for each case, made before open() hands it to the panel, so that the count of
    // replacements starts from zero.
    recorder = std::make_shared<RecordingDelegate>();
    open(c.text);
    ASSERT_FALSE(panel->sentencesWithAdjectives.empty());
    answer(c.page, {{c.word, {{"large", 0.9f}}}});
    // The hardware is shared by the cases, so the count is compared, not absolute. Taken before
    // the word and chip are tapped, it also shows that those taps play nothing.
    const std::size_t before = hardware->allPlayed().size();
    choose(c.word);
    // Chip 0 is the word itself, so the first real replacement is chip 1.
    tapChip(1);
    panel->applyAction();
    ASSERT_EQ(recorder->applied.size(), 1u);
    const TextReplacement& r = recorder->applied[0];
    // Measured in characters like the start: "happy" at 20 gives the range from 20 to 25.
    const auto length = static_cast<int64_t>(platform::text::characterCount(c.word));
    EXPECT_EQ(r.previousRange,
              (keyboardkit::Range<keyboardkit::CharacterPosition>(c.start, c.start + length)));
    EXPECT_EQ(r.replacementAnchor, TextReplacementAnchor::relativeToKnownText);
    EXPECT_EQ(r.previousString, c.word);
    EXPECT_EQ(r.newString, "large");
    EXPECT_EQ(r.type, TextReplacementType::synonym());
    EXPECT_FALSE(r.score.has_value());
    EXPECT_FALSE(r.context.has_value());
    EXPECT_EQ(hardware->allPlayed().size(), before + 1);  // the heavy impact
  }
}

TEST_F(SynonymsPanelTest, ApplyWithoutAChosenWordDoesNothingAndDismissTellsTheKeyboard) {
  open("It is big.");
  answer(0, {{"big", {{"large", 0.9f}}}});
  panel->applyAction();  // no word chosen: the chip row is empty
  EXPECT_TRUE(recorder->applied.empty());
  // An Apply with nothing to apply gives no feedback either.
  EXPECT_TRUE(hardware->allPlayed().empty());
  panel->dismissAction();
  EXPECT_EQ(recorder->dismissals, 1);
  EXPECT_EQ(hardware->allPlayed().size(), 1u);
}

TEST_F(SynonymsPanelTest, IdenticalSentencesAreToldApartByTheirRanges) {
  open("It is big. It is big.");
  ASSERT_EQ(panel->sentencesWithAdjectives.size(), 2u);
  // The sentences cover 0 to 10 and 11 to 21 but read the same, so the stored answer could be
  // found for both. The first page must stay loading because the notice names the second one's
  // range.
  answer(1, {{"big", {{"large", 0.9f}}}});
  EXPECT_TRUE(panel->sentencesWithAdjectives[0]->isLoading());
  EXPECT_TRUE(panel->sentencesWithAdjectives[0]->wordsWithSynonyms().empty());
  EXPECT_FALSE(panel->sentencesWithAdjectives[1]->isLoading());
  EXPECT_EQ(panel->sentencesWithAdjectives[1]->wordsWithSynonyms().size(), 1u);
}

TEST_F(SynonymsPanelTest, AFailureStopsEverySpinnerAndTheOfflineTextStays) {
  open("It is big. The old man slept.");
  turn();
  auto view = panel->currentSentenceView();
  ASSERT_TRUE(view);
  EXPECT_TRUE(view->activityIndicator()->isAnimating());
  choose("big");  // a word without synonyms yet: nothing to choose
  // The failure names no sentence, so it ends the loading of both pages, the one out of sight
  // included.
  panel->synonymsCacheDidFail(platform::Error("net", 1, "offline"));
  turn();
  for (const auto& page : panel->sentencesWithAdjectives) EXPECT_FALSE(page->isLoading());
  for (const auto& page : panel->scrollView.lock()->subviews())
    EXPECT_FALSE(std::dynamic_pointer_cast<SentenceView>(page)->activityIndicator()->isAnimating());
  const auto placeholder = panel->synonymsPlaceholderLabel.lock();
  EXPECT_EQ(placeholder->text(), "No internet connection");
  EXPECT_FALSE(placeholder->isHidden());
  dragLeft();
  EXPECT_EQ(currentPage(), 1);
  // Turning the page must not bring back the prompt to select a word.
  EXPECT_EQ(placeholder->text(), "No internet connection");
}

TEST_F(SynonymsPanelTest, ARotationRebuildsThePagesAtTheNewWidthOnTheSamePage) {
  open(kFiveSentences);
  dragLeft();
  dragLeft();
  ASSERT_EQ(currentPage(), 2);
  // The test holds the coordinator itself, so it decides when the animation ends and can look at
  // the pages before and after.
  auto coordinator = std::make_shared<platform::ui::TransitionCoordinator>(0.3);
  window->setFrame(Rect(0, 0, 844, 260));
  panel->view()->setFrame(Rect(0, 0, 844, 260));
  panel->viewWillTransition({844, 260}, coordinator);
  // Nothing is rebuilt alongside the animation.
  EXPECT_EQ(panel->scrollView.lock()->contentSize().width, 5 * 390);
  // The rebuild hangs on the end of the transition; up to here the pages keep their old width of
  // 390.
  coordinator->finish();
  EXPECT_EQ(panel->scrollView.lock()->contentSize().width, 5 * 844);
  EXPECT_EQ(panel->scrollView.lock()->subviews().at(2)->frame().origin.x, 2 * 844);
  // The offset has to be worked out again from the page: the old 780 points, two pages of 390,
  // would fall within the first page at a width of 844.
  EXPECT_EQ(panel->scrollView.lock()->contentOffset().x, 2 * 844);
  EXPECT_EQ(currentPage(), 2);
}

// In the first case "big" is listed in the English file alone, so finding the sentence at all
// shows that the tagging falls back to English along with the request. In the second, "schnell" is
// listed in the German file alone.
TEST_F(SynonymsPanelTest, TheKeyboardLanguageNamesTheRequestsAndAnUnknownOneAsksForEnglish) {
  struct Case {
    const char* code;
    const char* text;
    LanguageKey language;
  } cases[] = {
      {"xx", "It is big.", LanguageKey::en},
      {"de", "Er fährt schnell.", LanguageKey::de},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    recorder = std::make_shared<RecordingDelegate>();
    open(c.text, true, c.code);
    ASSERT_EQ(recorder->fetches.size(), 1u);
    EXPECT_EQ(recorder->fetches[0].language, c.language);
  }
}

TEST_F(SynonymsPanelTest, WithoutADelegateNothingIsAskedAndThePagesKeepLoading) {
  open("It is big.", false);
  EXPECT_TRUE(recorder->fetches.empty());
  // The notice is sent directly, with a matching sentence and range. Without a delegate there is
  // nowhere to read the answer from, so the page goes on waiting instead of being marked as
  // answered with nothing.
  panel->synonymsCacheDidLoadSynonyms("It is big.", panel->sentencesWithAdjectives[0]->range());
  EXPECT_TRUE(panel->sentencesWithAdjectives[0]->isLoading());
  EXPECT_TRUE(panel->sentencesWithAdjectives[0]->wordsWithSynonyms().empty());
  panel->dismissAction();  // the haptic still plays
  EXPECT_EQ(hardware->allPlayed().size(), 1u);
}

TEST_F(SynonymsPanelTest, TheMessageHidesWhileRequestsRun) {
  // An empty text puts the message up, which gives the activity notices something to hide and
  // bring back.
  open("");
  panel->synonymsCacheDidChangeActivity(true);
  EXPECT_TRUE(panel->messageLabel.lock()->isHidden());
  panel->synonymsCacheDidChangeActivity(false);
  EXPECT_FALSE(panel->messageLabel.lock()->isHidden());
}

TEST_F(SynonymsPanelTest, TheSetUpLook) {
  open("It is big.");
  EXPECT_EQ(panel->containerStyle(), DetailContainerStyle::toolbarView);
  EXPECT_EQ(panel->desiredContainerAlpha(), 0.3);
  EXPECT_TRUE(panel->synonymProvider());
  EXPECT_TRUE(sameColour(panel->view()->backgroundColor(), named("DetailViewBackgroundColor")));
  for (const auto& border :
       {panel->headerBottomBorder, panel->messageBottomBorder, panel->sentencesBottomBorder})
    EXPECT_TRUE(sameColour(border.lock()->backgroundColor(), named("DetailViewSeparatorColor")));
  for (const auto& constraint :
       {panel->headerBottomBorderHeightConstraint, panel->messageBottomBorderHeightConstraint,
        panel->sentencesBottomBorderHeightConstraint})
    EXPECT_EQ(constraint.lock()->constant(), 0.5);
  const auto title = panel->titleLabel.lock();
  EXPECT_EQ(title->text(), "Synonyms");
  EXPECT_EQ(title->font().pointSize, 15);
  EXPECT_EQ(title->font().weight, platform::ui::FontWeight::semibold);
  EXPECT_TRUE(sameColour(title->textColor(), named("StiloraPurple")));
  const auto apply = panel->applyButton.lock()->layer();
  // Half the height gives fully round ends. It depends on the laid-out bounds, so it can be
  // checked only after open() has put the panel in its window.
  EXPECT_EQ(apply->cornerRadius(), panel->applyButton.lock()->bounds().size.height / 2);
  EXPECT_TRUE(sameColour(apply->shadowColor(), named("StiloraGreen")));
  EXPECT_EQ(apply->shadowOffset(), (platform::ui::Size{0, 5}));
  EXPECT_EQ(apply->shadowRadius(), 5);
  const auto dismiss = panel->dismissButton.lock()->layer();
  EXPECT_EQ(dismiss->cornerRadius(), apply->cornerRadius());
  EXPECT_TRUE(sameColour(dismiss->shadowColor(), named("stiloraMediumGray")));
  EXPECT_EQ(dismiss->shadowRadius(), 5);
  EXPECT_EQ(dismiss->shadowOpacity(), 0);  // both start disabled
  EXPECT_FALSE(applyEnabled());
  const auto placeholder = panel->synonymsPlaceholderLabel.lock();
  EXPECT_EQ(placeholder->text(), "to show synonyms, select a word in your text.");
  EXPECT_EQ(placeholder->font().pointSize, 15);
  EXPECT_TRUE(sameColour(placeholder->textColor(), named("stiloraMediumGray")));
  const auto dots = panel->pageControl.lock();
  EXPECT_TRUE(
      sameColour(dots->pageIndicatorTintColor, named("PageViewTintColor").withAlphaComponent(0.3)));
  EXPECT_TRUE(sameColour(dots->currentPageIndicatorTintColor, named("PageViewTintColor")));
  // The last subview is drawn on top, so the dots stay visible and tappable above the rest of the
  // panel.
  EXPECT_EQ(panel->view()->subviews().back(), dots);
}

// Needs neither window nor fixture, as the framing values are constants that do not depend on a
// loaded view.
TEST(WordingDetailViewControllerTest, IsFramedLikeTheSynonymsPanel) {
  WordingDetailViewController wording;
  EXPECT_EQ(wording.containerStyle(), DetailContainerStyle::toolbarView);
  EXPECT_EQ(wording.desiredContainerAlpha(), 0.3);
}

}  // namespace
}  // namespace stilora
