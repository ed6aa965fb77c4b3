/*
 * Runs the emoji panel and its embedded search in a real window and checks the delegate calls, the
 * grid offset, the strip's drawing and the stored counts. The fixture loads the emoji list,
 * creates the controller and lays it out; a recording delegate turns each call into a text line
 * that take() hands over and clears. Some tests call the controller's methods directly, others
 * send simulated touches or key scripts. The search fixture builds on the panel fixture and opens
 * the search first, and a third one repeats the setup with a very low system version.
 */
#include "KeyboardKit/Emoji/EmojiKeyboardViewController.h"

#include <gtest/gtest.h>

#include "KeyboardKit/KeyLayouts/CharKeyLayout.h"
#include "KeyboardKit/KeyLayouts/KeyboardResources.h"
#include "KeyboardKit/Keys/TouchScript.h"
#include "SharedAppKit/Extensions/StringExtensions.h"
#include "platform/defaults/Suite.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/ui/EventSimulator.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTest.h"

namespace keyboardkit {
namespace {

using namespace platform::ui;
using Lines = std::vector<std::string>;

class RecordingEmojiDelegate : public EmojiKeyboardViewControllerDelegate {
 public:
  Lines lines;
  void insertText(const std::string& text, EmojiKeyboardViewController&) override {
    // The text follows one separating space, so an inserted space reads as "insertText" with two
    // spaces after it.
    lines.push_back("insertText " + text);
  }
  void deleteBackward(EmojiKeyboardViewController&) override { lines.push_back("deleteBackward"); }
  void showLetters(EmojiKeyboardViewController&) override { lines.push_back("showLetters"); }
  void dismissEmojiKeyboard(EmojiKeyboardViewController&) override {
    lines.push_back("dismissEmojiKeyboard");
  }
  void didDoubleTapSpace(EmojiKeyboardViewController&) override {
    lines.push_back("didDoubleTapSpace");
  }
  void didChangeSearchVisibility(bool shown, EmojiKeyboardViewController&) override {
    lines.push_back(std::string("didChangeSearchVisibility ") + (shown ? "true" : "false"));
  }
  void playInputClick() override { lines.push_back("playInputClick"); }
};

// The emoji panel over the generated en list, in a window of its height,
// with the counts in a private home.
class EmojiKeyboardTest : public platform::ui::testing::UiTest {
 protected:
  // The device profile goes to the base class, so it is in place before any member or the
  // constructor body runs. The private home is a member and therefore exists before the body loads
  // emoji or counts.
  explicit EmojiKeyboardTest(std::string systemVersion = "17.0")
      : UiTest([&] {
          auto profile = *DeviceProfile::builtin("375x667@2");
          profile.systemVersion = systemVersion;
          return profile;
        }()) {
    // The emoji list and the categories are static state that would carry over from the previous
    // test. They are reset and loaded before create(), because the controller takes its categories
    // in its constructor.
    EmojiModel::resetForTesting();
    EmojiCategory::resetForTesting();
    EmojiModel::loadEmojies("en");
    controller_ = EmojiKeyboardViewController::create();
    // The controller holds its delegate weakly; recorder_ is what keeps it alive.
    controller_->delegate = recorder_;
    window_->setRootViewController(controller_);
    window_->makeKeyAndVisible();
    // Laying out here gives the grid, strip and buttons real frames, which the touch and offset
    // tests depend on.
    window_->layoutIfNeeded();
  }
  ~EmojiKeyboardTest() override {
    // The views go before the static emoji data is reset, and home_, declared first, is destroyed
    // after the other members.
    window_.reset();
    controller_.reset();
    EmojiModel::resetForTesting();
    EmojiCategory::resetForTesting();
  }
  // Empties the log as it returns it, so an expectation covers just the calls since the previous
  // take().
  Lines take() {
    Lines out = recorder_->lines;
    recorder_->lines.clear();
    return out;
  }
  // Valid once the view is loaded, as the outlet is weak and loadView fills it; the fixture's
  // constructor has seen to that.
  CollectionView& grid() { return *controller_->collectionView.lock(); }
  EmojiCategoryScrubView& strip() { return *controller_->scrubView.lock(); }

