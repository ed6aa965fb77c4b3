/*
 * Builds the corrections bar from its storyboard, feeds it lists of errors and warnings, and
 * checks the resulting row of chips, its paging and what reaches the delegate. The usual path is
 * to set the row's width, assign the lists, rebuild, then read the arranged views, widths and
 * scroll offset. Animations run on a test clock, so a test must advance time before it checks an
 * animated end state or what a completion does. The bar holds its delegate weakly, so the fixture
 * owns the recording delegate, and a test drops the link to see the bar without one. A second
 * fixture places another bar inside the toolbar and drives it by touches.
 */
#include "StiloraKeyboard/Toolbar/Bars/CorrectionsStackViewController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "SharedAppKit/Environment/testing/ScopedTestEnvironment.h"
#include "SharedAppKit/Events/testing/RecordingEventRecorder.h"
#include "StiloraKeyboard/Panels/LoadingState.h"
#include "StiloraKeyboard/Toolbar/Bars/StiloraToolbarViewController.h"
#include "StiloraKeyboard/Toolbar/Bars/testing/RecordingToolbarDelegate.h"
#include "TranslationKit/Dialects/DialectDataSource.h"
#include "platform/dispatch/NotificationCenter.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/ui/EventSimulator.h"
#include "platform/ui/Presentation.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTest.h"

namespace stilora {
namespace {

using platform::ui::AnimationKind;
using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::Storyboard;
using platform::ui::View;
using platform::ui::Window;
using testing::RecordingToolbarDelegate;
using testing::serverCorrection;

// Strings and start positions differ for every index (w0 at 0, w1 at 10, w2 at 20), so no two
// chips match each other. Two calls agree on their common entries, which lets a longer list reuse
// the chips of a shorter one.
std::vector<TextReplacement> corrections(size_t count) {
  std::vector<TextReplacement> out;
  for (size_t i = 0; i < count; ++i)
    out.push_back(serverCorrection("w" + std::to_string(i), "v" + std::to_string(i),
                                   static_cast<int64_t>(10 * i)));
  return out;
}

// Every frame in the tree is made of finite numbers.
bool framesAreFinite(const View& view) {
  // A division by a zero width shows up as NaN or infinity in some frame, and isfinite rejects
  // both.
  const Rect f = view.frame();
  if (!std::isfinite(f.origin.x) || !std::isfinite(f.origin.y) || !std::isfinite(f.size.width) ||
      !std::isfinite(f.size.height))
    return false;
  for (const auto& sub : view.subviews())
    if (!framesAreFinite(*sub)) return false;
  // The mask is reached through mask() and not through the subview list, so it needs its own
  // descent.
  if (view.mask() && !framesAreFinite(*view.mask())) return false;
  return true;
}

// The bar on its own, its chip row `rowWidth` wide (the settings button
// takes 54 points more), with the recording keyboard controller.
class CorrectionsBarTest : public platform::ui::testing::UiTest {
 protected:
  // The storyboard must be registered before it can be looked up by name. The default member
  // initializers have already run here, so the delegate, window and recorder exist when the body
  // uses them.
  CorrectionsBarTest() {
    registerCorrectionsStackStoryboard();
    bar = std::dynamic_pointer_cast<CorrectionsStackViewController>(
        Storyboard::named("CorrectionsStackViewController").instantiateInitialViewController());
    bar->delegate = delegate;
    window->addSubview(bar->view());
    setRowWidth(390);
    environment.environment().eventTracker().registerRecorders(recorder);
    environment.environment().eventTracker().didAddAllEventRecorders();
  }
  // Runs before the members are destroyed, so animations a test left running, such as the 0.8 s
  // translate sequence, end while the bar and its delegate still exist.
  ~CorrectionsBarTest() override { advance(2.0); }

  // Sizes the whole bar so that the row gets the asked width: 390 makes a view of 444 with 54 left
  // for the settings button. Layout is forced here because a rebuild takes its page width from the
  // laid-out row.
  void setRowWidth(double width) {
    bar->view()->setFrame(Rect(0, 0, width + 54, 54));
    bar->view()->layoutIfNeeded();
  }
  std::shared_ptr<platform::ui::ScrollView> row() const { return bar->scrollview.lock(); }
  // Returns a copy, so a later rebuild doesn't change a list already taken. The chips come first
  // and the last page view closes the list.
  std::vector<std::shared_ptr<View>> arranged() const {
    return bar->stackView.lock()->arrangedSubviews;
  }
  // An index past the end throws from at(), and a view that is no chip gives null.
  std::shared_ptr<CorrectionToolbarButton> chip(size_t index) const {
    return std::dynamic_pointer_cast<CorrectionToolbarButton>(arranged().at(index));
  }
  // Returns -1 for a view without an entry, which keeps "no width set" apart from the width 0 that
  // an empty row gives its chips.
  double preferredWidth(const std::shared_ptr<View>& view) const {
    const auto& widths = bar->stackView.lock()->preferedWidths;
    auto it = widths.find(view);
    return it == widths.end() ? -1 : it->second;
  }
  // Keeps the custom events' names in the order they were recorded and skips the recorder's other
  // operations.
  std::vector<std::string> events() const {
    std::vector<std::string> out;
    for (const auto& call : recorder->calls())
      if (call.operation == "recordCustomEvent") out.push_back(call.arguments[0]);
    return out;
  }

