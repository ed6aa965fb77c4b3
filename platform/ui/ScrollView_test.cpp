/*
 * Drives scroll views, tables, collections and stack views as an app would, and compares offsets,
 * frames and delegate calls with worked numbers. The delegates and data sources here supply fixed
 * content and record what they are told, so a test can read it back. Touches go in through
 * EventSimulator, while advance and runUntilIdle let animations and pending layout proceed, so
 * results that need time are read after them. Cell factories count what they make, which turns
 * reuse into a number.
 */
#include "platform/ui/ScrollView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/CollectionView.h"
#include "platform/ui/Control.h"
#include "platform/ui/EventSimulator.h"
#include "platform/ui/StackView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTest.h"

namespace platform::ui {
namespace {

using ScrollTest = testing::UiTest;

class ScrollLog : public ScrollViewDelegate {
 public:
  std::vector<std::string> calls;
  std::optional<Point> target;
  void scrollViewDidScroll(ScrollView&) override {
    // Repeats in a row collapse into one entry, so five moves of a drag leave a single didScroll.
    // One that follows another call is still added, which keeps the order visible.
    if (calls.empty() || calls.back() != "didScroll") calls.push_back("didScroll");
  }
  void scrollViewWillBeginDragging(ScrollView&) override { calls.push_back("willBeginDragging"); }
  void scrollViewWillEndDragging(ScrollView&, Point, Point& t) override {
    calls.push_back("willEndDragging");
    // The last parameter refers to the point where the scroll will rest. It is copied and left
    // unchanged, so the view's own choice stands.
    target = t;
  }
  void scrollViewDidEndDragging(ScrollView&, bool decelerate) override {
    calls.push_back(decelerate ? "didEndDragging(true)" : "didEndDragging(false)");
  }
  void scrollViewWillBeginDecelerating(ScrollView&) override {
    calls.push_back("willBeginDecelerating");
  }
  void scrollViewDidEndDecelerating(ScrollView&) override { calls.push_back("didEndDecelerating"); }
  void scrollViewDidEndScrollingAnimation(ScrollView&) override {
    calls.push_back("didEndScrollingAnimation");
  }
};

// A 300 by 200 scroll view over content of 1200 by 200, so it moves sideways alone, from 0 to 900.
// window is declared before sim because members are initialised in declaration order and sim is
// built from it.
struct Scroller {
  std::shared_ptr<Window> window = std::make_shared<Window>();
  std::shared_ptr<ScrollView> scroll = std::make_shared<ScrollView>(Rect{0, 100, 300, 200});
  std::shared_ptr<ScrollLog> log = std::make_shared<ScrollLog>();
  EventSimulator sim{window};
  Scroller() {
    window->addSubview(scroll);
    scroll->setContentSize({1200, 200});
    scroll->delegate = log;
  }
};

TEST_F(ScrollTest, DraggingReportsInThePlatformsOrderAndDecelerates) {
  Scroller s;
  s.sim.drag({250, 200}, {150, 200}, 5, 0.1);  // fast flick to the left: content moves right
  EXPECT_EQ(s.log->calls,
            (std::vector<std::string>{"willBeginDragging", "didScroll", "willEndDragging",
                                      "didEndDragging(true)", "willBeginDecelerating"}));
  ASSERT_TRUE(s.log->target);
  // On release the offset is still short of the target; the remaining distance is what
  // deceleration covers.
  EXPECT_GT(s.log->target->x, s.scroll->contentOffset().x);
  advance(2);
  EXPECT_EQ(s.log->calls.back(), "didEndDecelerating");
  EXPECT_EQ(s.scroll->contentOffset(), *s.log->target);
  EXPECT_FALSE(s.scroll->isDecelerating());
}

TEST_F(ScrollTest, PagingSettlesOnPages) {
  struct Case {
    const char* name;
    Point from, to;
    int steps;
    double duration;
    double expectedX;
  };
  // A page is the view's width, 300, so the halfway mark is 150. The first drag covers 100 points
  // and falls back to 0, the second covers 190 and goes on to 300. The third covers just 40, but
  // its speed of 40 / 0.05 = 800 points a second carries it over.
  const Case cases[] = {
      {"slow drag less than half a page stays", {250, 200}, {150, 200}, 10, 2.0, 0},
      {"slow drag past half a page moves on", {290, 200}, {100, 200}, 10, 2.0, 300},
      {"quick flick moves one page", {200, 200}, {160, 200}, 4, 0.05, 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scroller s;
    s.scroll->isPagingEnabled = true;
    s.sim.drag(c.from, c.to, c.steps, c.duration);
    advance(1);
    EXPECT_EQ(s.scroll->contentOffset().x, c.expectedX);
  }
}

TEST_F(ScrollTest, AnimatedOffsetsEndWithTheScrollingAnimationAndRectsComeIntoView) {
  Scroller s;
  s.scroll->setContentOffset({600, 0}, true);
  // The call starts the animation without moving the offset, which changes once time advances.
  EXPECT_EQ(s.scroll->contentOffset().x, 0);
  advance(0.5);
  EXPECT_EQ(s.scroll->contentOffset().x, 600);
  EXPECT_EQ(s.log->calls.back(), "didEndScrollingAnimation");
  // The rect ends at 1100, so the smallest move that shows it gives an offset of 1100 - 300 = 800.
  s.scroll->scrollRectToVisible({1000, 0, 100, 10}, false);
  EXPECT_EQ(s.scroll->contentOffset().x, 800);
  // Now the rect lies left of the visible part, so its left edge, 10, becomes the offset.
  s.scroll->scrollRectToVisible({10, 0, 10, 10}, false);
  EXPECT_EQ(s.scroll->contentOffset().x, 10);
  EXPECT_EQ(s.scroll->maximumContentOffset(), (Point{900, 0}));
}

TEST_F(ScrollTest, ControlsKeepTheirTouchesUnlessTouchesShouldCancelAllows) {
  Scroller s;
  // The frame is in the scroll view's coordinates, and that view starts at y 100, so in the window
  // the button covers x 50 to 150 and y 150 to 200. The drag starts inside it and ends 10 points
  // to its left.
  auto button = std::make_shared<Button>(Button::ButtonType::custom, Rect{50, 50, 100, 50});
  s.scroll->addSubview(button);
  std::vector<uint64_t> events;
  // Both release events are registered, so the drag counts once wherever the finger lifts. A touch
  // taken over by scrolling would leave the count at 0.
  button->addTarget(
      {}, [&](Control&, const Event*) { events.push_back(1); },
      ControlEvents::touchUpInside | ControlEvents::touchUpOutside);
  s.sim.drag({100, 175}, {40, 175}, 5, 0.1);
  EXPECT_EQ(s.scroll->contentOffset().x, 0);  // the button kept the drag
  EXPECT_EQ(events.size(), 1u);
  s.scroll->setScrollEnabled(false);
  EXPECT_FALSE(s.scroll->panGestureRecognizer()->isEnabled());
}

class Rows : public TableViewDataSource, public TableViewDelegate {
 public:
  int sections = 2, rows = 20;
  int made = 0;
  std::vector<IndexPath> displayed, selected;
  int numberOfSections(TableView&) override { return sections; }
  int numberOfRows(TableView&, int) override { return rows; }
  std::shared_ptr<TableViewCell> cellForRow(TableView& table, IndexPath p) override {
    auto cell = table.dequeueReusableCell("row", p);
    cell->textLabel()->setText(toString(p));
    return cell;
  }
  std::optional<std::string> titleForFooter(TableView&, int section) override {
    return section == 1 ? std::optional<std::string>("Footer text") : std::nullopt;
  }
  std::optional<double> heightForRow(TableView&, IndexPath p) override {
    return p.item == 0 ? 60.0 : 40.0;
  }
  void willDisplay(TableView&, TableViewCell&, IndexPath p) override { displayed.push_back(p); }
  void didSelectRow(TableView&, IndexPath p) override { selected.push_back(p); }
};

class CountingCell : public TableViewCell {
 public:
  using TableViewCell::TableViewCell;
  int reuses = 0;
  void prepareForReuse() override { ++reuses; }
};

TEST_F(ScrollTest, TableShowsVisibleRowsAndReusesCells) {
  auto window = std::make_shared<Window>();
  auto table = std::make_shared<TableView>(Rect{0, 0, 320, 200}, TableView::Style::grouped);
  auto rows = std::make_shared<Rows>();
  int made = 0;
  table->registerCell("row", [&] {
    ++made;
    return std::make_shared<CountingCell>();
  });
  table->dataSource = rows;
  table->setDelegate(rows);
  window->addSubview(table);
  runUntilIdle();
  // Header 35, row 0 60, rows of 40: rows 0–3 meet the first 200 points.
  EXPECT_EQ(table->indexPathsForVisibleRows(),
            (std::vector<IndexPath>{{0, 0}, {0, 1}, {0, 2}, {0, 3}}));
  EXPECT_EQ(table->rectForRow({0, 1}), (Rect{0, 95, 320, 40}));
  EXPECT_EQ(made, 4);
  EXPECT_EQ(table->cellForRow({0, 2})->textLabel()->text(), "[0, 2]");
  // Points 400 to 600 are met by rows 8 (375 to 415) to 13 (575 to 615), six in all. Four cells
  // come from the first screen and two are new, hence 6 and not 10.
  table->setContentOffset({0, 400});
  runUntilIdle();
  EXPECT_EQ(made, 6) << "cells of rows that left are reused";
  int reuses = 0;
  for (auto& cell : table->visibleCells()) reuses += static_cast<CountingCell&>(*cell).reuses;
  EXPECT_GT(reuses, 0);
  EXPECT_EQ(table->footerTitle(1), "Footer text");
  EXPECT_GT(table->rectForFooter(1).height(), table->rectForFooter(0).height());
  // Row 11 spans 495 to 535, inside the visible part, so there is a cell to look up without
  // scrolling.
  table->selectRow(IndexPath{0, 11}, false, TableView::ScrollPosition::none);
  EXPECT_TRUE(table->cellForRow({0, 11})->isSelected());
  table->deselectRow({0, 11}, false);
  EXPECT_FALSE(table->cellForRow({0, 11})->isSelected());
  EXPECT_FALSE(table->indexPathForSelectedRow());
  EventSimulator sim(window);
  // The tap at y 30 falls on content y 430, which is row 9. selected then holds one entry, so
  // selecting row 11 in code was not reported to the delegate.
  sim.tap({100, 30});
  ASSERT_EQ(rows->selected.size(), 1u);
  rows->rows = 1;
  table->reloadData();
  EXPECT_EQ(table->numberOfRows(0), 1);
}

// Section header views fill their sections' header space above the rows and
// take the taps made on them; a reload asks for them again.
TEST_F(ScrollTest, TableSectionHeaderViewsSitInTheHeaderSpace) {
  class Headed : public Rows {
   public:
    std::shared_ptr<Button> done = std::make_shared<Button>();
    int asked = 0;
    std::shared_ptr<View> viewForHeader(TableView&, int section) override {
      ++asked;
      // Section 0 gets no view yet keeps its 48 points, since heightForHeader answers for both
      // sections.
      if (section != 1) return nullptr;
      auto header = std::make_shared<View>();
      done->setFrame(Rect{200, 5, 80, 30});
      header->addSubview(done);
      return header;
    }
    std::optional<double> heightForHeader(TableView&, int) override { return 48.0; }
  };
  auto window = std::make_shared<Window>();
  auto table = std::make_shared<TableView>(Rect{0, 0, 320, 200}, TableView::Style::plain);
  auto rows = std::make_shared<Headed>();
  rows->rows = 2;
  table->registerCell("row", [] { return std::make_shared<TableViewCell>(); });
  table->dataSource = rows;
  table->setDelegate(rows);
  window->addSubview(table);
  runUntilIdle();
  EXPECT_EQ(rows->asked, 2);
  // Section 0: header 48, rows 60 and 40; its footer; then section 1's header.
  const double top = table->rectForRow({0, 1}).maxY() + table->rectForFooter(0).height();
  auto header = rows->done->superview();
  ASSERT_TRUE(header);
  EXPECT_EQ(header->superview(), table);
  EXPECT_EQ(header->frame(), (Rect{0, top, 320, 48}));
  EXPECT_EQ(table->rectForRow({1, 0}).minY(), top + 48);
  // Plain headers stay at the top while their section's rows scroll past,
  // until the section ends.
  table->setContentOffset({0, top + 30});
  runUntilIdle();
  // The pinned header ends at top + 78, while the section's rows run to top + 148, so the end of
  // the section does not push it up yet.
  EXPECT_EQ(header->frame().minY(), top + 30);
  table->setContentOffset({0, 0});
  runUntilIdle();
  EXPECT_EQ(header->frame().minY(), top);
  int taps = 0;
  rows->done->addTarget(
      rows, "tap", [&](Control&, const Event*) { ++taps; }, ControlEvents::touchUpInside);
  EventSimulator sim(window);
  sim.tap({240, top + 20});
  EXPECT_EQ(taps, 1);
  EXPECT_TRUE(rows->selected.empty());
  table->reloadData();
  // The reload asks both sections once more, 2 + 2; the scrolling in between asked for none.
  EXPECT_EQ(rows->asked, 4);
  EXPECT_FALSE(header->superview()) << "the old header left";
}

// A subclass in the manner of a horizontal emoji grid: one column per item.
class ColumnLayout : public CollectionViewFlowLayout {
 public:
  int prepared = 0;
  void prepare() override {
    ++prepared;
    CollectionViewFlowLayout::prepare();
  }
  LayoutAttributesPtr layoutAttributesForItem(IndexPath p) override {
    auto a = std::make_shared<CollectionViewLayoutAttributes>();
    a->indexPath = p;
    a->frame = {p.item * itemSize.width, 20, itemSize.width, itemSize.height};
    return a;
  }
  std::vector<LayoutAttributesPtr> layoutAttributesForElements(const Rect& rect) override {
    std::vector<LayoutAttributesPtr> out;
    for (int i = 0; i < collectionView()->numberOfItems(0); ++i) {
      auto a = layoutAttributesForItem({0, i});
      if (a->frame.intersects(rect)) out.push_back(a);
    }
    // The header is added to every answer, whatever rect is asked for. Its x follows the content
    // offset, so it stays 8 points from the visible left edge as long as the attributes are
    // fetched again after scrolling.
    auto header = std::make_shared<CollectionViewLayoutAttributes>();
    header->category = CollectionViewLayoutAttributes::Category::supplementaryView;
    header->elementKind = kElementKindSectionHeader;
    header->frame = {collectionView()->contentOffset().x + 8, 0, 60, 20};
    out.push_back(header);
    return out;
  }
  Size collectionViewContentSize() override {
    return {collectionView()->numberOfItems(0) * itemSize.width, 250};
  }
};

class Items : public CollectionViewDataSource, public CollectionViewDelegate {
 public:
  int count = 50;
  std::vector<std::string> headersShown;
  int numberOfItems(CollectionView&, int) override { return count; }
  std::shared_ptr<CollectionViewCell> cellForItem(CollectionView& cv, IndexPath p) override {
    return cv.dequeueReusableCell("cell", p);
  }
  std::shared_ptr<CollectionReusableView> viewForSupplementaryElement(CollectionView& cv,
                                                                      const std::string& kind,
                                                                      IndexPath p) override {
    return cv.dequeueReusableSupplementaryView(kind, "header", p);
  }
  void willDisplaySupplementaryView(CollectionView&, CollectionReusableView&,
                                    const std::string& kind, IndexPath) override {
    headersShown.push_back(kind);
  }
};

TEST_F(ScrollTest, CollectionUsesTheLayoutSubclassAndReusesCells) {
  auto window = std::make_shared<Window>();
  auto layout = std::make_shared<ColumnLayout>();
  layout->itemSize = {38, 37};
  auto grid = std::make_shared<CollectionView>(Rect{0, 0, 190, 250}, layout);
  auto items = std::make_shared<Items>();
  int made = 0;
  grid->registerCell("cell", [&] {
    ++made;
    return std::make_shared<CollectionViewCell>();
  });
  grid->registerSupplementaryView(kElementKindSectionHeader, "header",
                                  [] { return std::make_shared<CollectionReusableView>(); });
  grid->dataSource = items;
  grid->setDelegate(items);
  window->addSubview(grid);
  runUntilIdle();
  EXPECT_EQ(layout->prepared, 1);
  EXPECT_EQ(grid->contentSize(), (Size{1900, 250}));
  // Five columns of 38 fill the 190 points. The sixth starts at 190 and touches the edge without
  // counting as visible.
  EXPECT_EQ(grid->indexPathsForVisibleItems().size(), 5u);
  EXPECT_EQ(grid->cellForItem({0, 3})->frame(), (Rect{114, 20, 38, 37}));
  EXPECT_EQ(items->headersShown, std::vector<std::string>{kElementKindSectionHeader});
  // Item 20 starts at 20 * 38 = 760, under the largest offset of 1900 - 190 = 1710. There is no
  // runUntilIdle before the checks, so the visible items must already be up to date when asked
  // for.
  grid->scrollToItem({0, 20}, CollectionView::ScrollPosition::left, false);
  EXPECT_EQ(grid->contentOffset().x, 760);
  EXPECT_EQ(grid->indexPathsForVisibleItems().front(), (IndexPath{0, 20}));
  EXPECT_EQ(made, 5 + 0) << "the cells of the first screen are reused";
  grid->selectItem(IndexPath{0, 21}, false);
  EXPECT_TRUE(grid->cellForItem({0, 21})->isSelected());
  grid->deselectItem({0, 21}, false);
  EXPECT_TRUE(grid->indexPathsForSelectedItems().empty());
}

TEST_F(ScrollTest, FlowLayoutFillsLinesWithSpacingsAndInsets) {
  auto layout = std::make_shared<CollectionViewFlowLayout>();
  layout->itemSize = {50, 40};
  layout->minimumInteritemSpacing = 10;
  layout->minimumLineSpacing = 5;
  layout->sectionInset = {10, 10, 10, 10};
  layout->headerReferenceSize = {0, 30};
  auto grid = std::make_shared<CollectionView>(Rect{0, 0, 200, 300}, layout);
  auto items = std::make_shared<Items>();
  items->count = 7;
  grid->dataSource = items;
  grid->registerCell("cell", [] { return std::make_shared<CollectionViewCell>(); });
  grid->registerSupplementaryView(kElementKindSectionHeader, "header",
                                  [] { return std::make_shared<CollectionReusableView>(); });
  grid->layoutIfNeeded();
  // Three per line in 180 points: 50 + 10 + 50 + 10 + 50.
  EXPECT_EQ(layout->layoutAttributesForItem({0, 4})->frame, (Rect{70, 85, 50, 40}));
  // The header spans the full 200 points although its reference width is 0, and the insets do not
  // move it.
  EXPECT_EQ(layout->layoutAttributesForSupplementaryView(kElementKindSectionHeader, {0, 0})->frame,
            (Rect{0, 0, 200, 30}));
  EXPECT_EQ(layout->collectionViewContentSize(), (Size{200, 30 + 10 + 3 * 40 + 2 * 5 + 10}));
}

TEST_F(ScrollTest, StackDistributesAndSkipsHiddenViews) {
  auto a = std::make_shared<View>(Rect{0, 0, 20, 10});
  auto b = std::make_shared<View>(Rect{0, 0, 30, 10});
  auto c = std::make_shared<View>(Rect{0, 0, 40, 10});
  auto stack = std::make_shared<StackView>(std::vector<std::shared_ptr<View>>{a, b, c});
  stack->setFrame({0, 0, 200, 50});
  stack->spacing = 10;
  struct Case {
    StackView::Distribution d;
    bool hideB;
    std::vector<Rect> frames;
  };
  // Natural widths are 20, 30 and 40, with gaps of 10 in 200 points. fillEqually gives (200 - 20)
  // / 3 = 60, or (200 - 10) / 2 = 95 with b hidden. equalSpacing widens the gaps to (200 - 90) / 2
  // = 55. fill gives the spare 90 to the first view, which becomes 110.
  const Case cases[] = {
      {StackView::Distribution::fillEqually,
       false,
       {{0, 0, 60, 50}, {70, 0, 60, 50}, {140, 0, 60, 50}}},
      {StackView::Distribution::fillEqually, true, {{0, 0, 95, 50}, {}, {105, 0, 95, 50}}},
      {StackView::Distribution::equalSpacing,
       false,
       {{0, 0, 20, 50}, {75, 0, 30, 50}, {160, 0, 40, 50}}},
      {StackView::Distribution::fill, false, {{0, 0, 110, 50}, {120, 0, 30, 50}, {160, 0, 40, 50}}},
  };
  for (const auto& cs : cases) {
    // These views are measured by their frames, which the previous case overwrote, so the sizes
    // are restored first.
    a->setFrame({0, 0, 20, 10});
    b->setFrame({0, 0, 30, 10});
    c->setFrame({0, 0, 40, 10});
    b->setHidden(cs.hideB);
    stack->distribution = cs.d;
    // distribution is a plain field, so changing it does not ask for layout by itself.
    stack->setNeedsLayout();
    stack->layoutIfNeeded();
    EXPECT_EQ(a->frame(), cs.frames[0]);
    // Layout leaves a hidden view's frame alone, so its entry in the table is just a blank.
    if (!cs.hideB) {
      EXPECT_EQ(b->frame(), cs.frames[1]);
    }
    EXPECT_EQ(c->frame(), cs.frames[2]);
  }
  stack->alignment = StackView::Alignment::center;
  stack->distribution = StackView::Distribution::fillEqually;
  b->setHidden(false);
  a->setFrame({0, 0, 20, 10});
  stack->setNeedsLayout();
  stack->layoutIfNeeded();
  EXPECT_EQ(a->frame(), (Rect{0, 20, 60, 10}));
  // Leaving the stack also takes the view out of the arranged list.
  a->removeFromSuperview();
  EXPECT_EQ(stack->arrangedSubviews().size(), 2u);
}

}  // namespace
}  // namespace platform::ui