  platform::files::testing::TemporaryHome home_;
  std::shared_ptr<Window> window_ = std::make_shared<Window>(Rect{0, 0, 375, 320});
  std::shared_ptr<EmojiKeyboardViewController> controller_;
  std::shared_ptr<RecordingEmojiDelegate> recorder_ = std::make_shared<RecordingEmojiDelegate>();
};

TEST_F(EmojiKeyboardTest, CreateWiresEveryOutletAndViewDidLoadSetsThemUp) {
  ASSERT_TRUE(controller_);
  EXPECT_TRUE(controller_->keyboardView.lock());
  EXPECT_TRUE(controller_->emojiSearchContainer.lock()->isHidden());
  auto layout = std::dynamic_pointer_cast<HorizontalFlowLayout>(grid().collectionViewLayout());
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->itemSize, (Size{38, 37}));
  // The controller has several base classes, so the delegate pointer may differ from the
  // controller's own address; the cast compares like with like.
  EXPECT_EQ(layout->delegate.lock().get(),
            static_cast<HorizontalFlowLayoutDelegate*>(controller_.get()));
  auto backspace = controller_->backspaceButton.lock();
  EXPECT_EQ(backspace->accessibilityLabel, emojiString("Delete"));
  EXPECT_EQ(controller_->lettersButton.lock()->accessibilityLabel, "ABC Keyboard");
  EXPECT_EQ(controller_->searchBar.lock()->placeholder(), emojiString("Search"));
  EXPECT_TRUE(controller_->searchBar.lock()->backgroundImage);
  EXPECT_NE(backspace->image(ControlState::normal), nullptr) << "icn_delete";
  const Color key = *Color::named("DefaultKey", keyboardResources());
  // Both sides are resolved for the same traits, so the comparison is between concrete colours
  // rather than named ones.
  EXPECT_EQ(backspace->tintColor().resolvedColor(controller_->traitCollection()),
            key.resolvedColor(controller_->traitCollection()));

