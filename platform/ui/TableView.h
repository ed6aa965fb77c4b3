/*
 * Declares a recycling table, its cell, and the two interfaces through which an app fills and
 * steers it. The data source must supply row counts and cells, while the delegate's answers are
 * optional and fall back to the table's own properties. The table refers to both weakly, so their
 * owner has to keep them alive, but shares ownership of its cells, whether in view or pooled. A
 * cell keeps its own selected and highlighted state, which the table sets.
 */
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/IndexPath.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"

namespace platform::ui {

class TableView;

// One row. Views belonging to the row's content go into contentView, which layoutSubviews narrows
// to make room for an accessory; the separator and selection background are siblings of it.
class TableViewCell : public View {
 public:
  enum class SelectionStyle { none = 0, blue = 1, gray = 2, defaultStyle = 3 };
  enum class AccessoryType { none = 0, disclosureIndicator = 1, checkmark = 3 };

  explicit TableViewCell(std::string reuseIdentifier = "");
  std::string className() const override { return "TableViewCell"; }

  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  // The identifier names the pool the cell goes to when it leaves the screen, so changing it moves
  // the cell to another pool at that time.
  void setReuseIdentifier(std::string id) { reuseIdentifier_ = std::move(id); }
  const std::shared_ptr<View>& contentView() const { return contentView_; }
  // Made on first use.
  const std::shared_ptr<Label>& textLabel();
  std::shared_ptr<View> accessoryView() const { return accessoryView_; }
  void setAccessoryView(std::shared_ptr<View> view);
  // Read during layoutSubviews, so a new value shows after the next layout. It has no effect while
  // an accessory view is set.
  AccessoryType accessoryType = AccessoryType::none;
  SelectionStyle selectionStyle = SelectionStyle::defaultStyle;
  // Replaces the default fill while the cell is selected or highlighted; it is resized to the
  // cell's bounds.
  std::shared_ptr<View> selectedBackgroundView;
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected, bool animated);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted, bool animated);
  // Called just before a pooled cell is handed out again. Override it to clear what the last row
  // left behind.
  virtual void prepareForReuse() {}
  // The table's inset until set here.
  std::optional<EdgeInsets> separatorInset;
  void layoutSubviews() override;
  // Set by the table: whether and how the line under the cell shows.
  void setSeparator(bool visible, const Color& color, const EdgeInsets& tableInset);
  const std::shared_ptr<View>& separatorView() const { return separatorView_; }
  // What stands in for the accessory type when no accessory view is set.
  std::shared_ptr<View> accessoryMark() const { return accessoryMark_; }

 private:
  void showSelection();
  std::string reuseIdentifier_;
  std::shared_ptr<View> contentView_;
  std::shared_ptr<View> separatorView_;
  std::shared_ptr<View> defaultSelectedBackground_;
  // The background now in the view tree, or null. It may be the default one or the caller's, and
  // is remembered so that the right view is removed even after selectedBackgroundView has changed.
  std::shared_ptr<View> shownSelectedBackground_;
  std::shared_ptr<View> accessoryMark_;
  // The type accessoryMark_ was built for, which can differ from accessoryType until the next
  // layout.
  AccessoryType markType_ = AccessoryType::none;
  EdgeInsets tableInset_{0, 15, 0, 0};
  std::shared_ptr<Label> textLabel_;
  std::shared_ptr<View> accessoryView_;
  bool selected_ = false;
  bool highlighted_ = false;
};

// The table asks for counts once per reload and for a cell whenever a row comes into view.
class TableViewDataSource {
 public:
  virtual ~TableViewDataSource() = default;
  virtual int numberOfSections(TableView&) { return 1; }
  virtual int numberOfRows(TableView&, int section) = 0;
  // May return null, which leaves the row's space empty. The table sets the frame, separator and
  // selection afterwards.
  virtual std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath indexPath) = 0;
  virtual std::optional<std::string> titleForHeader(TableView&, int section) {
    (void)section;
    return std::nullopt;
  }
  virtual std::optional<std::string> titleForFooter(TableView&, int section) {
    (void)section;
    return std::nullopt;
  }
};

