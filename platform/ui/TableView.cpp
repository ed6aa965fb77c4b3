/*
 * Lays out the rows of a scrolling table, recycles their cells, and gives a cell its accessory,
 * separator and selection background. reloadData asks the data source and delegate for counts,
 * heights and header views, and geometry queries, hit tests and scrolling then work from the
 * stored numbers. A layout pass runs updateVisibleCells, which pools cells that left the bounds
 * and asks the data source for rows that came in; dequeueReusableCell hands pooled cells out
 * again. Selection and highlight are kept as index paths and pushed to a cell when the row has
 * one. New counts or heights show only after another reloadData.
 */
#include "platform/ui/TableView.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/ui/Event.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TextMeasurer.h"

namespace platform::ui {
namespace {

// A checkmark in the tint colour or a grey disclosure chevron.
class AccessoryMark : public View {
 public:
  explicit AccessoryMark(TableViewCell::AccessoryType type)
      : View(Rect{0, 0, type == TableViewCell::AccessoryType::checkmark ? 14.0 : 8.0, 14}),
        type_(type) {
    // The strokes cover only part of the box, so what lies behind has to be drawn too.
    isOpaque = false;
    setUserInteractionEnabled(false);
  }
  std::string className() const override { return "AccessoryMark"; }
  void draw(GraphicsContext& context, const Rect&) override {
    const Rect b = bounds();
    if (type_ == TableViewCell::AccessoryType::checkmark) {
      Path path;
      // Points stay 1 inside the box because a stroke 2 wide reaches 1 to each side. In the 14 by
      // 14 box they are (1, 7), (5.6, 12) and (13, 1).
      path.moveTo({b.minX() + 1, b.midY()});
      path.lineTo({b.minX() + b.width() * 0.4, b.maxY() - 2});
      path.lineTo({b.maxX() - 1, b.minY() + 1});
      context.strokePath(path, tintColor(), 2, LineCap::round);
    } else {
      Path path;
      path.moveTo({b.minX() + 1, b.minY() + 1});
      path.lineTo({b.maxX() - 1, b.midY()});
      path.lineTo({b.minX() + 1, b.maxY() - 1});
      context.strokePath(path, Color::systemGray(), 2, LineCap::round);
    }
  }

