/*
 * Sizes, places and fills the two popups shown for a key, its enlarged preview and its row of
 * alternatives, and draws a small triangle. Each present method works out a frame from the key and
 * its container, picks images that suit the side, remembers the key's height and asks for layout;
 * layoutSubviews then positions the parts. In the options view the constraint constants serve as
 * stored numbers that layout reads back. The selected option follows from highlightOffset and
 * elementWidth, so updateHighlight has to run after either changes. The view trees are built in
 * code by the nib registrations at the end.
 */
#include "KeyboardKit/Popups/KeyPopups.h"

#include <algorithm>
#include <cmath>

#include "KeyboardKit/KeyLayouts/KeyboardResources.h"
#include "KeyboardKit/Keys/KeyboardKey.h"
#include "SharedAppKit/Extensions/ViewExtensions.h"
#include "platform/text/CaseMap.h"
#include "platform/ui/Context.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Storyboard.h"

namespace keyboardkit {

using namespace platform::ui;

namespace {

// A square screen counts as landscape and gets the lower popup heights.
bool isPortrait() {
  const Rect screen = platform::ui::Screen::main().bounds();
  return screen.width() < screen.height();
}

// A popup image of the keyboard resources, tinted with the key colour so
// that both appearances follow the colour asset.
ImagePtr popupImage(const std::string& name) {
  auto image = Image::named(name, keyboardResources());
  if (!image) return nullptr;
  return image->withRenderingMode(ImageRenderingMode::alwaysTemplate);
}

// A missing image is passed on as null, which removes the previous picture instead of leaving one
// for the wrong side. A missing colour asset leaves the tint as it was.
void showImage(const std::weak_ptr<ImageView>& outlet, const std::string& name) {
  if (auto view = outlet.lock()) {
    view->setImage(popupImage(name));
    if (auto tint = KeyboardKey::assetColor("basicKeyColor")) view->setTintColor(*tint);
  }
}

void setConstant(const std::weak_ptr<LayoutConstraint>& outlet, double value) {
  if (auto constraint = outlet.lock()) constraint->setConstant(value);
}

// An unconnected outlet reads as 0, so layout gives that part no width.
double constantOf(const std::weak_ptr<LayoutConstraint>& outlet) {
  auto constraint = outlet.lock();
  return constraint ? constraint->constant() : 0;
}

// Holds a width as its constant, written by presentOptions and read back in layoutSubviews.
std::shared_ptr<LayoutConstraint> widthRecord(const std::shared_ptr<View>& view) {
  return LayoutConstraint::make(view, LayoutAttribute::width, LayoutRelation::equal);
}

}  // namespace

void KeyHighlightView::presentPreview(const std::optional<std::string>& text, const Rect& keyFrame,
                                      const Rect& containerBounds) {
  if (auto shown = label.lock()) shown->setText(text);
  const double left = keyFrame.minX();
  const double right = containerBounds.maxX() - keyFrame.maxX();
  double x;
  // The popup is 44 wider than the key, and the side decides how that is shared: 9 left and 35
  // right near the left edge, the reverse near the right edge, and 22 each otherwise. A 32-wide
  // key at x 3 in a 320-wide container has gaps of 3 and 285, so the popup starts at -6 and is 76
  // wide. A gap of exactly 20, or small gaps on both sides, falls to the centre case.
  if (left < 20 && right > 20) {
    imageName_ = "inputViewLeftImage";
    x = keyFrame.minX() - 9;
  } else if (left > 20 && right < 20) {
    imageName_ = "inputViewRightImage";
    x = keyFrame.minX() - 35;
  } else {
    imageName_ = "inputViewCenterImage";
    x = keyFrame.minX() - 22;
  }
  showImage(backgroundImage, imageName_);
  const double height = isPortrait() ? 94 : 88;
  keyHeight_ = keyFrame.height();
  // The bottom edges of popup and key coincide, so the popup covers the key and rises above it.
  setFrame({x, keyFrame.maxY() - height, keyFrame.width() + 44, height});
  setNeedsLayout();
}

void KeyHighlightView::layoutSubviews() {
  View::layoutSubviews();
  const Rect b = bounds();
  if (auto image = backgroundImage.lock()) image->setFrame(b);
  // The text gets the part above the key: 94 - 42 = 52 for a 42-point key in portrait. The floor
  // of 0 covers a key taller than the popup.
  if (auto shown = label.lock())
    shown->setFrame({0, 0, b.width(), std::max(0.0, b.height() - keyHeight_)});
}

void KeyOptionsView::presentOptions(const std::vector<std::string>& shown, const std::string& title,
                                    ShiftCondition shiftCondition, const Rect& keyFrame,
                                    const Rect& containerBounds) {
  // Only the alternatives are recased; the title goes into the row as it was passed in.
  std::vector<std::string> cased;
  for (const auto& option : shown) {
    switch (shiftCondition) {
      case ShiftCondition::regular:
        cased.push_back(platform::text::lowercased(option));
        break;
      case ShiftCondition::shift:
      case ShiftCondition::caps:
        cased.push_back(platform::text::uppercased(option));
        break;
      default:
        cased.push_back(option);
        break;
    }
  }
  // A key starting in the left half opens to the right. The title goes at the end of the row over
  // the key, and the highlight starts on it.
  const bool opensRight = keyFrame.minX() < containerBounds.width() * 0.5;
  std::vector<std::string> row;
  if (opensRight) {
    row.push_back(title);
    row.insert(row.end(), cased.begin(), cased.end());
  } else {
    row = cased;
    row.push_back(title);
  }
  // At least 1, because the title is always in the row, so the division below is never by zero.
  const double n = double(row.size());
  startingHighlightIndex = opensRight ? 0 : int64_t(row.size()) - 1;
  // Cells are at most 44 wide and shrink to fit the room on the opening side, less a 16-point
  // margin. For a key at x 100 in a 320-wide container with six cells: (320 - 100 - 16) / 6 = 34.
  elementWidth = std::min(
      44.0,
      (opensRight ? containerBounds.width() - keyFrame.minX() - 16 : keyFrame.maxX() - 16) / n);
  // A row wider than its room (a container narrower than 32 points) gets no
  // negative cells: the frames stay finite and the first choice stays put.
  const double cells = std::isfinite(elementWidth) && elementWidth > 0 ? elementWidth * n : 0;
  // Width of the image piece over the key; the extension piece takes the rest. With a 32-wide key
  // and six cells of 34, k is 69, total is 204 + 32 = 236 and the extension is 167.
  const double k = keyFrame.width() + 37;
  const double total = std::max(94.0, cells + 32);
  const double height = isPortrait() ? 100 : 94;
  keyHeight_ = keyFrame.height();
  if (opensRight) {
    setConstant(leftBackgroundWIdth, k);
    setConstant(rightBackgroundWidth, total - k);
    setFrame({keyFrame.minX() - 25, keyFrame.maxY() - height, total, height});
    pieceNames_ = {"inputViewExpandedRightKeyTop", "inputViewExpandedRightExtensionTop",
                   "inputViewExpandedRightKeyBottom", "inputViewExpandedRightExtensionBottom"};
  } else {
    setConstant(rightBackgroundWidth, k);
    setConstant(leftBackgroundWIdth, total - k);
    // The mirror of the other branch: the right edge ends 25 past the key, just as the left edge
    // there starts 25 before it.
    setFrame({keyFrame.minX() - (total - k) - 12, keyFrame.maxY() - height, total, height});
    pieceNames_ = {"inputViewExpandedLeftExtensionTop", "inputViewExpandedLeftKeyTop",
                   "inputViewExpandedLeftExtensionBottom", "inputViewExpandedLeftKeyBottom"};
  }
  // The names are in the order upper left, upper right, lower left, lower right, so both branches
  // must list them that way.
  showImage(upperLeftBackground, pieceNames_[0]);
  showImage(upperRightBackground, pieceNames_[1]);
  showImage(lowerLeftBackground, pieceNames_[2]);
  showImage(lowerRightBackground, pieceNames_[3]);
  if (auto highlight = highlightView.lock())
    sharedappkit::roundSmoothCorners(highlight, true, allCorners, 6);

  options = row;
  optionLabels.clear();
  if (auto stack = stackview.lock()) {
    // Works on a copy of the list, because removing a view changes the stack's own.
    for (auto view : std::vector<std::shared_ptr<View>>(stack->subviews()))
      view->removeFromSuperview();
    for (const auto& option : row) {
      auto optionLabel = std::make_shared<Label>();
      optionLabel->setText(option);
      optionLabel->setTextAlignment(TextAlignment::center);
      optionLabel->setFont(Font::systemFont(20));
      stack->addArrangedSubview(optionLabel);
      optionLabels.push_back(optionLabel);
    }
  }
  // A new row starts with no finger travel. This runs after the labels, start index and cell width
  // are set, since updateHighlight reads all of them.
  highlightOffset = 0;
  updateHighlight();
}

int64_t KeyOptionsView::selectedIndex() const {
  int64_t index = startingHighlightIndex;
  if (std::isfinite(elementWidth) && elementWidth > 0) {
    // With cells 34 wide, an offset of 60 is 1.76 cells and rounds to 2 steps. Starting at 0 that
    // selects index 2; an offset of -60 from index 5 selects 3.
    const double steps = std::round(highlightOffset / elementWidth);  // halves away from zero
    // Bounded before the cast, because converting a double outside the range of int64_t is
    // undefined.
    if (std::isfinite(steps)) index += int64_t(std::clamp(steps, -1e9, 1e9));
  }
  // The lower bound comes first, so an empty list gives -1, which matches no label.
  index = std::max<int64_t>(index, 0);
  return std::min<int64_t>(index, int64_t(options.size()) - 1);
}

void KeyOptionsView::updateHighlight() {
  const int64_t i = selectedIndex();
  const double width = std::isfinite(elementWidth) && elementWidth > 0 ? elementWidth : 0;
  // The two constants are the cells before and after the selected one: index 2 of six cells of 34
  // gives 68 and 102.
  setConstant(highlightLeadingConstraint, width * double(i));
  setConstant(highlightTrailingConstraint, width * double(int64_t(optionLabels.size()) - i - 1));
  for (size_t j = 0; j < optionLabels.size(); ++j)
    optionLabels[j]->setTextColor(int64_t(j) == i ? Color::whiteColor() : Color::label());
  setNeedsLayout();
}

void KeyOptionsView::layoutSubviews() {
  View::layoutSubviews();
  const Rect b = bounds();
  const double leftWidth = constantOf(leftBackgroundWIdth);
  const double rightWidth = constantOf(rightBackgroundWidth);
  // The lower pieces are as high as the key and the upper ones take the rest; the cap keeps that
  // rest from going negative.
  const double lowerHeight = std::min(keyHeight_, b.height());
  const double upperHeight = b.height() - lowerHeight;
  auto place = [](const std::weak_ptr<ImageView>& outlet, const Rect& frame) {
    if (auto view = outlet.lock()) view->setFrame(frame);
  };
  place(upperLeftBackground, {0, 0, leftWidth, upperHeight});
  place(lowerLeftBackground, {0, upperHeight, leftWidth, lowerHeight});
  place(upperRightBackground, {leftWidth, 0, rightWidth, upperHeight});
  place(lowerRightBackground, {leftWidth, upperHeight, rightWidth, lowerHeight});
  // The 16-point margins match the 32 added to the cells in presentOptions, so the band is exactly
  // as wide as the cells unless the 94-point minimum applies.
  const Rect band{16, 0, std::max(0.0, b.width() - 32), upperHeight};
  if (auto stack = stackview.lock()) stack->setFrame(band);
  if (auto highlight = highlightView.lock()) {
    const double leading = constantOf(highlightLeadingConstraint);
    const double trailing = constantOf(highlightTrailingConstraint);
    highlight->setFrame({band.minX() + leading, band.minY(),
                         std::max(0.0, band.width() - leading - trailing), band.height()});
  }
}

TriangleView::TriangleView(const Rect& frame) : View(frame) {
  setBackgroundColor(Color::clear());
  // The triangle leaves most of its bounds unpainted, so what lies behind must still be drawn.
  isOpaque = false;
}

void TriangleView::setTriangleColor(Color color) {
  color_ = std::move(color);
  setNeedsDisplay();
}

// Points right and fills the middle half of the rectangle: in 40 by 40 the corners are (10, 10),
// (30, 20) and (10, 30).
Path TriangleView::trianglePath(const Rect& rect) {
  const double w = rect.width(), h = rect.height();
  Path path;
  path.moveTo({w / 4, h / 4});
  path.lineTo({3 * w / 4, h / 2});
  path.lineTo({w / 4, 3 * h / 4});
  path.lineTo({w / 4, h / 4});
  path.close();
  return path;
}

void TriangleView::draw(GraphicsContext& context, const Rect& rect) {
  context.fillPath(trianglePath(rect), color_.cgColor(), FillRule::nonZero);
}

// Touches fall through to whatever lies beneath the triangle.
std::shared_ptr<View> TriangleView::hitTest(Point, const Event*) { return nullptr; }

bool TriangleView::pointInside(Point, const Event*) const { return false; }

void registerKeyPopupNibs() {
  const auto& bundle = keyboardResources();
  Nib::registerNib(
      "KeyHighlightView",
      [](NibLoadContext& nib) {
        auto view = nib.make<KeyHighlightView>();
        // The popup lies over the keys, so it must not take the touches meant for them.
        view->setUserInteractionEnabled(false);
        auto image = nib.make<ImageView>();
        image->contentMode = ContentMode::scaleToFill;
        auto text = nib.make<Label>();
        text->setFont(Font::systemFont(30));
        text->setTextAlignment(TextAlignment::center);
        view->addSubview(image);
        view->addSubview(text);
        view->backgroundImage = image;
        view->label = text;
        return std::vector<std::shared_ptr<Responder>>{view};
      },
      bundle);
  Nib::registerNib(
      "KeyOptionsView",
      [](NibLoadContext& nib) {
        auto view = nib.make<KeyOptionsView>();
        view->setUserInteractionEnabled(false);
        // Adds the image to the view before storing the outlet, which is weak: the view hierarchy
        // is what keeps the image alive.
        auto piece = [&](std::weak_ptr<ImageView>& outlet) {
          auto image = nib.make<ImageView>();
          image->contentMode = ContentMode::scaleToFill;
          view->addSubview(image);
          outlet = image;
          return image;
        };
        auto upperLeft = piece(view->upperLeftBackground);
        piece(view->lowerLeftBackground);
        auto upperRight = piece(view->upperRightBackground);
        piece(view->lowerRightBackground);
        // Later subviews are drawn on top, so the highlight goes above the background pieces and
        // below the stack with the option texts.
        auto highlight = nib.make<View>();
        highlight->setBackgroundColor(Color::systemBlue());
        view->addSubview(highlight);
        view->highlightView = highlight;
        auto stack = nib.make<StackView>();
        stack->axis = LayoutAxis::horizontal;
        stack->distribution = StackView::Distribution::fillEqually;
        view->addSubview(stack);
        view->stackview = stack;
        auto left = widthRecord(upperLeft);
        auto right = widthRecord(upperRight);
        auto leading =
            LayoutConstraint::make(highlight, LayoutAttribute::leading, LayoutRelation::equal,
                                   stack, LayoutAttribute::leading);
        // The stack comes first here and the highlight second, so a positive constant pulls the
        // highlight in from the right, as the leading one does from the left.
        auto trailing =
            LayoutConstraint::make(stack, LayoutAttribute::trailing, LayoutRelation::equal,
                                   highlight, LayoutAttribute::trailing);
        // The view keeps the constraints itself, because the code above reaches them through weak
        // pointers that would otherwise expire when this builder returns.
        view->ownedConstraints = {left, right, leading, trailing};
        view->leftBackgroundWIdth = left;
        view->rightBackgroundWidth = right;
        view->highlightLeadingConstraint = leading;
        view->highlightTrailingConstraint = trailing;
        return std::vector<std::shared_ptr<Responder>>{view};
      },
      bundle);
}

}  // namespace keyboardkit