  // Members are built in this order and destroyed in reverse, so the temporary home is in place
  // before the environment starts and outlasts it.
  platform::files::testing::TemporaryHome home;
  sharedappkit::testing::ScopedTestEnvironment environment;
  std::shared_ptr<sharedappkit::testing::RecordingEventRecorder> recorder =
      std::make_shared<sharedappkit::testing::RecordingEventRecorder>();
  // Wide enough for the widest bar in the tests, a row of 1000 with its settings button.
  std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 1200, 300));
  std::shared_ptr<CorrectionsStackViewController> bar;
  // The owning reference: the bar's own pointer is weak and would expire without this one.
  std::shared_ptr<RecordingToolbarDelegate> delegate = std::make_shared<RecordingToolbarDelegate>();
};

// The content is a whole number of pages, because the last page view takes what the chips leave
// free on their final page, or a full page if they leave nothing. Five chips at 1000 go three to a
// page: two of them sit on the second page, the last view gets the remaining 1000/3, and the
// content is 2000. Four chips at 600 fill two pages exactly, so the last view is 600 wide and the
// content 1800.
TEST_F(CorrectionsBarTest, PagesHoldOneTwoOrThreeChipsByTheRowsWidth) {
  struct Case {
    double width;
    size_t count;
    int64_t perPage;
    double chip, lastPage, content;
  };
  const std::vector<Case> cases = {
      {400, 0, 1, 400, 400, 400},         {588, 0, 2, 294, 588, 588},
      {587.5, 0, 1, 587.5, 587.5, 587.5}, {920, 0, 3, 920.0 / 3, 920, 920},
      {600, 4, 2, 300, 600, 1800},        {1000, 5, 3, 1000.0 / 3, 1000.0 / 3, 2000},
      {400, 3, 1, 400, 400, 1600},        {600, 3, 2, 300, 300, 1200},
  };
  // One bar goes through all the cases, so each also checks the change from the one before.
  // Between 600 × 4 and 1000 × 5 the first four corrections stay the same, and their chips must go
  // from 300 to 1000/3.
  for (const Case& c : cases) {
    setRowWidth(c.width);
    bar->errors = corrections(c.count);
    bar->reloadCorrectionButtons();
    const std::string label = std::to_string(c.width) + " × " + std::to_string(c.count);
    EXPECT_EQ(bar->elementsPerPage, c.perPage) << label;
    ASSERT_EQ(arranged().size(), c.count + 1) << label;
    for (size_t i = 0; i < c.count; ++i) EXPECT_DOUBLE_EQ(preferredWidth(chip(i)), c.chip) << label;
    EXPECT_EQ(arranged().back(), bar->lastPageView) << label;
    EXPECT_DOUBLE_EQ(preferredWidth(bar->lastPageView), c.lastPage) << label;
    EXPECT_DOUBLE_EQ(row()->contentSize().width, c.content) << label;
    // The constraint, the content size and the laid-out frame must agree: a wrong constraint would
    // clip the row, a wrong content size would stop the scrolling early.
    EXPECT_DOUBLE_EQ(bar->stackViewWidthConstraint.lock()->constant(), c.content) << label;
    EXPECT_DOUBLE_EQ(bar->stackView.lock()->frame().size.width, c.content) << label;
  }
}