 private:
  TableViewCell::AccessoryType type_;
};

}  // namespace

TableViewCell::TableViewCell(std::string reuseIdentifier)
    : View(Rect{0, 0, 320, 44}), reuseIdentifier_(std::move(reuseIdentifier)) {
  contentView_ = std::make_shared<View>(bounds());
  contentView_->autoresizingMask =
      AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight;
  // Added before the separator, so that the line draws over the content. showSelection inserts its
  // background at index 0, beneath both.
  addSubview(contentView_);
  separatorView_ = std::make_shared<View>();
  separatorView_->setBackgroundColor(Color::separator());
  separatorView_->setUserInteractionEnabled(false);
  separatorView_->setHidden(true);
  addSubview(separatorView_);
  setBackgroundColor(Color::systemBackground());
}

// The table calls this for its visible cells on every update, so each value is compared first and
// an unchanged cell is left alone. Only a new inset moves the line and needs a layout.
void TableViewCell::setSeparator(bool visible, const Color& color, const EdgeInsets& tableInset) {
  if (separatorView_->isHidden() != !visible) separatorView_->setHidden(!visible);
  if (separatorView_->backgroundColor() != color) separatorView_->setBackgroundColor(color);
  if (tableInset_ != tableInset) {
    tableInset_ = tableInset;
    setNeedsLayout();
  }
}

// Works out which background should be showing and swaps it for the one that is. Selected and
// highlighted share one background, and a null wanted just removes the old one. A
// selectedBackgroundView assigned while the cell is already selected is picked up at the next
// change of either state.
void TableViewCell::showSelection() {
  const bool shown = (selected_ || highlighted_) && selectionStyle != SelectionStyle::none;
  std::shared_ptr<View> wanted;
  if (shown) {
    if (selectedBackgroundView) {
      wanted = selectedBackgroundView;
    } else {
      // Built at the first selection and kept, so a cell that is never selected has no such view.
      if (!defaultSelectedBackground_) {
        defaultSelectedBackground_ = std::make_shared<View>();
        defaultSelectedBackground_->setBackgroundColor(Color::tertiarySystemFill());
      }
      wanted = defaultSelectedBackground_;
    }
  }
  if (shownSelectedBackground_ != wanted) {
    if (shownSelectedBackground_) shownSelectedBackground_->removeFromSuperview();
    shownSelectedBackground_ = wanted;
    if (wanted) {
      wanted->setFrame(bounds());
      insertSubview(wanted, 0);
    }
  }
  setNeedsDisplay();
}

const std::shared_ptr<Label>& TableViewCell::textLabel() {
  if (!textLabel_) {
    textLabel_ = std::make_shared<Label>();
    contentView_->addSubview(textLabel_);
    setNeedsLayout();
  }
  return textLabel_;
}

// Passing null removes the view, and the next layout then brings back the mark for accessoryType.
void TableViewCell::setAccessoryView(std::shared_ptr<View> view) {
  if (accessoryView_) accessoryView_->removeFromSuperview();
  accessoryView_ = std::move(view);
  if (accessoryView_) addSubview(accessoryView_);
  setNeedsLayout();
}

void TableViewCell::setSelected(bool selected, bool) {
  selected_ = selected;
  showSelection();
}

void TableViewCell::setHighlighted(bool highlighted, bool) {
  highlighted_ = highlighted;
  showSelection();
}

void TableViewCell::layoutSubviews() {
  View::layoutSubviews();
  const Rect b = bounds();
  // The accessory type draws a mark of its own unless a view is given.
  const AccessoryType wantedMark = accessoryView_ ? AccessoryType::none : accessoryType;
  // markType_ remembers what the present mark was built for, so the mark is rebuilt only when the
  // wanted type changes, not on every pass.
  if (wantedMark != markType_) {
    if (accessoryMark_) accessoryMark_->removeFromSuperview();
    accessoryMark_ =
        wantedMark == AccessoryType::none ? nullptr : std::make_shared<AccessoryMark>(wantedMark);
    if (accessoryMark_) addSubview(accessoryMark_);
    markType_ = wantedMark;
  }
  double contentWidth = b.width();
  // At most one of the two is set here, since a custom view makes the wanted mark none. In a 320
  // by 44 cell a 14 by 14 checkmark lands at x = 320 - 16 - 14 = 290, y = 15. The content is then
  // 290 wide and the label 290 - 32 = 258.
  for (const auto& accessory : {accessoryView_, accessoryMark_}) {
    if (!accessory) continue;
    const Rect a = accessory->frame();
    accessory->setFrame(
        {b.maxX() - 16 - a.width(), (b.height() - a.height()) / 2, a.width(), a.height()});
    contentWidth = accessory->frame().minX();
  }
  if (shownSelectedBackground_) shownSelectedBackground_->setFrame(b);
  // One device pixel high, at the bottom, inset from the sides.
  const EdgeInsets inset = separatorInset.value_or(tableInset_);
  // A scale of 3 gives a third of a point. The floor of 1 keeps a scale of 0 from dividing by
  // zero.
  const double hairline = 1 / std::max(1.0, traitCollection().displayScale);
  separatorView_->setFrame({b.minX() + inset.left, b.maxY() - hairline,
                            std::max(0.0, b.width() - inset.left - inset.right), hairline});
  // An accessory or mark added later would otherwise lie over the line. The list can't be empty,
  // as the constructor adds two subviews.
  if (subviews().back() != separatorView_) bringSubviewToFront(separatorView_.get());
  contentView_->setFrame({0, 0, contentWidth, b.height()});
  if (textLabel_) textLabel_->setFrame({16, 0, std::max(0.0, contentWidth - 32), b.height()});
}

// The heights are chosen from the parameter, because style_ is declared after them and so isn't
// initialised yet at that point.
TableView::TableView(const Rect& frame, Style style)
    : ScrollView(frame),
      sectionHeaderHeight(style == Style::plain ? 0 : 35),
      sectionFooterHeight(style == Style::plain ? 0 : 17),
      style_(style) {
  setBackgroundColor(style == Style::plain ? Color::systemBackground()
                                           : Color::systemGroupedBackground());
}

// The delegate is stored twice: typed for the table's own questions, and in the inherited member
// for scroll events. Setting only one would split the two roles.
void TableView::setDelegate(const std::shared_ptr<TableViewDelegate>& d) {
  tableDelegate_ = d;
  delegate = d;
}

void TableView::registerCell(const std::string& id, CellFactory factory) {
  factories_[id] = std::move(factory);
}

// Takes the most recently pooled cell first and falls back to the registered factory. Only a
// pooled cell gets prepareForReuse. A new one is stamped with the id, so that it later returns to
// this same pool. The result is null if the pool is empty and no factory is registered or the
// factory returns null.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& id) {
  auto& pool = pool_[id];
  if (!pool.empty()) {
    auto cell = pool.back();
    pool.pop_back();
    cell->prepareForReuse();
    return cell;
  }
  auto it = factories_.find(id);
  if (it == factories_.end()) return nullptr;
  auto cell = it->second();
  if (cell) cell->setReuseIdentifier(id);
  return cell;
}

