/*
 * Tests the horizontal grid layout on a collection view of 375 by 250 points with 38 by 37 items,
 * which gives 6 rows. One fake object is both data source and header delegate and counts the
 * header requests, while a layout subclass counts the item requests, so the caching can be checked
 * from outside. Each test begins with load, which hands over the section sizes, reloads the view
 * and prepares the layout.
 */
#include "KeyboardKit/Emoji/HorizontalFlowLayout.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/testing/UiTest.h"

namespace keyboardkit {
namespace {

using namespace platform::ui;

// Sections of given sizes; headers of a given width (none for absent).
class Sections : public CollectionViewDataSource, public HorizontalFlowLayoutDelegate {
 public:
  std::vector<int> counts;
  std::vector<std::optional<double>> headerWidths;
  int headerQueries = 0;
  int numberOfSections(CollectionView&) override { return int(counts.size()); }
  int numberOfItems(CollectionView&, int section) override { return counts[size_t(section)]; }
  std::shared_ptr<CollectionViewCell> cellForItem(CollectionView&, IndexPath) override {
    return std::make_shared<CollectionViewCell>();
  }
  std::optional<Size> sizeForHeader(IndexPath indexPath) override {
    ++headerQueries;
    // at throws if a section has no entry, so headerWidths must be as long as counts; load sees to
    // that when no widths are passed.
    const auto& width = headerWidths.at(size_t(indexPath.section));
    if (!width) return std::nullopt;
    return Size{*width, 30};
  }
};

// Counts the item queries of the preparation.
class CountingLayout : public HorizontalFlowLayout {
 public:
  int itemQueries = 0;
  // The preparation reaches this override through the virtual call. Direct calls such as itemFrame
  // are counted as well.
  LayoutAttributesPtr layoutAttributesForItem(IndexPath indexPath) override {
    ++itemQueries;
    return HorizontalFlowLayout::layoutAttributesForItem(indexPath);
  }
};

class HorizontalFlowLayoutTest : public platform::ui::testing::UiTest {
 protected:
  HorizontalFlowLayoutTest() {
    layout_->itemSize = {38, 37};
    layout_->delegate = sections_;
    view_->dataSource = sections_;
  }
  void load(std::vector<int> counts, std::vector<std::optional<double>> headers = {}) {
    sections_->counts = std::move(counts);
    sections_->headerWidths =
        headers.empty() ? std::vector<std::optional<double>>(sections_->counts.size(), 60.0)
                        : std::move(headers);
    view_->reloadData();
    layout_->prepare();
  }
  Rect itemFrame(int section, int item) {
    return layout_->layoutAttributesForItem({section, item})->frame;
  }

  std::shared_ptr<CountingLayout> layout_ = std::make_shared<CountingLayout>();
  std::shared_ptr<CollectionView> view_ =
      std::make_shared<CollectionView>(Rect{0, 0, 375, 250}, layout_);
  std::shared_ptr<Sections> sections_ = std::make_shared<Sections>();
};

TEST_F(HorizontalFlowLayoutTest, ItemsFillColumnsUnderTheHeaderBand) {
  load({20, 5, 0, 7});
  EXPECT_EQ(layout_->numberOfRows(), 6) << "floor(230 / 37)";
  EXPECT_EQ(itemFrame(0, 7), (Rect{46, 20 + 230.0 / 6, 38, 37})) << "column 1, row 1";
  EXPECT_EQ(itemFrame(1, 0).minX(), 178) << "after the 4 columns of section 0";
  // The empty section 2 has no columns: section 3 starts only the insets
  // after section 1's one column.
  EXPECT_EQ(itemFrame(3, 0).minX(), 38 * 5 + 4 * 8 + 3 * 10);
  EXPECT_EQ(layout_->cachedAttributes().size(), 32u);
  EXPECT_EQ(layout_->collectionViewContentSize(), (Size{7 * 38 + 5 * 8 + 4 * 10, 250}))
      << "4 + 1 + 0 + 2 columns";
}

TEST_F(HorizontalFlowLayoutTest, ContentWidthAndRowLimits) {
  load({60, 30, 30});  // 10 + 5 + 5 columns of 6 rows
  // 20 columns * 38 + 4 left insets * 8 + 3 right insets * 10 = 760 + 32 + 30.
  EXPECT_EQ(layout_->collectionViewContentSize().width, 822);

  // Only 20 points remain under the header band, so floor(20 / 37) is 0 and the lower limit of 1
  // applies.
  view_->setFrame({0, 0, 375, 40});
  EXPECT_EQ(layout_->numberOfRows(), 1) << "too low for one row";
  HorizontalFlowLayout alone;
  EXPECT_EQ(alone.numberOfRows(), 5) << "without a collection view";
  EXPECT_EQ(alone.collectionViewContentSize(), Size());
  EXPECT_EQ(alone.layoutAttributesForItem({0, 0}), nullptr);
  alone.prepare();
  EXPECT_TRUE(alone.cachedAttributes().empty());
}

TEST_F(HorizontalFlowLayoutTest, HeadersFollowTheScrollUntilTheNextSection) {
  load({120, 6}, {60.0, std::nullopt});  // section 0: 20 columns
  ASSERT_EQ(layout_->cachedHeaderAttributes().size(), 1u) << "section 1 has no header";
  EXPECT_EQ(layout_->cachedHeaderAttributes()[0]->frame, (Rect{8, 0, 60, 30}));
  EXPECT_EQ(layout_->cachedAttributes().size(), 126u) << "its items are laid out";

  const double next = 20 * 38 + 2 * 8 + 10;  // section 1's first column
  struct Case {
    double offset;
    double x;
  };
  // next is 786, so the 60-point header can go no further right than 726. Offset 718 is the last
  // at which it sits 8 points from the visible edge; at 786 it is held at 726, and scrolling back
  // to 0 returns it to its start at 8.
  for (const Case& c : {Case{100, 108}, Case{500, 508}, Case{next - 60 - 8, next - 60},
                        Case{next, next - 60}, Case{0, 8}}) {
    view_->setContentOffset({c.offset, 0});
    layout_->prepare();
    EXPECT_EQ(layout_->cachedHeaderAttributes()[0]->frame.minX(), c.x) << c.offset;
  }
  EXPECT_TRUE(layout_->shouldInvalidateLayout({1, 0, 375, 250}));
}

TEST_F(HorizontalFlowLayoutTest, ItemsAreCachedOnceAndHeadersAtEveryPreparation) {
  // An empty first load must not count as a filled cache, or the second load would leave the grid
  // without items.
  load({});
  EXPECT_TRUE(layout_->cachedAttributes().empty()) << "no sections yet";
  load({10, 10});
  const int items = layout_->itemQueries;
  EXPECT_EQ(items, 20);
  const int headers = sections_->headerQueries;
  layout_->prepare();
  layout_->prepare();
  EXPECT_EQ(layout_->itemQueries, items) << "the item cache stays";
  // Two preparations with two sections each ask for four headers.
  EXPECT_EQ(sections_->headerQueries, headers + 4) << "the headers are placed again";

  // Section 0 has columns at 8 and 46 and section 1 starts at 102, so the rectangle holds the 10
  // items of section 0 and its header, which comes last.
  const auto inView = layout_->layoutAttributesForElements({0, 0, 100, 250});
  ASSERT_FALSE(inView.empty());
  EXPECT_EQ(inView.back()->category, CollectionViewLayoutAttributes::Category::supplementaryView);
  for (const auto& attributes : inView) EXPECT_LT(attributes->frame.minX(), 100);
}

}  // namespace
}  // namespace keyboardkit
