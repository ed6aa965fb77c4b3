/*
 * Shows the items whose layout frames meet the bounds and recycles the views of the rest.
 * reloadData() reads the counts from the data source and asks for a layout pass; layoutSubviews()
 * then prepares the layout and lets updateVisible() match cells_ and views_ to what the layout
 * wants. Removed views wait in pool_ until a dequeue call takes them. The counts must be read
 * before the layout is prepared, and the layout prepared before views are placed.
 */
#include "platform/ui/CollectionView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/ui/Event.h"

namespace platform::ui {

CollectionViewCell::CollectionViewCell(const Rect& frame) : CollectionReusableView(frame) {
  contentView_ = std::make_shared<View>(bounds());
  // Lets the content view follow the cell when updateVisible() gives it a new frame.
  contentView_->autoresizingMask =
      AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight;
  addSubview(contentView_);
}

void CollectionViewLayout::invalidateLayout() {
  if (collectionView_) collectionView_->layoutInvalidated();
}

// Flow layout ------------------------------------------------------------------

void CollectionViewFlowLayout::prepare() {
  // Everything is rebuilt from scratch, so no attributes of an earlier pass survive, even when the
  // layout is detached.
  items_.clear();
  supplementary_.clear();
  CollectionView* cv = collectionView();
  if (!cv) {
    contentSize_ = {};
    return;
  }
  const bool vertical = scrollDirection == ScrollDirection::vertical;
  const Rect b = cv->bounds();
  // Lines run across the scroll direction; `along` advances with the scroll.
  double along = 0;
  const double crossExtent = vertical ? b.width() : b.height();
  for (int s = 0; s < cv->numberOfSections(); ++s) {
    const Size header = headerReferenceSize;
    // Only the size along the scroll direction decides whether a header exists; across it, the
    // header fills the bounds whatever its own size says.
    if ((vertical ? header.height : header.width) > 0) {
      auto a = std::make_shared<CollectionViewLayoutAttributes>();
      a->indexPath = {s, 0};
      a->category = CollectionViewLayoutAttributes::Category::supplementaryView;
      a->elementKind = kElementKindSectionHeader;
      a->frame = vertical ? Rect{0, along, b.width(), header.height}
                          : Rect{along, 0, header.width, b.height()};
      supplementary_.push_back(a);
      along += vertical ? header.height : header.width;
    }
    along += vertical ? sectionInset.top : sectionInset.left;
    const double crossStart = vertical ? sectionInset.left : sectionInset.top;
    const double crossRoom = crossExtent - (vertical ? sectionInset.left + sectionInset.right
                                                     : sectionInset.top + sectionInset.bottom);
    const double itemCross = vertical ? itemSize.width : itemSize.height;
    const double itemAlong = vertical ? itemSize.height : itemSize.width;
    // n items need n sizes and n - 1 gaps, so one gap is added to the room before dividing. Room
    // 320, items of 100 and gaps of 10 give 330 / 110 = 3. An item wider than the room still gets
    // a line of its own.
    const int perLine =
        std::max(1, static_cast<int>(std::floor((crossRoom + minimumInteritemSpacing) /
                                                (itemCross + minimumInteritemSpacing))));
    const int n = cv->numberOfItems(s);
    // Rounds up: 7 items at 3 per line make (7 + 2) / 3 = 3 lines.
    const int lines = (n + perLine - 1) / perLine;
    for (int i = 0; i < n; ++i) {
      const int line = i / perLine, slot = i % perLine;
      const double cross = crossStart + slot * (itemCross + minimumInteritemSpacing);
      const double at = along + line * (itemAlong + minimumLineSpacing);
      auto a = std::make_shared<CollectionViewLayoutAttributes>();
      a->indexPath = {s, i};
      a->frame = vertical ? Rect{cross, at, itemSize.width, itemSize.height}
                          : Rect{at, cross, itemSize.width, itemSize.height};
      items_.push_back(a);
    }
    // Spacing lies between lines, not after the last. An empty section adds no line height but
    // still takes its insets.
    if (lines > 0) along += lines * itemAlong + (lines - 1) * minimumLineSpacing;
    along += vertical ? sectionInset.bottom : sectionInset.right;
    const Size footer = footerReferenceSize;
    if ((vertical ? footer.height : footer.width) > 0) {
      auto a = std::make_shared<CollectionViewLayoutAttributes>();
      a->indexPath = {s, 0};
      a->category = CollectionViewLayoutAttributes::Category::supplementaryView;
      a->elementKind = kElementKindSectionFooter;
      a->frame = vertical ? Rect{0, along, b.width(), footer.height}
                          : Rect{along, 0, footer.width, b.height()};
      supplementary_.push_back(a);
      along += vertical ? footer.height : footer.width;
    }
  }
  contentSize_ = vertical ? Size{b.width(), along} : Size{along, b.height()};
}

std::vector<LayoutAttributesPtr> CollectionViewFlowLayout::layoutAttributesForElements(
    const Rect& rect) {
  std::vector<LayoutAttributesPtr> out;
  for (const auto& a : items_)
    if (a->frame.intersects(rect)) out.push_back(a);
  for (const auto& a : supplementary_)
    if (a->frame.intersects(rect)) out.push_back(a);
  return out;
}

LayoutAttributesPtr CollectionViewFlowLayout::layoutAttributesForItem(IndexPath p) {
  for (const auto& a : items_)
    if (a->indexPath == p) return a;
  return nullptr;
}

LayoutAttributesPtr CollectionViewFlowLayout::layoutAttributesForSupplementaryView(
    const std::string& kind, IndexPath p) {
  // The item part of the path is ignored, since prepare() makes at most one header and one footer
  // for a section.
  for (const auto& a : supplementary_)
    if (a->elementKind == kind && a->indexPath.section == p.section) return a;
  return nullptr;
}

Size CollectionViewFlowLayout::collectionViewContentSize() { return contentSize_; }

// Collection view ----------------------------------------------------------------

CollectionView::CollectionView(const Rect& frame, std::shared_ptr<CollectionViewLayout> layout)
    : ScrollView(frame) {
  setCollectionViewLayout(std::move(layout));
}

// The layout is shared and may outlive this view, so its pointer back is cleared here.
CollectionView::~CollectionView() {
  if (layout_) layout_->attach(nullptr);
}

void CollectionView::setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout) {
  // Detaching before attaching also makes it work to set the same layout again: it ends up
  // attached to this view.
  if (layout_) layout_->attach(nullptr);
  layout_ = std::move(layout);
  if (layout_) layout_->attach(this);
  layoutInvalidated();
}