// Sorting needs three things together: the setting switched on, a known cursor and a delegate to
// reach the proxy. If one is missing, the errors keep the order they came in, 10, 30, 2.
TEST_F(CorrectionsBarTest, IntelligentOrderingPutsTheErrorsNearestTheCursorFirst) {
  const std::vector<TextReplacement> start = {serverCorrection("aaaa", "b", 10, 14),
                                              serverCorrection("ccccc", "d", 30, 35),
                                              serverCorrection("eee", "f", 2, 5)};
  // The start positions in the sample differ, so they are enough to tell the errors apart.
  auto lowers = [&] {
    std::vector<int64_t> out;
    for (const auto& e : bar->errors) out.push_back(e.previousRange.lowerBound().rawValue);
    return out;
  };
  struct Case {
    const char* name;
    std::optional<bool> setting;
    std::optional<int64_t> cursor;
    bool withDelegate;
    std::vector<int64_t> order;
  };
  const std::vector<Case> cases = {
      // Distances 2 (to the end of [10, 14]), 18 and 7.
      {"on", true, 12, true, {10, 2, 30}},
      {"cursor before every range", true, 0, true, {2, 10, 30}},
      {"off", false, 12, true, {10, 30, 2}},
      {"absent", std::nullopt, 12, true, {10, 30, 2}},
      {"cursor unknown", true, std::nullopt, true, {10, 30, 2}},
      {"no delegate", true, 12, false, {10, 30, 2}},
  };
  auto& shared = environment.environment().settings().shared();
  for (const Case& c : cases) {
    // The settings store is shared by all the cases, so the absent case has to remove the value
    // that an earlier case wrote.
    if (c.setting)
      shared.setStiloraIntelligentMistakeOrdering(*c.setting);
    else
      shared.removeObject(foundationkit::SharedSettingsKey::stiloraIntelligentMistakeOrdering);
    delegate->proxy->cursor =
        c.cursor ? std::optional<keyboardkit::CursorPosition>(*c.cursor) : std::nullopt;
    if (c.withDelegate)
      bar->delegate = delegate;
    else
      bar->delegate.reset();
    // Sorting works in place, so every case starts again from the unsorted list; otherwise an
    // earlier case's order would pass for a result.
    bar->errors = start;
    bar->warnings = {serverCorrection("gg", "h", 1, 3)};
    bar->sortErrors();
    EXPECT_EQ(lowers(), c.order) << c.name;
    EXPECT_EQ(bar->warnings[0].previousRange.lowerBound().rawValue, 1) << c.name;
  }

  // The ordering timer sorts and rebuilds the row, animated.
  shared.setStiloraIntelligentMistakeOrdering(true);
  // The last case above dropped the delegate, and without it the sort would change nothing.
  bar->delegate = delegate;
  bar->errors = start;
  animationLog().clear();
  bar->reorderCorrections();
  EXPECT_EQ(lowers(), (std::vector<int64_t>{10, 2, 30}));
  // Three errors, one warning and the last page view.
  ASSERT_EQ(arranged().size(), 5u);
  // The error at 2 is 7 away from cursor 12 and comes second, so the second chip shows that the
  // row was rebuilt from the sorted list.
  EXPECT_EQ(chip(1)->textReplacement()->previousString, "eee");
  const auto plain = animationLog().ofKind(AnimationKind::plain);
  ASSERT_FALSE(plain.empty());
  EXPECT_EQ(plain.front().duration, 0.2);
  // With the setting off, the same call must leave the order alone.
  shared.setStiloraIntelligentMistakeOrdering(false);
  bar->errors = start;
  bar->reorderCorrections();
  EXPECT_EQ(lowers(), (std::vector<int64_t>{10, 30, 2}));
}

// A chip is matched to a correction by its two strings and its range; type and score play no part.
TEST_F(CorrectionsBarTest, ARebuildReusesTheChipsOfUnchangedCorrections) {
  const auto a = serverCorrection("teh", "the", 0);
  const auto b = serverCorrection("a", "an", 10);
  const auto w = serverCorrection(",", ".", 20, 21, "punctuation");
  bar->errors = {a, b};
  bar->warnings = {w};
  bar->reloadCorrectionButtons();
  // Holding the old chips keeps their addresses in use, so a new chip can't be allocated at one of
  // them and pass for a reused chip in the comparisons below.
  const auto chipA = chip(0), chipB = chip(1), chipW = chip(2);
  EXPECT_EQ(chipA->correctionToolbarButtonType, CorrectionToolarButtonType::error);
  EXPECT_EQ(chipW->correctionToolbarButtonType, CorrectionToolarButtonType::warning);
  EXPECT_EQ(chipA->delegate.lock().get(), bar.get());

  // Another type and score, the same strings and range: the same chip, now
  // showing the new record; the order follows the new lists.
  auto b2 = serverCorrection("a", "an", 10, 11, "spelling", 0.1f);
  bar->errors = {b2, a};
  bar->reloadCorrectionButtons();
  EXPECT_EQ(chip(0), chipB);
  EXPECT_EQ(chip(0)->textReplacement()->type, b2.type);
  EXPECT_EQ(chip(1), chipA);
  EXPECT_EQ(chip(2), chipW);

  // A moved range, or other strings, need a new chip; a reused chip keeps
  // its type, also when its correction became an error.
  bar->errors = {serverCorrection("teh", "the", 1), serverCorrection("a", "a", 10, 11), w};
  bar->warnings = {};
  bar->reloadCorrectionButtons();
  EXPECT_NE(chip(0), chipA);
  EXPECT_NE(chip(1), chipB);
  EXPECT_EQ(chip(2), chipW);
  EXPECT_EQ(chip(2)->correctionToolbarButtonType, CorrectionToolarButtonType::warning);
  EXPECT_EQ(chip(0)->correctionToolbarButtonType, CorrectionToolarButtonType::error);

  // Two equal corrections cannot share one chip.
  bar->errors = {w, w};
  bar->reloadCorrectionButtons();
  // A chip is used up by its first match: the first w takes the existing one, and the second gets
  // a chip of its own.
  EXPECT_EQ(chip(0), chipW);
  EXPECT_NE(chip(1), chipW);
}