// For callers that treat a missing cell as a programming error: it never returns null but ends the
// process. The index path plays no part in the choice.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& id, IndexPath) {
  auto cell = dequeueReusableCell(id);
  if (!cell) {
    std::fprintf(stderr,
                 "unable to dequeue a cell with identifier %s - must register a nib or a class "
                 "for the identifier\n",
                 id.c_str());
    std::abort();
  }
  return cell;
}

int TableView::numberOfRows(int section) const {
  return section >= 0 && section < numberOfSections() ? rows_[static_cast<size_t>(section)] : 0;
}

// Walks the sections from top to bottom with a running y and records where everything lies. In the
// grouped style with default heights, a first section of two rows has its header at 0, rows at 35
// and 79 and its footer at 123; the next section starts at 140. With no data source the table has
// no sections. A height from the delegate wins over the table's own.
void TableView::computeLayout() {
  auto source = dataSource.lock();
  auto d = tableDelegate_.lock();
  rows_.clear();
  sections_.clear();
  footers_.clear();
  const int sections = source ? source->numberOfSections(*this) : 0;
  const TextMeasurer& m = Context::current().textMeasurer();
  double y = tableHeaderView ? tableHeaderView->frame().height() : 0;
  for (int s = 0; s < sections; ++s) {
    SectionLayout layout;
    // A negative count is taken as no rows, so rows_ and rowTops stay in step.
    const int rows = std::max(0, source->numberOfRows(*this, s));
    rows_.push_back(rows);
    auto footerTitle = source->titleForFooter(*this, s);
    footers_.push_back(footerTitle);
    layout.headerTop = y;
    layout.header =
        d ? d->heightForHeader(*this, s).value_or(sectionHeaderHeight) : sectionHeaderHeight;
    y += layout.header;
    for (int r = 0; r < rows; ++r) {
      const double h = d ? d->heightForRow(*this, {s, r}).value_or(rowHeight) : rowHeight;
      layout.rowTops.push_back(y);
      layout.rowHeights.push_back(h);
      y += h;
    }
    double footer = sectionFooterHeight;
    if (footerTitle) {
      // Footer text wraps in the grouped style's 13-point font.
      const Font font = Font::systemFont(13);
      // In a table 320 wide the text wraps at 280. Text measured 32 high gives max(17, 46) = 46 in
      // the grouped style, and a height from the delegate still replaces it.
      footer =
          std::max(footer, m.boundingSize(*footerTitle, font, bounds().width() - 40).height + 14);
    }
    layout.footer = d ? d->heightForFooter(*this, s).value_or(footer) : footer;
    y += layout.footer;
    sections_.push_back(layout);
  }
  if (tableFooterView) y += tableFooterView->frame().height();
  setContentSize({bounds().width(), y});
}

std::optional<std::string> TableView::footerTitle(int section) const {
  return section >= 0 && static_cast<size_t>(section) < footers_.size()
             ? footers_[static_cast<size_t>(section)]
             : std::nullopt;
}

// An index path outside the last layout gives an empty rect at the origin, so a caller that needs
// a real row must check first.
Rect TableView::rectForRow(IndexPath p) const {
  if (p.section < 0 || static_cast<size_t>(p.section) >= sections_.size()) return {};
  const auto& s = sections_[static_cast<size_t>(p.section)];
  if (p.item < 0 || static_cast<size_t>(p.item) >= s.rowTops.size()) return {};
  return {0, s.rowTops[static_cast<size_t>(p.item)], bounds().width(),
          s.rowHeights[static_cast<size_t>(p.item)]};
}

// Adds up the row heights to find the footer's top, so a section without rows has it right under
// the header.
Rect TableView::rectForFooter(int section) const {
  if (section < 0 || static_cast<size_t>(section) >= sections_.size()) return {};
  const auto& s = sections_[static_cast<size_t>(section)];
  double top = s.headerTop + s.header;
  for (double h : s.rowHeights) top += h;
  return {0, top, bounds().width(), s.footer};
}