// The delegate is stored twice: once for the collection callbacks made here, once in the base
// class's `delegate`. Assigning only the latter leaves the former as it was.
void CollectionView::setDelegate(const std::shared_ptr<CollectionViewDelegate>& d) {
  collectionDelegate_ = d;
  delegate = d;
}

void CollectionView::registerCell(const std::string& id, CellFactory factory) {
  cellFactories_[id] = std::move(factory);
}

void CollectionView::registerSupplementaryView(const std::string& kind, const std::string& id,
                                               ViewFactory factory) {
  // The same "kind/id" key names the factory and the reuse pool.
  viewFactories_[kind + "/" + id] = std::move(factory);
}

std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCell(const std::string& id,
                                                                        IndexPath) {
  auto& pool = pool_["cell/" + id];
  if (!pool.empty()) {
    // The cast relies on cells being pooled under the "cell/" prefix, which reloadData() and
    // updateVisible() both add.
    auto view = std::static_pointer_cast<CollectionViewCell>(pool.back());
    pool.pop_back();
    // Called on recycled cells only; a cell fresh from its factory skips it.
    view->prepareForReuse();
    return view;
  }
  auto it = cellFactories_.find(id);
  if (it == cellFactories_.end()) {
    std::fprintf(stderr,
                 "could not dequeue a view of kind: UICollectionElementKindCell with identifier %s "
                 "- must register a nib or a class for the identifier\n",
                 id.c_str());
    std::abort();
  }
  auto cell = it->second();
  // The identifier must be set, because it forms the pool key when the cell is taken off screen.
  cell->setReuseIdentifier(id);
  return cell;
}

std::shared_ptr<CollectionReusableView> CollectionView::dequeueReusableSupplementaryView(
    const std::string& kind, const std::string& id, IndexPath) {
  auto& pool = pool_[kind + "/" + id];
  if (!pool.empty()) {
    auto view = pool.back();
    pool.pop_back();
    view->prepareForReuse();
    return view;
  }
  auto it = viewFactories_.find(kind + "/" + id);
  if (it == viewFactories_.end()) {
    std::fprintf(stderr,
                 "could not dequeue a view of kind: %s with identifier %s - must register a nib or "
                 "a class for the identifier\n",
                 kind.c_str(), id.c_str());
    std::abort();
  }
  auto view = it->second();
  view->setReuseIdentifier(id);
  return view;
}