TEST_F(CorrectionsBarTest, WhileLoadingTheRowHoldsOnlyThePlaceholder) {
  bar->errors = corrections(2);
  bar->reloadCorrectionButtons();
  // Kept alive so that the comparison after loading can't be fooled by a reused address.
  const auto before = chip(0);
  row()->setContentOffset(Point(0, 0));
  const auto center = platform::dispatch::NotificationCenter::defaultCenter();
  // The row has already changed when post returns, so no time needs to pass before the checks.
  center->post(activateLoadingStateNotification());
  ASSERT_EQ(arranged().size(), 2u);
  EXPECT_EQ(arranged()[0], bar->loadingStateButton);
  EXPECT_EQ(arranged()[1], bar->lastPageView);
  EXPECT_EQ(bar->loadingStateButton->correctionToolbarButtonType,
            CorrectionToolarButtonType::loadingDummy);
  // The row takes no touches while the placeholder stands in for the chips.
  EXPECT_FALSE(row()->isUserInteractionEnabled());
  // The placeholder counts as one chip: one page of 390 for it and one for the last page view.
  EXPECT_EQ(row()->contentSize().width, 390 + 390);
  EXPECT_EQ(row()->contentOffset().x, 0);

  center->post(deactivateLoadingStateNotification());
  ASSERT_EQ(arranged().size(), 3u);
  EXPECT_TRUE(row()->isUserInteractionEnabled());
  EXPECT_NE(chip(0), before);  // the chips are loaded afresh
  EXPECT_NE(chip(0), bar->loadingStateButton);
  // The list of errors outlives the loading state, so the row comes back without being given its
  // corrections again.
  EXPECT_EQ(chip(1)->textReplacement()->previousString, "w1");
}

// The remembered page is carried over by three rules. The last page stays last. With the same
// number of chips per page, the distance from the end is kept: page 2 of 0 to 6 is 4 from the end,
// which becomes page 4 of 0 to 8. With another number per page, the page is found from its first
// chip and limited to the new last page: page 8 at one per page gives 8 / 3 = 2, but two chips and
// the last view fit on page 0.
TEST_F(CorrectionsBarTest, ARememberedPageIsRestoredAfterTheRowChanged) {
  struct Case {
    const char* name;
    double widthBefore;
    size_t chipsBefore;
    int64_t page;
    double widthAfter;
    size_t chipsAfter;
    int64_t pageAfter;
  };
  const std::vector<Case> cases = {
      // Six views (five chips and the last page) at one per page; page 5 is
      // the last and stays the last.
      {"last page stays last, fewer", 400, 5, 5, 400, 3, 3},
      {"last page stays last, more", 400, 5, 5, 400, 8, 8},
      // Same chips per page: the same distance from the end.
      {"middle page, more chips", 400, 6, 2, 400, 8, 4},
      {"middle page, fewer chips", 400, 6, 4, 400, 3, 1},
      // Ten chips at one per page, page 4; at three per page 4 × 1 / 3 = 1.
      {"same first chip", 400, 10, 4, 920, 10, 1},
      {"limited to the new last page", 400, 10, 8, 920, 2, 0},
  };
  for (const Case& c : cases) {
    setRowWidth(c.widthBefore);
    // A page that is already remembered blocks a new one, so the previous case's page has to be
    // cleared; 0 stands for none.
    bar->lastShownPage = 0;
    bar->errors = corrections(c.chipsBefore);
    bar->reloadCorrectionButtons();
    // The page is worked out from this stored offset, so the test sets it directly instead of
    // scrolling: 400 × 5 = 2000 gives page 5.
    bar->lastScrollviewOffset = Point(c.widthBefore * static_cast<double>(c.page), 0);
    bar->updatePaging(false);  // remembers the page and rebuilds
    // The page is still remembered after the rebuild inside updatePaging, which is what lets the
    // later rebuild at the new width restore it.
    EXPECT_EQ(bar->lastShownPage, c.page) << c.name;
    EXPECT_EQ(bar->lastCount, static_cast<int64_t>(c.chipsBefore + 1)) << c.name;
    setRowWidth(c.widthAfter);
    bar->errors = corrections(c.chipsAfter);
    bar->reloadCorrectionButtons();
    // The offset is counted in pages of the new width: page 1 at 920 is 920, although page 4 at
    // 400 had been at 1600.
    EXPECT_DOUBLE_EQ(row()->contentOffset().x, c.widthAfter * static_cast<double>(c.pageAfter))
        << c.name;
  }

  // A remembered page is never overwritten by a later one.
  bar->lastShownPage = 2;
  // The row is still 920 wide from the last case, so this offset stands for page 3, and the
  // remembered 2 must win.
  bar->lastScrollviewOffset = Point(920 * 3, 0);
  bar->updatePaging(false);
  EXPECT_EQ(bar->lastShownPage, 2);
}

