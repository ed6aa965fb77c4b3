/*
 * A scrolling view of items grouped in sections, with its work split between replaceable objects.
 * The data source supplies counts and views, the layout supplies attribute records that say where
 * each element goes, and the delegate is told about selection and display. The view holds these by
 * shared or weak pointers, so each of them can outlive it. A layout change only sets a flag and
 * requests a layout pass; the layout is then due another `prepare()`.
 */
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/IndexPath.h"
#include "platform/ui/ScrollView.h"

namespace platform::ui {

class CollectionView;

// Being `inline`, each string is one object for the whole program. Kinds are compared as text, so
// their spelling must agree wherever they are passed.
inline const std::string kElementKindSectionHeader = "UICollectionElementKindSectionHeader";
inline const std::string kElementKindSectionFooter = "UICollectionElementKindSectionFooter";

class CollectionReusableView : public View {
 public:
  using View::View;
  std::string className() const override { return "CollectionReusableView"; }
  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  void setReuseIdentifier(std::string id) { reuseIdentifier_ = std::move(id); }
  virtual void prepareForReuse() {}

 private:
  std::string reuseIdentifier_;
};

class CollectionViewCell : public CollectionReusableView {
 public:
  explicit CollectionViewCell(const Rect& frame = {});
  std::string className() const override { return "CollectionViewCell"; }
  const std::shared_ptr<View>& contentView() const { return contentView_; }
  // Null until set. A plain field, so assigning it runs no code and by itself neither shows nor
  // removes a view.
  std::shared_ptr<View> selectedBackgroundView;
  bool isSelected() const { return selected_; }
  // Stores the flag that `isSelected()` reads. An override has to call this one, or the two
  // disagree.
  virtual void setSelected(bool selected) { selected_ = selected; }
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted) { highlighted_ = highlighted; }

 private:
  std::shared_ptr<View> contentView_;
  bool selected_ = false;
  bool highlighted_ = false;
};

struct CollectionViewLayoutAttributes {
  enum class Category { cell = 0, supplementaryView = 1 };
  IndexPath indexPath;
  Rect frame;
  Category category = Category::cell;
  std::string elementKind;
  double alpha = 1;
  int zIndex = 0;
  bool isHidden = false;
  // Compares the fields, so a change of `zIndex` alone makes two records differ. Comparing two
  // `LayoutAttributesPtr` compares addresses instead; dereference them to get this test.
  friend bool operator==(const CollectionViewLayoutAttributes&,
                         const CollectionViewLayoutAttributes&) = default;
};
using LayoutAttributesPtr = std::shared_ptr<CollectionViewLayoutAttributes>;

// The overridable layout: the collection view calls `prepare()` before it
// asks for attributes and the content size.
class CollectionViewLayout {
 public:
  virtual ~CollectionViewLayout() = default;
  CollectionView* collectionView() const { return collectionView_; }
  virtual void prepare() {}
  virtual std::vector<LayoutAttributesPtr> layoutAttributesForElements(const Rect& rect) = 0;
  virtual LayoutAttributesPtr layoutAttributesForItem(IndexPath indexPath) = 0;
  virtual LayoutAttributesPtr layoutAttributesForSupplementaryView(const std::string& kind,
                                                                   IndexPath indexPath) {
    (void)kind;
    (void)indexPath;
    return nullptr;
  }
  virtual Size collectionViewContentSize() = 0;
  // Answers no for any bounds; a layout whose geometry depends on scroll position or view size has
  // to override it.
  virtual bool shouldInvalidateLayout(const Rect& newBounds) {
    (void)newBounds;
    return false;
  }
  void invalidateLayout();

  // Stores a raw pointer that owns nothing. The layout is shared and can outlive the view, so null
  // must be attached before the view goes away.
  void attach(CollectionView* view) { collectionView_ = view; }

 private:
  CollectionView* collectionView_ = nullptr;
};

class CollectionViewFlowLayout : public CollectionViewLayout {
 public:
  enum class ScrollDirection { vertical = 0, horizontal = 1 };
  // The settings here are public fields: writing one requests no layout, so a change made after
  // preparation needs an invalidation as well.
  Size itemSize{50, 50};
  double minimumLineSpacing = 10;
  double minimumInteritemSpacing = 10;
  EdgeInsets sectionInset;
  ScrollDirection scrollDirection = ScrollDirection::vertical;
  Size headerReferenceSize;
  Size footerReferenceSize;

  void prepare() override;
  std::vector<LayoutAttributesPtr> layoutAttributesForElements(const Rect& rect) override;
  LayoutAttributesPtr layoutAttributesForItem(IndexPath indexPath) override;
  LayoutAttributesPtr layoutAttributesForSupplementaryView(const std::string& kind,
                                                           IndexPath indexPath) override;
  Size collectionViewContentSize() override;

 private:
  std::vector<LayoutAttributesPtr> items_;
  std::vector<LayoutAttributesPtr> supplementary_;
  Size contentSize_;
};