// Old cells are pooled before anything is asked, so the data source can be given them back in the
// same call. The layout has to exist before header views are fetched, one section at a time, and
// before cells are placed. selected_ is left as it was, so the same index path stays selected even
// if its content changed.
void TableView::reloadData() {
  loaded_ = true;
  for (auto& [path, cell] : visible_) {
    cell->removeFromSuperview();
    pool_[cell->reuseIdentifier()].push_back(cell);
  }
  visible_.clear();
  for (auto& [section, header] : headerViews_) header->removeFromSuperview();
  headerViews_.clear();
  computeLayout();
  if (auto d = tableDelegate_.lock()) {
    for (int s = 0; s < static_cast<int>(sections_.size()); ++s)
      if (auto header = d->viewForHeader(*this, s)) headerViews_[s] = std::move(header);
  }
  updateVisibleCells();
}

// Row tops are compared with the bounds directly, so the bounds' origin must be the scroll offset.
// Rows that only touch an edge don't count: with rows 44 high and bounds from 44 to 144, row 0 is
// out and rows 1 to 3 are in. Rows without height are skipped.
std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
  std::vector<IndexPath> out;
  const Rect visible = bounds();
  for (size_t s = 0; s < sections_.size(); ++s)
    for (size_t r = 0; r < sections_[s].rowTops.size(); ++r) {
      const double top = sections_[s].rowTops[r], h = sections_[s].rowHeights[r];
      if (h > 0 && top < visible.maxY() && top + h > visible.minY())
        out.push_back({static_cast<int>(s), static_cast<int>(r)});
    }
  return out;
}