TEST_F(CorrectionsBarTest, ZeroAndNegativeWidthsGivePageZeroAndFiniteFrames) {
  // With no margin and a row of width 0, the divisor of the reveal becomes 0.
  bar->moreFeatureView->margin = 0;
  for (const double width : {0.0, -10.0}) {
    setRowWidth(0);
    auto scroller = row();
    // Set after the layout, because a layout would size the row again. It brings a negative page
    // width to the code that divides by it.
    if (width < 0) scroller->setBounds(Rect(0, 0, width, 54));
    // A marker value: finding it unchanged later proves that the reveal was skipped and not
    // computed.
    bar->moreFeatureView->setMarginPercentage(0.42);
    bar->errors = corrections(3);
    bar->lastShownPage = 0;
    // Divided by a page width of 0, this offset would give an infinite page number; the result has
    // to be page 0.
    bar->lastScrollviewOffset = Point(500, 0);
    delegate->calls.clear();
    bar->updatePaging(false);
    EXPECT_EQ(bar->lastShownPage, 0) << width;
    ASSERT_EQ(arranged().size(), 4u) << width;
    // A width of 0 is an entry of its own here, as a missing one would read -1.
    EXPECT_EQ(preferredWidth(chip(0)), 0) << width;
    EXPECT_EQ(preferredWidth(bar->lastPageView), 0) << width;
    // Not even page 0's chips close the panel: there is no page.
    bar->closeFeaturePanelIfChipVisible();
    EXPECT_TRUE(delegate->calls.empty()) << width;
    // m + F = 0: the reveal has nothing to measure by.
    EXPECT_EQ(bar->moreFeatureView->marginPercentage(), 0.42) << width;
    // The loading state, the end of a scroll and a size change each work with the page width too,
    // so all three run before the frames are checked.
    bar->activateLoadingState();
    bar->scrollViewDidEndDecelerating(*scroller);
    auto coordinator = std::make_shared<platform::ui::TransitionCoordinator>(0.3);
    bar->viewWillTransition({54, 54}, coordinator);
    EXPECT_EQ(bar->lastShownPage, 0) << width;
    // Finishing the transition lets the bar's work that waits for its end run before the last
    // layout.
    coordinator->finish();
    bar->view()->layoutIfNeeded();
    EXPECT_TRUE(framesAreFinite(*bar->view())) << width;
  }
}

// The page is the offset divided by 390, rounded, and the panel closes if that page holds a chip.
// 974.9 / 390 is just under 2.5 and gives page 2, the warning; 975 gives 2.5 and so page 3, which
// has no chip. On the other side -194 rounds to page 0, while -195 is exactly -0.5 and gives page
// -1, where there is nothing to close for.
TEST_F(CorrectionsBarTest, TheFeaturePanelClosesWhenAPageOfChipsShows) {
  bar->errors = corrections(2);
  bar->warnings = {serverCorrection(",", ".", 50)};
  bar->reloadCorrectionButtons();
  struct Case {
    double offset;
    bool closes;
  };
  // Pages of 390: 0 and 1 show errors, 2 the warning, 3 the last page;
  // halves round away from zero.
  const std::vector<Case> cases = {{0, true},     {390, true},  {780, true},  {1170, false},
                                   {974.9, true}, {975, false}, {-194, true}, {-195, false}};
  for (const Case& c : cases) {
    delegate->calls.clear();
    row()->setContentOffset(Point(c.offset, 0));
    // Called directly because setting the offset in code doesn't produce the end of a
    // deceleration.
    bar->scrollViewDidEndDecelerating(*row());
    EXPECT_EQ(bar->lastScrollviewOffset.x, c.offset);
    // Compared with a list of one entry, so a panel closed twice for one stop would fail as well.
    EXPECT_EQ(delegate->calls == std::vector<std::string>{"closeFeaturePanel"}, c.closes)
        << c.offset;
  }
}

TEST_F(CorrectionsBarTest, TrailingSpaceNextButtonAndTheFeatureReveal) {
  bar->errors = corrections(3);
  bar->reloadCorrectionButtons();  // content 4 × 390 = 1560, bounds 390, W = 54
  // In the formulas below C is the content width 1560, B the row's 390, W the settings button's
  // 54, F the last page's 390 and m the panel's margin 20. The trailing space reaches W at 1560 -
  // 390 - 62 = 1108, and the next button hides once the space is smaller than that. The reveal is
  // limited to 0 and 1: at offset 0 it would be negative, and at 1170 it is 410 / 410.
  struct Case {
    double offset, trailing;
    bool nextHidden;
    double reveal;
  };
  // trailing = W − (o − (C − B − (W + 8))) = 54 − (o − 1108);
  // reveal: threshold = C − 2F − m = 760, p = (o − 760) / (m + F).
  const std::vector<Case> cases = {
      {0, 1162, false, 0},
      {760, 402, false, 0},
      {1000, 162, false, 240.0 / 410},
      {1108, 54, false, 348.0 / 410},
      {1109, 53, true, 349.0 / 410},
      {1170, -8, true, 1},
  };
  for (const Case& c : cases) {
    // The offset change alone updates all three values through the scroll callback, with no time
    // passing.
    row()->setContentOffset(Point(c.offset, 0));
    EXPECT_EQ(bar->stackViewTrailingConstraint.lock()->constant(), c.trailing) << c.offset;
    EXPECT_EQ(bar->nextItemButton.lock()->isHidden(), c.nextHidden) << c.offset;
    EXPECT_DOUBLE_EQ(bar->moreFeatureView->marginPercentage(), c.reveal) << c.offset;
  }
  // Everything fits: the panel shows whole.
  bar->errors = {};
  bar->reloadCorrectionButtons();
  // The reveal's formula agrees: with C = F = 390 the threshold is 390 - 780 - 20 = -410, so
  // offset 0 gives 410 / 410.
  EXPECT_EQ(bar->moreFeatureView->marginPercentage(), 1);

  bar->errors = corrections(3);
  bar->reloadCorrectionButtons();
  row()->setContentOffset(Point(0, 0));
  // The button scrolls on by one page with an animation, so the offset is read after half a
  // second.
  bar->didPressNextButton();
  advance(0.5);
  EXPECT_EQ(row()->contentOffset().x, 390);
}