  EXPECT_EQ(grid().numberOfSections(), 0) << "no sections before the load";
  // The strip gets its nine icons in viewDidLoad, so they are there while the grid still reports
  // no sections.
  ASSERT_EQ(strip().stackView->arrangedSubviews().size(), 9u);
  for (const auto& icon : strip().stackView->arrangedSubviews())
    EXPECT_NE(std::static_pointer_cast<ImageView>(icon)->image(), nullptr);
  controller_->loadEmojisIfNeeded();
  EXPECT_EQ(grid().numberOfSections(), 9);
  // Section 1 is compared, not 0, because the recents in slot 0 are rebuilt on appearance and may
  // differ from the shared list.
  EXPECT_EQ(grid().numberOfItems(1), int(EmojiCategory::allCategories()[1].emojis.size()));
}

TEST_F(EmojiKeyboardTest, HeadersShowTheUpperCasedTitleMeasuredOnce) {
  controller_->loadEmojisIfNeeded();
  window_->layoutIfNeeded();
  auto header = std::dynamic_pointer_cast<EmojiCategoryCollectionReusableView>(
      controller_->viewForSupplementaryElement(grid(), kElementKindSectionHeader, {2, 0}));
  ASSERT_TRUE(header);
  auto name = header->nameLabel.lock();
  EXPECT_EQ(name->text(), std::optional<std::string>("ANIMALS & NATURE"));
  EXPECT_EQ(name->textColor(), Color::named("SectionTitle", keyboardResources())
                                   ->resolvedColor(controller_->traitCollection()));
  const auto size = controller_->sizeForHeader({2, 0});
  ASSERT_TRUE(size);
  EXPECT_DOUBLE_EQ(
      size->width,
      sharedappkit::widthForFont("ANIMALS & NATURE", Font::systemFont(12, FontWeight::semibold)) +
          8);
  EXPECT_EQ(size->height, 30);
  // Changing the title behind the cache shows that the second call returns the stored size: a
  // fresh measurement would be wider.
  controller_->emojiCategories[2].title = "A much longer title than before";
  EXPECT_EQ(controller_->sizeForHeader({2, 0}), size) << "measured once per index path";
}

TEST_F(EmojiKeyboardTest, APickClicksCountsInsertsAndLeadsTheRecents) {
  controller_->loadEmojisIfNeeded();
  const IndexPath cat{2, 3};
  const std::string emoji = controller_->emojiCategories[2].emojis[3].emoji;
  controller_->didSelectItem(grid(), cat);
  EXPECT_EQ(take(), (Lines{"playInputClick", "insertText " + emoji}));
  // Opens the suite on each call, so it reads the counts as stored at that moment and not a copy
  // from before the pick.
  auto stored = [] { return platform::defaults::Suite::open()->dictionaryValue("EmojiUsages"); };
  ASSERT_TRUE(stored());
  EXPECT_EQ(stored()->at(emoji).asInteger(), 1);
  EXPECT_EQ(controller_->emojiCategories[0].emojis.front().emoji, emoji);
  // The same path still names the same emoji, because the pick rebuilt section 0 and left section
  // 2 alone. The count therefore goes from 1 to 2.
  controller_->didSelectItem(grid(), cat);
  EXPECT_EQ(stored()->at(emoji).asInteger(), 2);
  EXPECT_EQ(controller_->emojiCategories[0].emojis.front().usageCount(), 2);
}

TEST_F(EmojiKeyboardTest, ButtonsReportTheirActions) {
  struct Case {
    const char* what;
    std::function<void()> press;
    Lines log;
  };
  auto& c = *controller_;
  // The search row comes last on purpose: it leaves the panel hidden and the container shown,
  // which the checks after the loop rely on.
  for (const Case& row : {
           Case{"letters",
                [&] { c.letterButtonPressed(nullptr); },
                {"playInputClick", "showLetters"}},
           Case{"backspace",
                [&] { c.backButtonPressed(nullptr); },
                {"playInputClick", "deleteBackward"}},
           Case{"dismiss", [&] { c.dismissButtonPressed(nullptr); }, {"dismissEmojiKeyboard"}},
           Case{"search",
                [&] { c.searchButtonPressed(nullptr); },
                {"didChangeSearchVisibility true"}},
       }) {
    row.press();
    EXPECT_EQ(take(), row.log) << row.what;
  }
  EXPECT_FALSE(c.emojiSearchContainer.lock()->isHidden());
  EXPECT_TRUE(c.keyboardView.lock()->isHidden());

  // The buttons reach their actions through touches too.
  EventSimulator events(window_);
  auto letters = c.lettersButton.lock();
  // A hidden panel would not receive the tap. Visibility is put back by hand, not through
  // searchKeyboardDidClose, so no extra line enters the log.
  c.keyboardView.lock()->setHidden(false);
  c.emojiSearchContainer.lock()->setHidden(true);
  // Converting to a null view gives window coordinates, the space the simulator's touches are in.
  events.tap(letters->convertPointToView(letters->bounds().center(), nullptr));
  EXPECT_EQ(take(), (Lines{"playInputClick", "showLetters"}));
}

TEST_F(EmojiKeyboardTest, SpaceTapsWithinOneAndAHalfSecondsAreADoubleTap) {
  auto& c = *controller_;
  // No space has been tapped yet, but the controller set its timer when it was built, so this tap
  // falls inside the interval. It also clears the timer.
  c.spaceButtonPressed(nullptr);
  EXPECT_EQ(take(), Lines{"didDoubleTapSpace"}) << "the clock starts at creation";
  advance(2);
  // Taps at 2.0, 2.2 and 2.4 s: the first inserts and starts the timer, the second is the double
  // tap and clears it, the third inserts again and starts it anew.
  for (int i = 0; i < 3; ++i) {
    c.spaceButtonPressed(nullptr);
    advance(0.2);
  }
  EXPECT_EQ(take(), (Lines{"insertText  ", "didDoubleTapSpace", "insertText  "}));
  advance(2);
  c.spaceButtonPressed(nullptr);
  // Exactly the interval, which no longer counts: the controller compares with a strict less-than.
  advance(1.5);
  c.spaceButtonPressed(nullptr);
  EXPECT_EQ(take(), (Lines{"insertText  ", "insertText  "})) << "1.5 s apart: two spaces";
}

TEST_F(EmojiKeyboardTest, AJumpPutsTheSectionAtTheLeftEdge) {
  controller_->loadEmojisIfNeeded();
  window_->layoutIfNeeded();
  controller_->didSelectCategory(3, strip());
  EXPECT_EQ(take(), Lines{"playInputClick"});
  // The expected offset is the left edge of the section's first item, the path that
  // didSelectCategory scrolls to, and not that of its header.
  const Rect first = grid().collectionViewLayout()->layoutAttributesForItem({3, 0})->frame;
  EXPECT_EQ(grid().contentOffset().x, first.minX());
}

TEST_F(EmojiKeyboardTest, ScrubbingMovesThroughTheGridAndSelectsWhereItEnds) {
  controller_->loadEmojisIfNeeded();
  window_->layoutIfNeeded();
  auto& view = strip();
  const Rect s = view.convertRectToView(view.bounds(), nullptr);
  const double contentWidth = grid().collectionViewLayout()->collectionViewContentSize().width;
  // The largest offset, at which the content's right edge meets the grid's; didScrub reaches it at
  // fraction 1.
  const double end = contentWidth - grid().frame().width();
  EventSimulator events(window_);
  // Drops animations recorded during setup, so the count at the end covers this gesture alone.
  animationLog().clear();
  events.down(1, {s.midX(), s.midY()});
  // The 20-point move turns the touch into a scrub; the highlight changes from circle to pill at
  // that point.
  events.move(1, {s.midX() + 20, s.midY()});
  EXPECT_TRUE(view.isScrubbing);
  EXPECT_EQ(view.highlightLayer->path(), view.pillPath()) << "a pill while scrubbing";
  events.move(1, {s.minX() + 2, s.midY()});
  EXPECT_EQ(grid().contentOffset().x, 0) << "left of the inner edge: the start";
  events.move(1, {s.maxX() - 2, s.midY()});
  EXPECT_DOUBLE_EQ(grid().contentOffset().x, end) << "right of it: the end";
  // The finger is released 30 points beyond the strip, which still selects the last of the nine
  // categories, index 8.
  events.move(1, {s.maxX() + 30, s.midY()});
  events.up(1);
  EXPECT_FALSE(view.isScrubbing);
  EXPECT_EQ(view.selectedCategoryIndex, 8) << "past the right edge: the last category";
  EXPECT_EQ(view.highlightLayer->path(), view.circlePath(8));
  EXPECT_DOUBLE_EQ(grid().contentOffset().x, end) << "the grid stays where the scrub left it";
  // Animations of other properties are skipped; two layers change their path twice each, which
  // makes four.
  size_t animations = 0;
  for (const auto& record : animationLog().records())
    if (record.keyPath == "path") {
      ++animations;
      EXPECT_EQ(record.duration, 0.2);
      EXPECT_EQ(record.timingFunction, TimingFunctionName::easeInEaseOut);
    }
  EXPECT_EQ(animations, 4u) << "both layers to the pill, both back to the circle";
}

TEST_F(EmojiKeyboardTest, TheCircleFollowsTheHeadersAndTheAppearance) {
  auto& view = strip();
  const Rect b = view.bounds();
  // The strip is 44 high, so r = 22 - 5 = 17 and d = 44 - 10 = 34. The diameter is twice the
  // radius, which makes the rounded rectangle a true circle.
  const double r = b.midY() - 5, d = b.maxY() - 10;
  auto icon = view.stackView->arrangedSubviews()[0];
  // The icon's bounds are converted into the strip's coordinates, the ones the highlight path is
  // drawn in.
  const double centre = icon->convertRectToView(icon->bounds(), &view).midX();
  EXPECT_EQ(view.highlightLayer->path(), Path::roundedRect({centre - r, 0, d, d}, r))
      << "a circle around icon 0";

  // A bare view is enough, since the controller reads the section from the index path and ignores
  // the header.
  CollectionReusableView header;
  controller_->willDisplaySupplementaryView(grid(), header, kElementKindSectionHeader, {3, 0});
  EXPECT_EQ(view.selectedCategoryIndex, 3);
  EXPECT_EQ(view.highlightLayer->path(), view.circlePath(3));

  const Color background = *Color::named("EmojiScrubberBackground", keyboardResources());
  // The layer holds a resolved colour, which does not adapt by itself, so the strip has to set it
  // again on each change. Going to dark and back to light makes sure at least one real change is
  // seen.
  window_->setOverrideUserInterfaceStyle(UserInterfaceStyle::dark);
  EXPECT_EQ(
      view.highlightLayer->fillColor,
      background.resolvedColor(TraitCollection::withUserInterfaceStyle(UserInterfaceStyle::dark)));
  window_->setOverrideUserInterfaceStyle(UserInterfaceStyle::light);
  EXPECT_EQ(
      view.highlightLayer->fillColor,
      background.resolvedColor(TraitCollection::withUserInterfaceStyle(UserInterfaceStyle::light)));
}

// The search, typed through its own keys.
class EmojiSearchTest : public EmojiKeyboardTest {
 protected:
  // The embed segue has already run during the base fixture's layout, so the search controller is
  // available here. Opening the search logs a visibility line, which take() drops so that tests
  // start with an empty log.
  EmojiSearchTest() {
    search_ = controller_->emojiSearchKeyboardViewController;
    controller_->searchButtonPressed(nullptr);
    window_->layoutIfNeeded();
    take();
  }
  // Runs a touch script against the search's own key view. It returns void because the fatal
  // ASSERT macros require it; a failure ends this helper, not the calling test.
  void type(const std::string& script) {
    auto parsed = TouchScript::parse(script);
    ASSERT_TRUE(parsed.isSuccess());
    auto ran = parsed.resolve().run(events_, *search_->keyLayoutViewController->keyLayoutView());
    ASSERT_TRUE(ran.isSuccess()) << ran.failureError().message();
  }
  std::string field() { return search_->searchBar.lock()->text(); }
  std::vector<std::string> results() {
    std::vector<std::string> out;
    for (const auto& model : search_->emojiSource.filteredEmojis) out.push_back(model.emoji);
    return out;
  }
  // Gives the expected result from a separate source, so tests compare the screen with the filter
  // itself and need no fixed emoji lists. No text at all means no filtering.
  std::vector<std::string> filtered(const std::optional<std::string>& text) {
    EmojiSource source;
    source.filterEmojis(text);
    std::vector<std::string> out;
    for (const auto& model : source.filteredEmojis) out.push_back(model.emoji);
    return out;
  }