void TableView::updateVisibleCells() {
  auto source = dataSource.lock();
  const auto wanted = indexPathsForVisibleRows();
  // Leaving cells are pooled first, so that rows coming in below can reuse them in the same pass.
  for (auto it = visible_.begin(); it != visible_.end();) {
    if (std::find(wanted.begin(), wanted.end(), it->first) == wanted.end()) {
      it->second->removeFromSuperview();
      pool_[it->second->reuseIdentifier()].push_back(it->second);
      it = visible_.erase(it);
    } else {
      ++it;
    }
  }
  if (!source) return;
  for (const auto& path : wanted) {
    // Makes an empty slot if the row has no cell yet. The slot is erased again when the data
    // source gives null, since other methods use the stored cells without a null check; the row is
    // then asked for again on the next pass.
    auto& cell = visible_[path];
    const bool fresh = !cell;
    if (fresh) cell = source->cellForRow(*this, path);
    if (!cell) {
      visible_.erase(path);
      continue;
    }
    cell->setFrame(rectForRow(path));
    cell->setSeparator(separatorStyle != SeparatorStyle::none,
                       separatorColor.value_or(Color::separator()), separatorInset);
    if (fresh) {
      // A reused cell may still carry another row's selection, so the state is set either way,
      // before the delegate sees the cell.
      cell->setSelected(selected_ == path, false);
      // Index 0 puts the cell beneath the headers and whatever else is already in the table.
      insertSubview(cell, 0);
      if (auto d = tableDelegate_.lock()) d->willDisplay(*this, *cell, path);
    }
  }
  // Headers sit over the rows, so that a row scrolled under one is hidden.
  // In the plain style a section's header stays at the top while its rows
  // scroll past, until the section's end pushes it up.
  for (auto& [section, header] : headerViews_) {
    const auto& layout = sections_.at(static_cast<size_t>(section));
    double top = layout.headerTop;
    if (style_ == Style::plain) {
      const double sectionEnd = layout.rowTops.empty()
                                    ? layout.headerTop + layout.header
                                    : layout.rowTops.back() + layout.rowHeights.back();
      // Take a header 30 high at 0 and rows ending at 118. At offset 50 it sits at 50; at offset
      // 100 it is held at 118 - 30 = 88; at -20 it stays at 0.
      top = std::max(top, std::min(contentOffset().y, sectionEnd - layout.header));
    }
    const Rect frame{0, top, bounds().width(), layout.header};
    if (header->frame() != frame) header->setFrame(frame);
    if (header->superviewRaw() != this) addSubview(header);
  }
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const {
  std::vector<std::shared_ptr<TableViewCell>> out;
  for (const auto& [path, cell] : visible_) out.push_back(cell);
  return out;
}

// Looks only among the cells in place and never asks the data source, so a row scrolled out of
// view gives null.
std::shared_ptr<TableViewCell> TableView::cellForRow(IndexPath p) const {
  auto it = visible_.find(p);
  return it == visible_.end() ? nullptr : it->second;
}

// The point is in content coordinates and its x is ignored. A row owns its top edge but not its
// bottom one, so with rows 44 high from 0, y = 44 is row 1. Headers and footers give no row.
std::optional<IndexPath> TableView::indexPathForRow(Point point) const {
  for (size_t s = 0; s < sections_.size(); ++s)
    for (size_t r = 0; r < sections_[s].rowTops.size(); ++r) {
      const double top = sections_[s].rowTops[r];
      if (point.y >= top && point.y < top + sections_[s].rowHeights[r])
        return IndexPath{static_cast<int>(s), static_cast<int>(r)};
    }
  return std::nullopt;
}

void TableView::layoutSubviews() {
  ScrollView::layoutSubviews();
  // The first pass loads the data, so a table works without an explicit reloadData.
  if (!loaded_) {
    reloadData();
    return;
  }
  updateVisibleCells();
}

// Keeps a single selection and doesn't call the delegate. An index path out of view is stored all
// the same, and its cell is marked when updateVisibleCells brings it in. No index path clears the
// selection without scrolling.
void TableView::selectRow(std::optional<IndexPath> p, bool animated, ScrollPosition position) {
  if (selected_ && selected_ != p)
    if (auto cell = cellForRow(*selected_)) cell->setSelected(false, animated);
  selected_ = p;
  if (!p) return;
  if (auto cell = cellForRow(*p)) cell->setSelected(true, animated);
  if (position != ScrollPosition::none) scrollToRow(*p, position, animated);
}

// The stored selection is cleared only if it is this row; another row's selection stays.
void TableView::deselectRow(IndexPath p, bool animated) {
  if (auto cell = cellForRow(p)) cell->setSelected(false, animated);
  if (selected_ == p) selected_.reset();
}

void TableView::scrollToRow(IndexPath p, ScrollPosition position, bool animated) {
  const Rect r = rectForRow(p);
  const double h = bounds().height();
  double y = contentOffset().y;
  switch (position) {
    case ScrollPosition::top:
      y = r.minY();
      break;
    case ScrollPosition::middle:
      y = r.midY() - h / 2;
      break;
    case ScrollPosition::bottom:
      y = r.maxY() - h;
      break;
    case ScrollPosition::none:
      scrollRectToVisible(r, animated);
      return;
  }
  const Point lo = minimumContentOffset(), hi = maximumContentOffset();
  // A row from 880 to 924 centred in a height of 400 wants offset 902 - 200 = 702. If the largest
  // offset is 600, it becomes 600. std::clamp needs the lower limit not to exceed the upper one.
  setContentOffset({contentOffset().x, std::clamp(y, lo.y, hi.y)}, animated);
}

void TableView::touchesBegan(const TouchSet& touches, const Event* event) {
  View::touchesBegan(touches, event);
  if (!allowsSelection || touches.empty()) return;
  highlighted_ = indexPathForRow(touches.front()->location(this));
  if (highlighted_)
    if (auto cell = cellForRow(*highlighted_)) cell->setHighlighted(true, false);
}

void TableView::touchesCancelled(const TouchSet& touches, const Event* event) {
  View::touchesCancelled(touches, event);
  if (highlighted_)
    if (auto cell = cellForRow(*highlighted_)) cell->setHighlighted(false, false);
  highlighted_.reset();
}

void TableView::touchesEnded(const TouchSet& touches, const Event* event) {
  ScrollView::touchesEnded(touches, event);
  // The cell is looked up again by index path, as scrolling may have recycled the one first
  // highlighted. This comes before the allowsSelection test, so turning selection off during a
  // touch leaves no highlight behind.
  if (highlighted_)
    if (auto cell = cellForRow(*highlighted_)) cell->setHighlighted(false, false);
  highlighted_.reset();
  if (!allowsSelection || touches.empty()) return;
  const auto path = indexPathForRow(touches.front()->location(this));
  if (!path) return;
  // Selecting first lets the delegate read the new selection inside didSelectRow.
  selectRow(path, false, ScrollPosition::none);
  if (auto d = tableDelegate_.lock()) d->didSelectRow(*this, *path);
}

}  // namespace platform::ui