// Three conditions must hold together: a notch, landscape and at least one chip. The first case
// shows the image, so the second also checks that it goes away again.
TEST_F(CorrectionsBarTest, TheBoundaryImageShowsOnlyWithANotchInLandscape) {
  struct Case {
    const char* profile;
    size_t chips;
    bool shown;
  };
  const std::vector<Case> cases = {
      {"390x844@3-landscape", 2, true},
      {"390x844@3-landscape", 0, false},
      {"390x844@3", 2, false},
      {"320x568@2-landscape", 2, false},
  };
  for (const Case& c : cases) {
    auto profile = platform::ui::DeviceProfile::builtin(c.profile);
    ASSERT_TRUE(profile) << c.profile;
    // The profile has to be in place before the rebuild, which is where the image's state is
    // decided.
    context().setProfile(*profile);
    bar->errors = corrections(c.chips);
    bar->reloadCorrectionButtons();
    EXPECT_EQ(bar->containerBoundaryIsShown, c.shown) << c.profile << " " << c.chips;
    // The flag changes at once while the image fades, so its alpha is read after the fade.
    advance(0.5);
    EXPECT_EQ(bar->containerBoundaryImageView.lock()->alpha(), c.shown ? 1 : 0) << c.profile;
  }
  // The placeholder shows it when one chip fills a page.
  context().setProfile(*platform::ui::DeviceProfile::builtin("390x844@3-landscape"));
  // The last case left the image hidden, so a true flag can come only from this call.
  bar->activateLoadingState();
  EXPECT_TRUE(bar->containerBoundaryIsShown);
}

TEST_F(CorrectionsBarTest, ChipActionsGoToTheProxyOrTheDelegateAndAreCounted) {
  const auto r = serverCorrection("teh", "the", 4);
  auto button = std::make_shared<CorrectionToolbarButton>();
  // Applying doesn't go to a delegate method: the bar asks the delegate for the proxy and appends
  // the step there, so nothing is added to the delegate's calls.
  bar->didApplyCorrection(r);
  ASSERT_EQ(delegate->proxy->appended.size(), 1u);
  ASSERT_EQ(delegate->proxy->appended[0].size(), 1u);
  const auto* step =
      std::get_if<ScanningTextProxyStates::ApplyReplacement>(&delegate->proxy->appended[0][0]);
  // get_if gives null when the step is of another kind, so the test stops here before reading
  // through it.
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(step->textReplacement.previousString, "teh");
  EXPECT_EQ(step->textReplacement.newString, "the");
  // The step is handed over in its starting state, with no cursor movement made and nothing
  // counted.
  EXPECT_FALSE(step->didPerformMovement);
  EXPECT_EQ(step->count, 0);
  bar->didDiscardCorrection(r);
  bar->didAddCorrectionToDictionary(r, *button);
  EXPECT_EQ(delegate->calls,
            (std::vector<std::string>{"discardCorrection:teh", "addCorrectionToDictionary:teh"}));
  // Two events for three actions: the bar records none for adding a word to the dictionary.
  EXPECT_EQ(events(), (std::vector<std::string>{"correction_apply", "correction_discard"}));

  // Without a delegate the three actions do nothing and record no event, so an action that
  // couldn't be carried out isn't counted.
  bar->delegate.reset();
  bar->didApplyCorrection(r);
  bar->didDiscardCorrection(r);
  bar->didAddCorrectionToDictionary(r, *button);
  EXPECT_EQ(delegate->proxy->appended.size(), 1u);
  EXPECT_EQ(delegate->calls.size(), 2u);
  EXPECT_EQ(events().size(), 2u);
}

// The translate bar's three requests pass through this bar to its delegate.
TEST_F(CorrectionsBarTest, TheTranslateBarsRequestsGoToTheDelegate) {
  const auto translate = bar->translateViewController;
  ASSERT_TRUE(translate);
  const auto forward = translate->delegate.lock();
  ASSERT_EQ(forward.get(), static_cast<TranslateViewControllerDelegate*>(bar.get()));
  const auto russian = environment.environment().dialects().dialectForString("ru");
  ASSERT_TRUE(russian);
  // The picker request starts at the translate bar itself; the other two are sent straight to the
  // delegate interface it would call.
  translate->didTapLanguagePicker();
  forward->translateViewControllerDidChooseLanguage(*translate, {*russian, "ru", "ru"});
  forward->translateViewControllerApply(*translate, "Hello world");
  EXPECT_EQ(delegate->calls,
            (std::vector<std::string>{"showTranslateLanguagePicker", "translationLanguageChosen ru",
                                      "closeTranslatePanel Hello world"}));
}