  std::shared_ptr<EmojiSearchKeyboardViewController> search_;
  // Built from window_, which the base fixture has created by the time this member is initialised.
  EventSimulator events_{window_};
};

TEST_F(EmojiSearchTest, TheSearchIsEmbeddedWithEnglishKeys) {
  ASSERT_TRUE(search_);
  EXPECT_EQ(search_->delegate.lock().get(),
            static_cast<EmojisSearchKeyboardDelegate*>(controller_.get()));
  EXPECT_FALSE(controller_->emojiSearchContainer.lock()->isHidden());
  auto keys = search_->keyLayoutViewController;
  ASSERT_TRUE(keys);
  auto letters = std::dynamic_pointer_cast<CharKeyLayout>(keys->keyLayout());
  ASSERT_TRUE(letters);
  EXPECT_EQ(letters->language(), "en");
  EXPECT_EQ(search_->backButton.lock()->accessibilityLabel, emojiString("Back"));
  EXPECT_NE(search_->backButton.lock()->image(ControlState::normal), nullptr) << "the back chevron";
  EXPECT_EQ(results(), filtered(std::nullopt)) << "all available emoji at first";

  controller_->updateLayoutIfNeeded("de", "qwertz");
  auto german = keys->keyLayout();
  EXPECT_EQ(std::dynamic_pointer_cast<CharKeyLayout>(german)->language(), "de");
  EXPECT_TRUE(keys->keyLayoutView()->keyRects->count("\u00fc"));
  controller_->updateLayoutIfNeeded("de", "qwertz");
  // Compares pointers: the same layout object shows that nothing was rebuilt, where equal contents
  // would not.
  EXPECT_EQ(keys->keyLayout(), german) << "the same pair again changes nothing";
}

TEST_F(EmojiSearchTest, TypingFiltersAndDeletingTheLastCharacterShowsAll) {
  type("down c\nup\ndown a\nup\ndown t\nup");
  EXPECT_EQ(field(), "cat");
  EXPECT_EQ(results(), filtered("cat"));
  EXPECT_FALSE(results().empty());
  // Guards against a filter that ignores its text: the field and the expected list would then
  // still agree, but nothing would have been narrowed.
  EXPECT_LT(results().size(), filtered(std::nullopt).size());
  Lines clicks = take();
  EXPECT_EQ(std::count(clicks.begin(), clicks.end(), "playInputClick"), 3) << "one per key";
  // rfind with position 0 matches at the start of the line only, so this counts lines that begin
  // with insertText.
  EXPECT_EQ(std::count_if(clicks.begin(), clicks.end(),
                          [](const std::string& l) { return l.rfind("insertText", 0) == 0; }),
            0)
      << "nothing reaches the host text";

  // Two deletions take "cat" to "c" and their clicks are thrown away, which leaves the third, the
  // one that empties the field, to be checked alone.
  type("down backspace\nup\ndown backspace\nup");
  take();
  type("down backspace\nup");
  EXPECT_EQ(field(), "");
  EXPECT_EQ(take(), (Lines{"playInputClick", "playInputClick"}))
      << "the key's click and the click of the emptied field";
  EXPECT_EQ(results(), filtered(std::nullopt));
}

TEST_F(EmojiSearchTest, SpacesShiftAndTheEmojiKey) {
  type("down space\nup\nwait 0.1\ndown space\nup");
  EXPECT_EQ(field(), "  ") << "two spaces, no full stop";
  // Going back empties the field and reopening starts afresh, so the two spaces don't precede the
  // next text.
  search_->backButtonPressed(nullptr);
  controller_->searchButtonPressed(nullptr);
  // Shift is tapped once and covers the k alone; the i after it comes out small.
  type("wait 1\ndown shift\nup\ndown k\nup\ndown i\nup");
  EXPECT_EQ(field(), "Ki") << "one capital";
  take();
  type("down emoji\nup");
  EXPECT_EQ(take(), (Lines{"playInputClick", "showLetters"}));
}

TEST_F(EmojiSearchTest, BackEmptiesTheFieldAndAPickCounts) {
  type("down c\nup\ndown a\nup\ndown t\nup");
  take();
  // Copied before the pick, because results() builds a new list on each call.
  const std::string first = results().front();
  search_->didSelectItem(*search_->collectionView.lock(), {0, 0});
  // The search has no line to the recorder of its own: both calls pass through the panel
  // controller, which forwards them to its delegate.
  EXPECT_EQ(take(), (Lines{"playInputClick", "insertText " + first}));
  EXPECT_EQ(EmojiModel::recentEmojis().front().emoji, first);

  search_->backButtonPressed(nullptr);
  EXPECT_EQ(field(), "");
  // Closing logs the visibility change and nothing else, so going back plays no click and leaves
  // the host text alone.
  EXPECT_EQ(take(), Lines{"didChangeSearchVisibility false"});
  EXPECT_TRUE(controller_->emojiSearchContainer.lock()->isHidden());
  EXPECT_FALSE(controller_->keyboardView.lock()->isHidden());
  controller_->searchButtonPressed(nullptr);
  EXPECT_EQ(results(), filtered(std::nullopt)) << "reopened: all available emoji";
}

// A device too old for every emoji: only the recents (filled from the whole
// list) have emoji.
class OldDeviceEmojiKeyboardTest : public EmojiKeyboardTest {
 protected:
  // Hands the low version to the base fixture, which puts it into the device profile before the
  // categories are built.
  OldDeviceEmojiKeyboardTest() : EmojiKeyboardTest("0.5") {}
};

TEST_F(OldDeviceEmojiKeyboardTest, AnEmptySectionScrollsNothing) {
  controller_->loadEmojisIfNeeded();
  window_->layoutIfNeeded();
  EXPECT_FALSE(controller_->emojiCategories[0].emojis.empty());
  EXPECT_EQ(grid().numberOfItems(2), 0);
  // An offset of 5 is neither the start nor likely to be a section's edge, so a jump to either
  // would show in the last check.
  grid().setContentOffset({5, 0});
  controller_->didSelectCategory(2, strip());
  EXPECT_EQ(grid().contentOffset().x, 5);
}

}  // namespace
}  // namespace keyboardkit
