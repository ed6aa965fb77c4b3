#pragma once

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/CollectionView.h"

namespace keyboardkit {

// Supplies the header sizes of the emoji grid (held weakly).
class HorizontalFlowLayoutDelegate {
 public:
  virtual ~HorizontalFlowLayoutDelegate() = default;
  // Absent: the section has no header.
  virtual std::optional<platform::ui::Size> sizeForHeader(platform::ui::IndexPath indexPath) = 0;
};

// The emoji grid's layout: each section fills column by column under a
// header band, sections follow each other left to right, and a section's
// header stays at the visible left edge while its section scrolls past.
// Item frames and the column totals are cached once; the headers are placed
// again at every preparation.
class HorizontalFlowLayout : public platform::ui::CollectionViewFlowLayout {
 public:
  HorizontalFlowLayout();

  std::weak_ptr<HorizontalFlowLayoutDelegate> delegate;
  const platform::ui::EdgeInsets sectionInsets{0, 8, 0, 10};
  const double headerHeight = 20;

  virtual int numberOfRows() const;
  virtual void prepareItemAttributesIfNeeded();
  virtual int numberOfColumns(int upToSection);

  void prepare() override;
  std::vector<platform::ui::LayoutAttributesPtr> layoutAttributesForElements(
      const platform::ui::Rect& rect) override;
  platform::ui::LayoutAttributesPtr layoutAttributesForItem(
      platform::ui::IndexPath indexPath) override;
  platform::ui::LayoutAttributesPtr layoutAttributesForSupplementaryView(
      const std::string& kind, platform::ui::IndexPath indexPath) override;
  platform::ui::Size collectionViewContentSize() override;
  // Headers follow the scroll: every change of the visible bounds prepares
  // the layout again.
  bool shouldInvalidateLayout(const platform::ui::Rect& newBounds) override;

  const std::vector<platform::ui::LayoutAttributesPtr>& cachedAttributes() const {
    return cachedAttributes_;
  }
  const std::vector<platform::ui::LayoutAttributesPtr>& cachedHeaderAttributes() const {
    return cachedHeaderAttributes_;
  }

 private:
  int columnsOf(int section) const;

  std::vector<platform::ui::LayoutAttributesPtr> cachedAttributes_;
  std::vector<platform::ui::LayoutAttributesPtr> cachedHeaderAttributes_;
  std::map<int, int> cachedNumberOfColumnsUpToSection_;
  std::map<int, int> sectionColumns_;
};

}  // namespace keyboardkit