int CollectionView::numberOfItems(int section) const {
  return section >= 0 && section < numberOfSections() ? items_[static_cast<size_t>(section)] : 0;
}

// Every shown view goes back to its pool and the selection is lost. Without a data source there
// are no sections, and negative counts are taken as zero.
void CollectionView::reloadData() {
  loaded_ = true;
  items_.clear();
  if (auto source = dataSource.lock()) {
    const int sections = std::max(0, source->numberOfSections(*this));
    for (int s = 0; s < sections; ++s)
      items_.push_back(std::max(0, source->numberOfItems(*this, s)));
  }
  for (auto& [p, cell] : cells_) {
    cell->removeFromSuperview();
    pool_["cell/" + cell->reuseIdentifier()].push_back(cell);
  }
  cells_.clear();
  for (auto& [key, view] : views_) {
    view->removeFromSuperview();
    pool_[key.first + "/" + view->reuseIdentifier()].push_back(view);
  }
  views_.clear();
  selected_.clear();
  needsPrepare_ = true;
  setNeedsLayout();
}

void CollectionView::prepareIfNeeded() {
  // The first layout pass loads the data, so an explicit reloadData() is not needed to begin with.
  if (!loaded_) reloadData();
  if (!needsPrepare_ || !layout_) return;
  // Cleared before prepare(), so a reload made during it leaves the flag set for the next pass.
  needsPrepare_ = false;
  layout_->prepare();
  setContentSize(layout_->collectionViewContentSize());
}

void CollectionView::setBounds(const Rect& b) {
  // Saved before the base class changes the bounds, so that a call with the same rectangle does
  // not ask the layout.
  const Rect old = bounds();
  ScrollView::setBounds(b);
  if (layout_ && old != b && layout_->shouldInvalidateLayout(b)) layoutInvalidated();
}

