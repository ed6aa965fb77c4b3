/*
 * Builds the emoji cell, the section header and the category strip. The strip draws its
 * selectedCategoryIndex as a circle behind an icon. A tap moves the circle and tells the delegate;
 * a drag widens it to a pill, reports how far along the strip the finger is, and shrinks it to a
 * circle again at the end. Strips have to come from make, which adds the icon stack and the pan
 * recognizer that the constructor leaves out.
 */
#include "KeyboardKit/Emoji/EmojiViews.h"

#include <algorithm>
#include <cmath>

#include "KeyboardKit/KeyLayouts/KeyboardResources.h"
#include "SharedAppKit/Extensions/LayerExtensions.h"
#include "SharedAppKit/Extensions/ViewExtensions.h"
#include "platform/ui/Image.h"
#include "platform/ui/Storyboard.h"

namespace keyboardkit {

using namespace platform::ui;

namespace {

std::optional<Color> resourceColor(const std::string& name) {
  return Color::named(name, keyboardResources());
}

}  // namespace

// Cell -----------------------------------------------------------------------

EmojiCollectionViewCell::EmojiCollectionViewCell(const Rect& frame) : CollectionViewCell(frame) {
  label->setFont(Font::systemFont(20));
  label->setTextAlignment(TextAlignment::center);
  addSubview(label);
  auto selected = std::make_shared<View>();
  selected->setBackgroundColor(Color::black().withAlphaComponent(0.2));
  sharedappkit::roundSmoothCorners(selected, true, allCorners, 6);
  selectedBackgroundView = selected;
}

void EmojiCollectionViewCell::layoutSubviews() {
  CollectionViewCell::layoutSubviews();
  label->setFrame(bounds());
}

std::shared_ptr<CollectionViewCell> dequeueEmojiCell(CollectionView& view, IndexPath indexPath,
                                                     const std::string& emoji,
                                                     std::optional<Font> font) {
  auto cell = std::dynamic_pointer_cast<EmojiCollectionViewCell>(
      view.dequeueReusableCell(EmojiCollectionViewCell::reuseIdentifier, indexPath));
  // A cell of another class is replaced by a plain empty one, so the result is not null. Without a
  // font the cell keeps the one it has, 20 points when new.
  if (!cell) return std::make_shared<CollectionViewCell>();
  cell->label->setText(emoji);
  if (font) cell->label->setFont(*font);
  return cell;
}

void EmojiCategoryCollectionReusableView::layoutSubviews() {
  CollectionReusableView::layoutSubviews();
  if (auto name = nameLabel.lock()) name->setFrame(bounds().insetBy(4, 0));
}

void registerEmojiNibs() {
  Nib::registerNib(
      EmojiCategoryCollectionReusableView::nibName,
      [](NibLoadContext& nib) {
        auto header = nib.make<EmojiCategoryCollectionReusableView>();
        auto name = nib.make<Label>();
        name->setFont(Font::systemFont(12, FontWeight::semibold));
        // The header's nameLabel is a weak link, so the label has to be held as a subview.
        header->addSubview(name);
        header->nameLabel = name;
        return std::vector<std::shared_ptr<Responder>>{header};
      },
      keyboardResources());
}

// Category strip -------------------------------------------------------------

EmojiCategoryScrubView::EmojiCategoryScrubView(const Rect& frame) : View(frame) {
  highlightLayer->fillColor = Color::whiteColor().withAlphaComponent(0.2);
  layer()->addSublayer(highlightLayer);
  // The mask lets the strip through at half strength and the highlighted shape in full, so icons
  // outside the highlight look dimmed. That works only while both highlight layers share one frame
  // and one path.
  maskLayer->fillColor = Color::whiteColor().withAlphaComponent(0.5);
  highlightMaskLayer->fillColor = Color::whiteColor();
  maskLayer->addSublayer(highlightMaskLayer);
  layer()->setMask(maskLayer);
  stackView->alignment = StackView::Alignment::center;
  stackView->distribution = StackView::Distribution::fillEqually;
  // Almost clear, so that the strip still takes touches.
  setBackgroundColor(Color::gray().withAlphaComponent(0.001));
}

std::shared_ptr<EmojiCategoryScrubView> EmojiCategoryScrubView::make(const Rect& frame) {
  auto view = std::make_shared<EmojiCategoryScrubView>(frame);
  sharedappkit::addSubviewWithConstraints(view, view->stackView);
  // A weak pointer to the view exists only once a shared pointer owns it, hence this work outside
  // the constructor. Captured weakly, the view is not kept alive by its own recognizer.
  std::weak_ptr<EmojiCategoryScrubView> weak = view;
  view->pan_ = std::make_shared<PanGestureRecognizer>(weak, [weak](GestureRecognizer& r) {
    if (auto self = weak.lock()) self->didPan(r);
  });
  view->addGestureRecognizer(view->pan_);
  view->resolveHighlightColor();
  return view;
}

void EmojiCategoryScrubView::resolveHighlightColor() {
  if (auto color = resourceColor("EmojiScrubberBackground"))
    highlightLayer->fillColor = color->resolvedColor(traitCollection());
}

void EmojiCategoryScrubView::setCategories(std::optional<std::vector<EmojiCategory>> categories) {
  categories_ = std::move(categories);
  // Loops over a copy, because removing an icon changes the stack's own list.
  for (auto icon : std::vector<std::shared_ptr<View>>(stackView->arrangedSubviews())) {
    stackView->removeArrangedSubview(icon.get());
    icon->removeFromSuperview();
  }
  if (!categories_) return;
  std::weak_ptr<EmojiCategoryScrubView> weak =
      std::static_pointer_cast<EmojiCategoryScrubView>(weak_from_this().lock());
  for (const auto& category : *categories_) {
    auto image = Image::named(category.imageName, keyboardResources(), "", traitCollection());
    auto icon = std::make_shared<ImageView>(
        image ? image->withRenderingMode(ImageRenderingMode::alwaysTemplate) : nullptr);
    if (auto tint = resourceColor("EmojiScrubberForeground")) icon->setTintColor(*tint);
    icon->contentMode = ContentMode::center;
    icon->setUserInteractionEnabled(true);
    icon->addGestureRecognizer(
        std::make_shared<TapGestureRecognizer>(weak, [weak](GestureRecognizer& r) {
          if (auto self = weak.lock()) self->didTap(r);
        }));
    stackView->addArrangedSubview(icon);
  }
  setNeedsLayout();
}

// Half of the height left after sizeAdjustment. If the height were 40 and the adjustment 8, this
// would be 20 - 4 = 16, and the side d in circlePath 40 - 8 = 32, twice the radius.
double EmojiCategoryScrubView::radius() const { return bounds().midY() - sizeAdjustment / 2; }

std::optional<Path> EmojiCategoryScrubView::circlePath(int index) const {
  const auto& icons = stackView->arrangedSubviews();
  if (index < 0 || size_t(index) >= icons.size()) return std::nullopt;
  const double r = radius();
  const double d = bounds().maxY() - sizeAdjustment;
  // The icon's bounds are converted because the path is in the strip's terms, not the icon's. A
  // centre of 100 with a radius of 16 spans x 84 to 116; y starts at 0 since the layer's frame is
  // already moved down to the band.
  const double centre =
      icons[size_t(index)]->convertRectToView(icons[size_t(index)]->bounds(), this).midX();
  return Path::roundedRect({centre - r, 0, d, d}, r);
}

Path EmojiCategoryScrubView::pillPath() const {
  return Path::roundedRect({0, 0, bounds().width(), bounds().height() - sizeAdjustment}, radius());
}

void EmojiCategoryScrubView::showPath(const Path& path, bool animated) {
  for (auto* shape : {highlightLayer.get(), highlightMaskLayer.get()}) {
    if (animated)
      sharedappkit::animatePath(*shape, path, kHighlightAnimation,
                                TimingFunctionName::easeInEaseOut);
    else
      shape->setPath(path);
  }
}

void EmojiCategoryScrubView::drawHighlight(bool animated) {
  // An index without an icon gives no path, and the shape drawn before stays.
  if (auto path = circlePath(selectedCategoryIndex)) showPath(*path, animated);
}

void EmojiCategoryScrubView::layoutSubviews() {
  View::layoutSubviews();
  const Rect band = bounds().insetBy(0, sizeAdjustment / 2);
  highlightLayer->setFrame(band);
  highlightMaskLayer->setFrame(band);
  maskLayer->setPath(Path::rect(band));
  // The icons need their final frames first, since drawHighlight measures them.
  stackView->layoutIfNeeded();
  drawHighlight(false);
}

void EmojiCategoryScrubView::traitCollectionDidChange(
    const std::optional<TraitCollection>& previous) {
  View::traitCollectionDidChange(previous);
  // The layer holds a colour already resolved for the old traits and does not follow the change by
  // itself.
  resolveHighlightColor();
}

// Leaves the delegate uncalled, so an owner that sets the index gets no echo. During a drag only
// the index is stored and the pill stays.
void EmojiCategoryScrubView::selectCategory(int index) {
  selectedCategoryIndex = index;
  if (!isScrubbing) drawHighlight(false);
}

void EmojiCategoryScrubView::didTap(GestureRecognizer& recognizer) {
  const auto& icons = stackView->arrangedSubviews();
  const auto found = std::find_if(icons.begin(), icons.end(), [&](const auto& icon) {
    return icon.get() == recognizer.view();
  });
  // An icon that setCategories has since taken out is not found, and its tap is ignored.
  if (found == icons.end()) return;
  selectedCategoryIndex = int(found - icons.begin());
  drawHighlight(false);
  if (auto owner = delegate.lock()) owner->didSelectCategory(selectedCategoryIndex, *this);
}

void EmojiCategoryScrubView::didPan(GestureRecognizer& recognizer) {
  if (!categories_) return;
  const double r = radius();
  const double x = recognizer.location(this).x;
  switch (recognizer.state()) {
    case GestureRecognizerState::began:
      isScrubbing = true;
      showPath(pillPath(), true);
      break;
    case GestureRecognizerState::changed: {
      // One radius at each end is margin. With a width of 320 and a radius of 16, x 160 gives 144
      // / 288 = 0.5, and x 10 gives -6 / 288, clamped to 0. A width of exactly two radii divides
      // by zero, and the fraction becomes 0.
      double fraction = (x - r) / (bounds().width() - 2 * r);
      if (!std::isfinite(fraction)) fraction = 0;
      fraction = std::clamp(fraction, 0.0, 1.0);
      if (auto owner = delegate.lock()) owner->didScrub(fraction, *this);
      break;
    }
    case GestureRecognizerState::ended:
    case GestureRecognizerState::cancelled: {
      isScrubbing = false;
      const int n = int(categories_->size());
      // With no categories the clamp below would get an upper bound of -1 under its lower bound of
      // 0.
      if (n == 0) break;
      const double slot = frame().width() / n;
      const double raw = x / slot;
      // Clamped before the cast, as an int cannot hold every double. Nine slots over a width of
      // 360 are 40 wide: x 130 gives 3.25 and so 3, x 400 gives 10 and so 8. A width of 0 falls
      // back to index 0.
      int index = std::isfinite(raw) ? int(std::clamp(std::trunc(raw), 0.0, double(n - 1))) : 0;
      selectedCategoryIndex = index;
      drawHighlight(true);
      break;
    }
    default:
      break;
  }
}

}  // namespace keyboardkit
