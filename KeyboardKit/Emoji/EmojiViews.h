#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KeyboardKit/Emoji/EmojiSource.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/StackView.h"

namespace keyboardkit {

// One emoji of the grid.
class EmojiCollectionViewCell : public platform::ui::CollectionViewCell {
 public:
  static constexpr const char* reuseIdentifier = "EmojiCollectionViewCell";
  explicit EmojiCollectionViewCell(const platform::ui::Rect& frame = {});
  std::string className() const override { return "EmojiCollectionViewCell"; }
  const std::shared_ptr<platform::ui::Label> label = std::make_shared<platform::ui::Label>();
  void layoutSubviews() override;
};

// The grid's cell for an emoji; a plain empty cell when the dequeued view
// is of another type.
std::shared_ptr<platform::ui::CollectionViewCell> dequeueEmojiCell(
    platform::ui::CollectionView& view, platform::ui::IndexPath indexPath, const std::string& emoji,
    std::optional<platform::ui::Font> font = std::nullopt);

// A section header of the grid, made from its nib.
class EmojiCategoryCollectionReusableView : public platform::ui::CollectionReusableView {
 public:
  static constexpr const char* nibName = "EmojiCategoryCollectionReusableView";
  std::string className() const override { return "EmojiCategoryCollectionReusableView"; }
  std::weak_ptr<platform::ui::Label> nameLabel;
  void layoutSubviews() override;
};

class EmojiCategoryScrubView;

class EmojiCategoryScrubViewDelegate {
 public:
  virtual ~EmojiCategoryScrubViewDelegate() = default;
  // A fraction from 0 to 1 of the grid's scrollable width.
  virtual void didScrub(double fraction, EmojiCategoryScrubView& view) = 0;
  virtual void didSelectCategory(int index, EmojiCategoryScrubView& view) = 0;
};

// The strip of category icons under the grid: a tap jumps to a category, a
// slide scrubs through the grid. A circle marks the current category at
// rest, a pill over the whole strip while scrubbing; icons outside the
// highlight show at half strength.
class EmojiCategoryScrubView : public platform::ui::View {
 public:
  static constexpr double kHighlightAnimation = 0.2;

  // With its layers, its pan recognizer and the highlight colour.
  static std::shared_ptr<EmojiCategoryScrubView> make(const platform::ui::Rect& frame = {});
  explicit EmojiCategoryScrubView(const platform::ui::Rect& frame = {});
  std::string className() const override { return "EmojiCategoryScrubView"; }

  const std::optional<std::vector<EmojiCategory>>& categories() const { return categories_; }
  void setCategories(std::optional<std::vector<EmojiCategory>> categories);
  std::weak_ptr<EmojiCategoryScrubViewDelegate> delegate;
  const std::shared_ptr<platform::ui::StackView> stackView =
      std::make_shared<platform::ui::StackView>();
  const std::shared_ptr<platform::ui::ShapeLayer> highlightLayer =
      std::make_shared<platform::ui::ShapeLayer>();
  const std::shared_ptr<platform::ui::ShapeLayer> highlightMaskLayer =
      std::make_shared<platform::ui::ShapeLayer>();
  const std::shared_ptr<platform::ui::ShapeLayer> maskLayer =
      std::make_shared<platform::ui::ShapeLayer>();
  int selectedCategoryIndex = 0;
  bool isScrubbing = false;
  const double sizeAdjustment = 10;

  void selectCategory(int index);
  // The circle around an icon (absent past the icons).
  std::optional<platform::ui::Path> circlePath(int index) const;
  platform::ui::Path pillPath() const;

  void layoutSubviews() override;
  void traitCollectionDidChange(
      const std::optional<platform::ui::TraitCollection>& previous) override;

  void didTap(platform::ui::GestureRecognizer& recognizer);
  void didPan(platform::ui::GestureRecognizer& recognizer);

 private:
  double radius() const;
  void drawHighlight(bool animated);
  void showPath(const platform::ui::Path& path, bool animated);
  void resolveHighlightColor();

  std::optional<std::vector<EmojiCategory>> categories_;
  std::shared_ptr<platform::ui::PanGestureRecognizer> pan_;
};

// Registers the header nib in the keyboard resources (again is harmless).
void registerEmojiNibs();

}  // namespace keyboardkit
