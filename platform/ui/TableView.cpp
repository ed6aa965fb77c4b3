#include "platform/ui/TableView.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/ui/Event.h"
#include "platform/ui/TextMeasurer.h"

namespace platform::ui {

TableViewCell::TableViewCell(std::string reuseIdentifier)
    : View(Rect{0, 0, 320, 44}), reuseIdentifier_(std::move(reuseIdentifier)) {
  contentView_ = std::make_shared<View>(bounds());
  contentView_->autoresizingMask =
      AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight;
  addSubview(contentView_);
  setBackgroundColor(Color::systemBackground());
}

const std::shared_ptr<Label>& TableViewCell::textLabel() {
  if (!textLabel_) {
    textLabel_ = std::make_shared<Label>();
    contentView_->addSubview(textLabel_);
    setNeedsLayout();
  }
  return textLabel_;
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> view) {
  if (accessoryView_) accessoryView_->removeFromSuperview();
  accessoryView_ = std::move(view);
  if (accessoryView_) addSubview(accessoryView_);
  setNeedsLayout();
}

void TableViewCell::setSelected(bool selected, bool) {
  selected_ = selected;
  setNeedsDisplay();
}

void TableViewCell::setHighlighted(bool highlighted, bool) {
  highlighted_ = highlighted;
  setNeedsDisplay();
}

void TableViewCell::layoutSubviews() {
  View::layoutSubviews();
  const Rect b = bounds();
  double contentWidth = b.width();
  if (accessoryView_) {
    const Rect a = accessoryView_->frame();
    accessoryView_->setFrame(
        {b.maxX() - 16 - a.width(), (b.height() - a.height()) / 2, a.width(), a.height()});
    contentWidth = accessoryView_->frame().minX();
  }
  contentView_->setFrame({0, 0, contentWidth, b.height()});
  if (textLabel_) textLabel_->setFrame({16, 0, std::max(0.0, contentWidth - 32), b.height()});
}

TableView::TableView(const Rect& frame, Style style)
    : ScrollView(frame),
      sectionHeaderHeight(style == Style::plain ? 0 : 35),
      sectionFooterHeight(style == Style::plain ? 0 : 17),
      style_(style) {
  setBackgroundColor(style == Style::plain ? Color::systemBackground()
                                           : Color::systemGroupedBackground());
}

void TableView::setDelegate(const std::shared_ptr<TableViewDelegate>& d) {
  tableDelegate_ = d;
  delegate = d;
}

void TableView::registerCell(const std::string& id, CellFactory factory) {
  factories_[id] = std::move(factory);
}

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

Rect TableView::rectForRow(IndexPath p) const {
  if (p.section < 0 || static_cast<size_t>(p.section) >= sections_.size()) return {};
  const auto& s = sections_[static_cast<size_t>(p.section)];
  if (p.item < 0 || static_cast<size_t>(p.item) >= s.rowTops.size()) return {};
  return {0, s.rowTops[static_cast<size_t>(p.item)], bounds().width(),
          s.rowHeights[static_cast<size_t>(p.item)]};
}

Rect TableView::rectForFooter(int section) const {
  if (section < 0 || static_cast<size_t>(section) >= sections_.size()) return {};
  const auto& s = sections_[static_cast<size_t>(section)];
  double top = s.headerTop + s.header;
  for (double h : s.rowHeights) top += h;
  return {0, top, bounds().width(), s.footer};
}

void TableView::reloadData() {
  loaded_ = true;
  for (auto& [path, cell] : visible_) {
    cell->removeFromSuperview();
    pool_[cell->reuseIdentifier()].push_back(cell);
  }
  visible_.clear();
  computeLayout();
  updateVisibleCells();
}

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
    auto& cell = visible_[path];
    const bool fresh = !cell;
    if (fresh) cell = source->cellForRow(*this, path);
    if (!cell) {
      visible_.erase(path);
      continue;
    }
    cell->setFrame(rectForRow(path));
    if (fresh) {
      cell->setSelected(selected_ == path, false);
      insertSubview(cell, 0);
      if (auto d = tableDelegate_.lock()) d->willDisplay(*this, *cell, path);
    }
  }
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const {
  std::vector<std::shared_ptr<TableViewCell>> out;
  for (const auto& [path, cell] : visible_) out.push_back(cell);
  return out;
}

std::shared_ptr<TableViewCell> TableView::cellForRow(IndexPath p) const {
  auto it = visible_.find(p);
  return it == visible_.end() ? nullptr : it->second;
}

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
  if (!loaded_) {
    reloadData();
    return;
  }
  updateVisibleCells();
}

void TableView::selectRow(std::optional<IndexPath> p, bool animated, ScrollPosition position) {
  if (selected_ && selected_ != p)
    if (auto cell = cellForRow(*selected_)) cell->setSelected(false, animated);
  selected_ = p;
  if (!p) return;
  if (auto cell = cellForRow(*p)) cell->setSelected(true, animated);
  if (position != ScrollPosition::none) scrollToRow(*p, position, animated);
}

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
  setContentOffset({contentOffset().x, std::clamp(y, lo.y, hi.y)}, animated);
}

void TableView::touchesEnded(const TouchSet& touches, const Event* event) {
  ScrollView::touchesEnded(touches, event);
  if (!allowsSelection || touches.empty()) return;
  const auto path = indexPathForRow(touches.front()->location(this));
  if (!path) return;
  selectRow(path, false, ScrollPosition::none);
  if (auto d = tableDelegate_.lock()) d->didSelectRow(*this, *path);
}

}  // namespace platform::ui