class TableViewDelegate : public ScrollViewDelegate {
 public:
  // No value means the table's rowHeight. This is asked for every row at each reload, not only for
  // visible ones, so it should be cheap.
  virtual std::optional<double> heightForRow(TableView&, IndexPath indexPath) {
    (void)indexPath;
    return std::nullopt;
  }
  virtual std::optional<double> heightForHeader(TableView&, int section) {
    (void)section;
    return std::nullopt;
  }
  // A value given here also replaces the height worked out from the footer's title.
  virtual std::optional<double> heightForFooter(TableView&, int section) {
    (void)section;
    return std::nullopt;
  }
  // A view that fills the section's header space, above the rows; none
  // leaves the space empty.
  virtual std::shared_ptr<View> viewForHeader(TableView&, int section) {
    (void)section;
    return nullptr;
  }
  // Called after the cell has its frame and selection and is in the table, once each time it is
  // fetched for a row.
  virtual void willDisplay(TableView&, TableViewCell& cell, IndexPath indexPath) {
    (void)cell;
    (void)indexPath;
  }
  virtual void didSelectRow(TableView&, IndexPath indexPath) { (void)indexPath; }
  virtual void didDeselectRow(TableView&, IndexPath indexPath) { (void)indexPath; }
};

// Rows are laid out from their heights; only the rows in the visible bounds
// have cells, which are dequeued from a reuse pool per identifier.
class TableView : public ScrollView {
 public:
  enum class Style { plain = 0, grouped = 1, insetGrouped = 2 };
  enum class SeparatorStyle { none = 0, singleLine = 1 };
  enum class ScrollPosition { none = 0, top = 1, middle = 2, bottom = 3 };
  using CellFactory = std::function<std::shared_ptr<TableViewCell>()>;

  explicit TableView(const Rect& frame = {}, Style style = Style::plain);
  std::string className() const override { return "TableView"; }
  Style style() const { return style_; }

  std::weak_ptr<TableViewDataSource> dataSource;
  std::weak_ptr<TableViewDelegate> tableDelegate() const { return tableDelegate_; }
  void setDelegate(const std::shared_ptr<TableViewDelegate>& d);
  // This and the two section heights are defaults read at reload; changing them doesn't move rows
  // already laid out.
  double rowHeight = 44;
  double sectionHeaderHeight;
  double sectionFooterHeight;
  SeparatorStyle separatorStyle = SeparatorStyle::singleLine;
  std::optional<Color> separatorColor;
  EdgeInsets separatorInset{0, 15, 0, 0};
  bool allowsSelection = true;
  std::shared_ptr<View> tableHeaderView;
  std::shared_ptr<View> tableFooterView;

  // A class (factory) or a nib factory per reuse identifier.
  void registerCell(const std::string& reuseIdentifier, CellFactory factory);
  std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& reuseIdentifier,
                                                     IndexPath indexPath);
  std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& reuseIdentifier);

  void reloadData();
  int numberOfSections() const { return static_cast<int>(rows_.size()); }
  int numberOfRows(int section) const;
  Rect rectForRow(IndexPath indexPath) const;
  Rect rectForFooter(int section) const;
  std::optional<std::string> footerTitle(int section) const;
  std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
  std::vector<IndexPath> indexPathsForVisibleRows() const;
  std::shared_ptr<TableViewCell> cellForRow(IndexPath indexPath) const;
  std::optional<IndexPath> indexPathForRow(Point point) const;

  void selectRow(std::optional<IndexPath> indexPath, bool animated, ScrollPosition position);
  void deselectRow(IndexPath indexPath, bool animated);
  std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
  void scrollToRow(IndexPath indexPath, ScrollPosition position, bool animated);

  void layoutSubviews() override;
  // The row under a touch is highlighted from touch down until the touch
  // ends (and selects it) or is cancelled.
  void touchesBegan(const TouchSet& touches, const Event* event) override;
  void touchesEnded(const TouchSet& touches, const Event* event) override;
  void touchesCancelled(const TouchSet& touches, const Event* event) override;

 private:
  // One section's geometry in content coordinates. rowTops and rowHeights run in parallel, one
  // entry per row, and headerTop is where the section begins.
  struct SectionLayout {
    double headerTop, header, footer;
    std::vector<double> rowTops, rowHeights;
  };
  void computeLayout();
  void updateVisibleCells();

  Style style_;
  std::weak_ptr<TableViewDelegate> tableDelegate_;
  std::map<std::string, CellFactory> factories_;
  // Cells out of use, by reuse identifier. They are out of the view tree, and these lists keep
  // them alive.
  std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> pool_;
  // The cells now in the table, by row. A cell is either here or in pool_, not in both.
  std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
  // The delegate's section header views, by section, asked at each reload.
  std::map<int, std::shared_ptr<View>> headerViews_;
  // Row counts from the last layout. rows_, sections_ and footers_ are filled together, one entry
  // per section, so an index valid in one is valid in the others.
  std::vector<int> rows_;
  std::vector<SectionLayout> sections_;
  std::vector<std::optional<std::string>> footers_;
  // Kept apart from the cells, so the selection survives its cell being recycled.
  std::optional<IndexPath> selected_;
  std::optional<IndexPath> highlighted_;
  // Set by the first reloadData; until then a layout pass starts one.
  bool loaded_ = false;
};

}  // namespace platform::ui