// Brings the views on screen in line with the layout: collect what is wanted, recycle what is not,
// then create what is lacking.
void CollectionView::updateVisible() {
  if (!layout_) return;
  auto source = dataSource.lock();
  auto d = collectionDelegate_.lock();
  const auto attributes = layout_->layoutAttributesForElements(bounds());
  std::map<IndexPath, LayoutAttributesPtr> wantedCells;
  std::map<std::pair<std::string, IndexPath>, LayoutAttributesPtr> wantedViews;
  for (const auto& a : attributes) {
    // Hidden elements are left out of the wanted set, so their views are recycled like those
    // scrolled away.
    if (!a || a->isHidden) continue;
    if (a->category == CollectionViewLayoutAttributes::Category::cell)
      wantedCells[a->indexPath] = a;
    else
      wantedViews[{a->elementKind, a->indexPath}] = a;
  }
  // Recycling comes before creation, so a cell that leaves in this pass can be dequeued for one
  // that enters in the same pass.
  for (auto it = cells_.begin(); it != cells_.end();) {
    if (!wantedCells.count(it->first)) {
      it->second->removeFromSuperview();
      pool_["cell/" + it->second->reuseIdentifier()].push_back(it->second);
      it = cells_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = views_.begin(); it != views_.end();) {
    if (!wantedViews.count(it->first)) {
      it->second->removeFromSuperview();
      pool_[it->first.first + "/" + it->second->reuseIdentifier()].push_back(it->second);
      it = views_.erase(it);
    } else {
      ++it;
    }
  }
  // Without a data source, unwanted views have still been removed, but no new ones can be made.
  if (!source) return;
  for (const auto& [path, a] : wantedCells) {
    // Indexing inserts a null entry for a new path, which marks it as fresh. If the source returns
    // nothing, the entry is erased again and the next pass asks once more.
    auto& cell = cells_[path];
    const bool fresh = !cell;
    if (fresh) cell = source->cellForItem(*this, path);
    if (!cell) {
      cells_.erase(path);
      continue;
    }
    // Applied on every pass, so cells already shown move when the layout changes; the steps for
    // fresh cells run once per appearance.
    cell->setFrame(a->frame);
    cell->setAlpha(a->alpha);
    if (fresh) {
      // A recycled cell may still carry the state of its former item, so selection is set from
      // selected_ either way.
      cell->setSelected(std::find(selected_.begin(), selected_.end(), path) != selected_.end());
      // Index 0 is the back, which keeps cells beneath the headers and footers that are added on
      // top.
      insertSubview(cell, 0);
      if (d) d->willDisplayCell(*this, *cell, path);
    }
  }
  for (const auto& [key, a] : wantedViews) {
    auto& view = views_[key];
    const bool fresh = !view;
    if (fresh) view = source->viewForSupplementaryElement(*this, key.first, key.second);
    if (!view) {
      views_.erase(key);
      continue;
    }
    view->setFrame(a->frame);
    if (fresh) {
      addSubview(view);
      if (d) d->willDisplaySupplementaryView(*this, *view, key.first, key.second);
    }
  }
}

void CollectionView::layoutSubviews() {
  ScrollView::layoutSubviews();
  prepareIfNeeded();
  updateVisible();
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() const {
  std::vector<IndexPath> out;
  for (const auto& [p, cell] : cells_) out.push_back(p);
  return out;
}

std::vector<std::shared_ptr<CollectionViewCell>> CollectionView::visibleCells() const {
  std::vector<std::shared_ptr<CollectionViewCell>> out;
  for (const auto& [p, cell] : cells_) out.push_back(cell);
  return out;
}

// Null for an item that is not on screen, even if it exists in the data.
std::shared_ptr<CollectionViewCell> CollectionView::cellForItem(IndexPath p) const {
  auto it = cells_.find(p);
  return it == cells_.end() ? nullptr : it->second;
}

std::shared_ptr<CollectionReusableView> CollectionView::supplementaryView(const std::string& kind,
                                                                          IndexPath p) const {
  auto it = views_.find({kind, p});
  return it == views_.end() ? nullptr : it->second;
}

void CollectionView::scrollToItem(IndexPath p, ScrollPosition position, bool animated) {
  // Item frames exist only after the layout is prepared, so a scroll requested before the first
  // layout pass works too.
  prepareIfNeeded();
  if (!layout_) return;
  auto a = layout_->layoutAttributesForItem(p);
  if (!a) return;
  const Rect b = bounds();
  Point target = contentOffset();
  switch (position) {
    case ScrollPosition::left:
      target.x = a->frame.minX();
      break;
    case ScrollPosition::centeredHorizontally:
      // An item from 300 to 400 has its middle at 350; in bounds 200 wide the offset becomes 250.
      // Each case changes one axis and keeps the other.
      target.x = a->frame.midX() - b.width() / 2;
      break;
    case ScrollPosition::right:
      target.x = a->frame.maxX() - b.width();
      break;
    case ScrollPosition::top:
      target.y = a->frame.minY();
      break;
    case ScrollPosition::centeredVertically:
      target.y = a->frame.midY() - b.height() / 2;
      break;
    case ScrollPosition::bottom:
      target.y = a->frame.maxY() - b.height();
      break;
  }
  const Point lo = minimumContentOffset(), hi = maximumContentOffset();
  // Items near either end cannot always reach the requested position, so the offset is held within
  // the limits. std::clamp requires lo to be no greater than hi.
  target = {std::clamp(target.x, lo.x, hi.x), std::clamp(target.y, lo.y, hi.y)};
  setContentOffset(target, animated);
  layoutIfNeeded();
}

// Holds one selection at a time. An empty path does nothing and does not clear the selection. An
// item off screen is only noted in selected_, and its cell is marked when updateVisible() creates
// it.
void CollectionView::selectItem(std::optional<IndexPath> p, bool) {
  if (!p) return;
  if (std::find(selected_.begin(), selected_.end(), *p) == selected_.end()) {
    for (auto& old : selected_)
      if (auto cell = cellForItem(old)) cell->setSelected(false);
    selected_ = {*p};
  }
  if (auto cell = cellForItem(*p)) cell->setSelected(true);
}

void CollectionView::deselectItem(IndexPath p, bool) {
  std::erase(selected_, p);
  if (auto cell = cellForItem(p)) cell->setSelected(false);
}

// Searches only the cells on screen; the point must be in this view's own coordinates, like the
// cells' frames.
std::optional<IndexPath> CollectionView::indexPathForItem(Point point) const {
  for (const auto& [p, cell] : cells_)
    if (cell->frame().contains(point)) return p;
  return std::nullopt;
}

void CollectionView::touchesEnded(const TouchSet& touches, const Event* event) {
  ScrollView::touchesEnded(touches, event);
  if (!allowsSelection || touches.empty()) return;
  const auto p = indexPathForItem(touches.front()->location(this));
  if (!p) return;
  // selectItem() does not tell the delegate, so selection made from code stays silent and only a
  // touch reports it. Touching an item already selected reports it again.
  selectItem(p, false);
  if (auto d = collectionDelegate_.lock()) d->didSelectItem(*this, *p);
}

}  // namespace platform::ui