TEST_F(CorrectionsBarTest, FeatureSelectionOpensThePanelAndTranslateSlidesTheBarIn) {
  auto panel = bar->moreFeatureView;
  ASSERT_TRUE(panel && bar->settingsButton && bar->translateViewController);
  EXPECT_TRUE(bar->translateViewContainer.lock()->isHidden());
  // The tabs' taps reach the bar through the panel.
  auto tap = [&](const std::shared_ptr<FeatureButtonView>& tab) {
    panel->featureButtonViewTapped(*tab);
  };
  // Synonyms and mood go to the delegate and mark the selection; of the three features, translate
  // alone starts the keyframes.
  tap(panel->synonymsFeatureButtonView);
  tap(panel->moodFeatureButtonView);
  EXPECT_EQ(delegate->calls, (std::vector<std::string>{"showSynonymsDetail", "showMoodDetail"}));
  EXPECT_EQ(panel->selectedFeature(), MoreFeature::mood);
  EXPECT_TRUE(animationLog().ofKind(AnimationKind::keyframes).empty());

  delegate->calls.clear();
  auto label = std::make_shared<platform::ui::Label>();
  // Some text to begin with, so that its clearing when the bar has opened can be seen.
  label->setText(std::string("Hallo"));
  bar->translateViewController->translateTextFieldViewController->translatedLabel = label;
  auto settingsView = bar->settingsButton->view();
  auto container = bar->translateViewContainer.lock();
  tap(panel->translateFeatureButtonView);
  EXPECT_EQ(delegate->calls, std::vector<std::string>{"showTranslateDetail"});
  EXPECT_EQ(panel->selectedFeature(), MoreFeature::translate);
  // Touches stay off until the sequence completes, so a tap can't start the closing while the bar
  // is still opening.
  EXPECT_FALSE(settingsView->isUserInteractionEnabled());
  EXPECT_FALSE(container->isHidden());
  const auto keyframes = animationLog().ofKind(AnimationKind::keyframes);
  ASSERT_EQ(keyframes.size(), 1u);
  EXPECT_EQ(keyframes[0].duration, 0.8);
  ASSERT_EQ(keyframes[0].keyframes.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    // Each keyframe takes a fifth of 0.8 s, so they start at 0, 0.16, 0.32 and 0.48 s and end at
    // 0.64 s; nothing new moves in the last 0.16 s.
    EXPECT_DOUBLE_EQ(keyframes[0].keyframes[i].relativeStartTime, 0.2 * static_cast<double>(i));
    EXPECT_EQ(keyframes[0].keyframes[i].relativeDuration, 0.2);
  }
  // The container fades in from 0 in the third keyframe.
  const auto* fade = keyframes[0].keyframes[2].changes.empty()
                         ? nullptr
                         : &keyframes[0].keyframes[2].changes.front();
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade->property, "alpha");
  // The settings button pops to its discard icon and settles.
  EXPECT_NEAR(settingsView->transform().a, 1.1, 1e-12);
  advance(0.1);
  // The second scale is multiplied onto the first and ends just below 1, at about 0.99999999. The
  // tolerance is tight enough that a plain reset to 1 would fail.
  EXPECT_NEAR(settingsView->transform().a, 1.1 * 0.909090901, 1e-12);
  EXPECT_FALSE(row()->isHidden());
  // Brings the total to 0.85 s, past the end of the sequence. The completion hides the row, has
  // the key layout rebuilt, gives the touches back and turns on translation input.
  advance(0.75);
  EXPECT_TRUE(row()->isHidden());
  EXPECT_EQ(delegate->calls, (std::vector<std::string>{"showTranslateDetail", "reloadKeyLayout"}));
  EXPECT_TRUE(settingsView->isUserInteractionEnabled());
  EXPECT_TRUE(bar->translateViewController->isTranslationInputEnabled());
  EXPECT_EQ(bar->translateViewController->translateTextFieldViewController->state(),
            TranslateTextFieldState::writing);
  EXPECT_EQ(label->text(), "");
  auto aux = panel->translateFeatureButtonView->animationAuxiliaryView.lock();
  EXPECT_EQ(aux->alpha(), 1);
  EXPECT_EQ(aux->frame().size.height, 42);

  // The settings button now closes the translate bar.
  delegate->calls.clear();
  // The same button has two jobs, chosen by whether the translate bar is open: it closes that bar
  // or opens the app's settings.
  bar->settingsButtonTapped();
  EXPECT_FALSE(settingsView->isUserInteractionEnabled());
  EXPECT_EQ(panel->selectedFeature(), std::nullopt);
  // The row is visible again from the start of the closing, while the container is hidden only at
  // its end.
  EXPECT_FALSE(row()->isHidden());
  advance(0.8);
  EXPECT_EQ(delegate->calls, std::vector<std::string>{"dismissTranslationKeyboard"});
  EXPECT_TRUE(container->isHidden());
  EXPECT_TRUE(settingsView->isUserInteractionEnabled());
  // The tab's auxiliary view returns to its resting state, transparent and 40 × 30, ready for the
  // next opening.
  EXPECT_EQ(aux->alpha(), 0);
  EXPECT_EQ(aux->frame().size, platform::ui::Size(40, 30));

  // With the translate bar closed it opens the app's settings.
  delegate->calls.clear();
  bar->settingsButtonTapped();
  EXPECT_EQ(delegate->calls, std::vector<std::string>{"openContainingAppSettings"});

  // Without a delegate only the selection is marked.
  bar->delegate.reset();
  animationLog().clear();
  // The panel marks the selection on its own, so this still happens, but the bar doesn't open
  // without a delegate.
  tap(panel->translateFeatureButtonView);
  EXPECT_EQ(panel->selectedFeature(), MoreFeature::translate);
  EXPECT_TRUE(container->isHidden());
  EXPECT_TRUE(animationLog().ofKind(AnimationKind::keyframes).empty());
}