// The item count and the cells must be supplied; sections default to one and supplementary views
// to none.
class CollectionViewDataSource {
 public:
  virtual ~CollectionViewDataSource() = default;
  virtual int numberOfSections(CollectionView&) { return 1; }
  virtual int numberOfItems(CollectionView&, int section) = 0;
  virtual std::shared_ptr<CollectionViewCell> cellForItem(CollectionView&, IndexPath indexPath) = 0;
  virtual std::shared_ptr<CollectionReusableView> viewForSupplementaryElement(
      CollectionView&, const std::string& kind, IndexPath indexPath) {
    (void)kind;
    (void)indexPath;
    return nullptr;
  }
};

// Extends the scrolling delegate, so one object can receive both kinds of callback. The callbacks
// added here do nothing by default, so a delegate overrides just those it needs.
class CollectionViewDelegate : public ScrollViewDelegate {
 public:
  virtual void didSelectItem(CollectionView&, IndexPath indexPath) { (void)indexPath; }
  virtual void didDeselectItem(CollectionView&, IndexPath indexPath) { (void)indexPath; }
  virtual void willDisplayCell(CollectionView&, CollectionViewCell&, IndexPath indexPath) {
    (void)indexPath;
  }
  virtual void willDisplaySupplementaryView(CollectionView&, CollectionReusableView&,
                                            const std::string& kind, IndexPath indexPath) {
    (void)kind;
    (void)indexPath;
  }
};

class CollectionView : public ScrollView {
 public:
  enum class ScrollPosition { left, centeredHorizontally, right, top, centeredVertically, bottom };
  using CellFactory = std::function<std::shared_ptr<CollectionViewCell>()>;
  using ViewFactory = std::function<std::shared_ptr<CollectionReusableView>()>;

  CollectionView(const Rect& frame, std::shared_ptr<CollectionViewLayout> layout);
  ~CollectionView() override;
  std::string className() const override { return "CollectionView"; }

  const std::shared_ptr<CollectionViewLayout>& collectionViewLayout() const { return layout_; }
  void setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout);
  // Weak, so someone else must keep the data source alive. Being a plain field, it loads nothing
  // when assigned.
  std::weak_ptr<CollectionViewDataSource> dataSource;
  void setDelegate(const std::shared_ptr<CollectionViewDelegate>& d);
  bool allowsSelection = true;

  void registerCell(const std::string& reuseIdentifier, CellFactory factory);
  void registerSupplementaryView(const std::string& kind, const std::string& reuseIdentifier,
                                 ViewFactory factory);
  std::shared_ptr<CollectionViewCell> dequeueReusableCell(const std::string& reuseIdentifier,
                                                          IndexPath indexPath);
  std::shared_ptr<CollectionReusableView> dequeueReusableSupplementaryView(
      const std::string& kind, const std::string& reuseIdentifier, IndexPath indexPath);

  void reloadData();
  // Counts what the view has recorded, without asking the data source: with `items_` holding {3,
  // 0, 5} this is 3, the empty section included.
  int numberOfSections() const { return static_cast<int>(items_.size()); }
  int numberOfItems(int section) const;
  std::vector<IndexPath> indexPathsForVisibleItems() const;
  std::vector<std::shared_ptr<CollectionViewCell>> visibleCells() const;
  std::shared_ptr<CollectionViewCell> cellForItem(IndexPath indexPath) const;
  std::shared_ptr<CollectionReusableView> supplementaryView(const std::string& kind,
                                                            IndexPath indexPath) const;
  void scrollToItem(IndexPath indexPath, ScrollPosition position, bool animated);
  void selectItem(std::optional<IndexPath> indexPath, bool animated);
  void deselectItem(IndexPath indexPath, bool animated);
  std::vector<IndexPath> indexPathsForSelectedItems() const { return selected_; }
  std::optional<IndexPath> indexPathForItem(Point point) const;

  void setBounds(const Rect& bounds) override;
  void layoutSubviews() override;
  void touchesEnded(const TouchSet& touches, const Event* event) override;

  // Used by layouts.
  void layoutInvalidated() {
    // Sets a flag instead of preparing at once, so several calls in a row leave the same state as
    // one.
    needsPrepare_ = true;
    setNeedsLayout();
  }

 private:
  void prepareIfNeeded();
  void updateVisible();

  std::shared_ptr<CollectionViewLayout> layout_;
  std::weak_ptr<CollectionViewDelegate> collectionDelegate_;
  std::map<std::string, CellFactory> cellFactories_;
  std::map<std::string, ViewFactory> viewFactories_;  // key: kind + "/" + identifier
  // Holds the common base type, so cells and supplementary views both fit; a cell taken from here
  // has to be cast back.
  std::map<std::string, std::vector<std::shared_ptr<CollectionReusableView>>> pool_;
  std::map<IndexPath, std::shared_ptr<CollectionViewCell>> cells_;
  // The kind is part of the key, so a header and a footer at the same index path are two entries.
  std::map<std::pair<std::string, IndexPath>, std::shared_ptr<CollectionReusableView>> views_;
  std::vector<int> items_;
  // A vector keeps the order of insertion but accepts duplicates, so code that adds a path must
  // first check that it is absent.
  std::vector<IndexPath> selected_;
  bool loaded_ = false;
  bool needsPrepare_ = true;
};

}  // namespace platform::ui
