/*
 * Places the items of a horizontally scrolling collection view in columns, section after section,
 * and keeps a section's header in view while that section scrolls by. Preparation counts the
 * columns of each section and builds the item frames, then rebuilds the headers from the current
 * scroll offset; queries by rectangle only filter those two caches. Horizontal positions rest on
 * numberOfColumns, which adds up sectionColumns_, so a section's count must be recorded before
 * anything to its right is placed.
 */
#include "KeyboardKit/Emoji/HorizontalFlowLayout.h"

#include <cmath>

namespace keyboardkit {

using namespace platform::ui;

namespace {
// Truncation toward zero of a finite value; 0 for anything else.
int64_t trunc(double value) {
  // Converting a NaN or an infinity to an integer is undefined behaviour, so the cast is kept for
  // finite values.
  return std::isfinite(value) ? static_cast<int64_t>(std::trunc(value)) : 0;
}
}  // namespace

HorizontalFlowLayout::HorizontalFlowLayout() { scrollDirection = ScrollDirection::horizontal; }

int HorizontalFlowLayout::numberOfRows() const {
  const CollectionView* view = collectionView();
  if (!view) return 5;
  // A height of 250 with 37-point items gives 230 / 37 = 6.2, so 6 rows. The result is kept
  // between 1 and 1000000: callers divide by it, and the cast to int needs a value in range.
  const double rows = std::floor((view->frame().height() - headerHeight) / itemSize.height);
  if (!std::isfinite(rows) || rows < 1) return 1;
  return rows > 1e6 ? 1000000 : static_cast<int>(rows);
}

int HorizontalFlowLayout::columnsOf(int section) const {
  const CollectionView* view = collectionView();
  if (!view) return 0;
  const float items = static_cast<float>(view->numberOfItems(section));
  const float rows = static_cast<float>(numberOfRows());
  // Floating division keeps the partly filled last column: 7 items in 6 rows make 2 columns, and
  // an empty section makes 0.
  return static_cast<int>(std::ceil(items / rows));
}

int HorizontalFlowLayout::numberOfColumns(int upToSection) {
  // A total is stored on first request, so the counts of the sections before upToSection must
  // already be in sectionColumns_; a section absent from the map adds nothing.
  if (auto memo = cachedNumberOfColumnsUpToSection_.find(upToSection);
      memo != cachedNumberOfColumnsUpToSection_.end())
    return memo->second;
  int sum = 0;
  for (int i = 0; i < upToSection; ++i)
    if (auto columns = sectionColumns_.find(i); columns != sectionColumns_.end())
      sum += columns->second;
  cachedNumberOfColumnsUpToSection_[upToSection] = sum;
  return sum;
}

LayoutAttributesPtr HorizontalFlowLayout::layoutAttributesForItem(IndexPath indexPath) {
  const CollectionView* view = collectionView();
  if (!view) return nullptr;
  const int rows = numberOfRows();
  const int section = indexPath.section;
  const int columnsBefore = numberOfColumns(section);
  const int column = indexPath.item / rows, row = indexPath.item % rows;
  const double height = view->frame().height();
  auto attributes = std::make_shared<CollectionViewLayoutAttributes>();
  attributes->indexPath = indexPath;
  // Section s has s + 1 left insets and s right insets before it. With 38-point items and 4
  // columns in section 0, section 1 starts at 4 * 38 + 2 * 8 + 10 = 178.
  attributes->frame = {itemSize.width * (columnsBefore + column) +
                           double((section + 1) * trunc(sectionInsets.left)) +
                           double(section * trunc(sectionInsets.right)),
                       headerHeight + ((height - headerHeight) / rows) * row, itemSize.width,
                       itemSize.height};
  return attributes;
}

LayoutAttributesPtr HorizontalFlowLayout::layoutAttributesForSupplementaryView(
    const std::string& kind, IndexPath indexPath) {
  const CollectionView* view = collectionView();
  auto owner = delegate.lock();
  if (!view || !owner) return nullptr;
  const int section = indexPath.section;
  const auto size = owner->sizeForHeader(indexPath);
  if (!size) return nullptr;
  const double left = double(trunc(sectionInsets.left)), right = double(trunc(sectionInsets.right));
  const double start =
      itemSize.width * numberOfColumns(section) + (section + 1) * left + section * right;
  const double next = double(numberOfColumns(section + 1)) * double(trunc(itemSize.width)) +
                      (section + 2) * left + (section + 1) * right;
  const double offset = view->contentOffset().x;
  auto attributes = std::make_shared<CollectionViewLayoutAttributes>();
  attributes->indexPath = indexPath;
  attributes->category = CollectionViewLayoutAttributes::Category::supplementaryView;
  attributes->elementKind = kind;
  // The header follows the visible left edge until its right edge meets the next section: with
  // next at 786 and a width of 60 it stops at 726. The outer max wins when a section is too narrow
  // for its header, which then stays at start.
  attributes->frame = {std::max(start, std::min(next - size->width, offset + sectionInsets.left)),
                       0, size->width, size->height};
  return attributes;
}

Size HorizontalFlowLayout::collectionViewContentSize() {
  const CollectionView* view = collectionView();
  if (!view) return {};
  const int64_t sections = view->numberOfSections();
  const int64_t width = int64_t(numberOfColumns(int(sections))) * trunc(itemSize.width) +
                        (sections + 1) * trunc(sectionInsets.left) +
                        sections * trunc(sectionInsets.right);
  return {double(width), view->frame().height()};
}

void HorizontalFlowLayout::prepareItemAttributesIfNeeded() {
  const CollectionView* view = collectionView();
  // While the cache is empty each preparation tries again, so a grid first prepared without
  // sections is filled once it has some.
  if (!view || !cachedAttributes_.empty()) return;
  for (int section = 0; section < view->numberOfSections(); ++section) {
    sectionColumns_[section] = columnsOf(section);
    for (int item = 0; item < view->numberOfItems(section); ++item)
      if (auto attributes = layoutAttributesForItem({section, item}))
        cachedAttributes_.push_back(std::move(attributes));
  }
}

void HorizontalFlowLayout::prepare() {
  const CollectionView* view = collectionView();
  if (!view) return;
  prepareItemAttributesIfNeeded();
  cachedHeaderAttributes_.clear();
  sectionColumns_.clear();
  for (int section = 0; section < view->numberOfSections(); ++section) {
    // Recorded before the header is placed, because the header's right limit asks for
    // numberOfColumns(section + 1).
    sectionColumns_[section] = columnsOf(section);
    if (auto header = layoutAttributesForSupplementaryView(kElementKindSectionHeader, {section, 0}))
      cachedHeaderAttributes_.push_back(std::move(header));
  }
}

std::vector<LayoutAttributesPtr> HorizontalFlowLayout::layoutAttributesForElements(
    const Rect& rect) {
  std::vector<LayoutAttributesPtr> out;
  for (const auto& attributes : cachedAttributes_)
    if (attributes->frame.intersects(rect)) out.push_back(attributes);
  for (const auto& attributes : cachedHeaderAttributes_)
    if (attributes->frame.intersects(rect)) out.push_back(attributes);
  return out;
}

bool HorizontalFlowLayout::shouldInvalidateLayout(const Rect& newBounds) {
  (void)newBounds;
  return true;
}

}  // namespace keyboardkit