// The completion does its work only for a sequence that finished. After an interrupted opening the
// row stays visible, the key layout isn't rebuilt, translation input stays off and the settings
// button still takes no touches.
TEST_F(CorrectionsBarTest, AnInterruptedSequenceLeavesTheSettingsButtonWithoutTouches) {
  auto panel = bar->moreFeatureView;
  auto settingsView = bar->settingsButton->view();
  auto container = bar->translateViewContainer.lock();
  panel->featureButtonViewTapped(*panel->translateFeatureButtonView);
  container->layer()->removeAllAnimations();  // the sequence is cut short
  turn();
  // Goes beyond the 0.8 s to show that no late completion arrives.
  advance(1.0);
  EXPECT_FALSE(settingsView->isUserInteractionEnabled());
  EXPECT_FALSE(row()->isHidden());
  EXPECT_EQ(delegate->calls, std::vector<std::string>{"showTranslateDetail"});
  EXPECT_FALSE(bar->translateViewController->isTranslationInputEnabled());

  // The next completed sequence gives the touches back.
  bar->settingsButtonTapped();
  advance(0.8);
  EXPECT_TRUE(settingsView->isUserInteractionEnabled());
  EXPECT_TRUE(container->isHidden());
}

// The bar inside the expanded toolbar, driven by touches.
class CorrectionsInToolbarTest : public CorrectionsBarTest {
 protected:
  // The base constructor has already put a bar of its own at the top of the same window. The
  // toolbar is placed lower, from y = 100 to 154, so touches at y = 127 reach it and not that bar.
  CorrectionsInToolbarTest() {
    registerToolbarStoryboard();
    toolbar = std::dynamic_pointer_cast<StiloraToolbarViewController>(
        Storyboard::named("StiloraToolbarViewController").instantiateInitialViewController());
    toolbar->setDelegate(delegate);
    toolbar->view()->setFrame(Rect(0, 100, 375, 54));
    window->addSubview(toolbar->view());
    toolbar->view()->layoutIfNeeded();
    toolbar->hasFullAccess = true;
    toolbar->toolbarExpanded = true;
    toolbar->setToolbarExpanded(false, false);
    // The toolbar owns this bar; the inherited bar member is a different one and stays empty.
    toolbar->corrections->errors = corrections(3);
    toolbar->corrections->reloadCorrectionButtons();
    advance(0.5);
  }
  std::shared_ptr<StiloraToolbarViewController> toolbar;
};

// On the first page a pull to the right has no earlier page to show, so the toolbar uses it to
// move the main button while the row is held at offset 0.
TEST_F(CorrectionsInToolbarTest, PullingTheFirstPageMovesTheMainButtonAndKeepsTheRowAtItsStart) {
  auto scroller = toolbar->corrections->scrollview.lock();
  auto trailing = toolbar->stiloraButtonTrailingConstraint.lock();
  // The toolbar's width of 375 less 54, the button's place while the toolbar is expanded.
  ASSERT_EQ(trailing->constant(), 321);
  platform::ui::EventSimulator touches(window);
  touches.down(1, Point(150, 127));
  // Ten steps of 10 points, spaced in time like a real drag. The offset is checked after each,
  // since a row that slipped for a moment and came back would look right at the end.
  for (int x = 160; x <= 250; x += 10) {
    touches.move(1, Point(x, 127));
    platform::ui::EventSimulator::wait(0.02);
    EXPECT_EQ(scroller->contentOffset().x, 0) << x;
  }
  EXPECT_LT(trailing->constant(), 321);
  EXPECT_GT(*toolbar->expandingAdjustment, 0);
  touches.up(1);
  advance(1.0);
  EXPECT_EQ(scroller->contentOffset().x, 0);
  // The adjustment is optional, and comparing it with 0.0 also fails if it is empty: after the
  // release it must be present and back at zero.
  EXPECT_EQ(toolbar->expandingAdjustment, 0.0);
}

}  // namespace
}  // namespace stilora
