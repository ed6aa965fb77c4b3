/*
 * Holds an image for a view and works out where it lands. Setting an image notes the change, then
 * refreshes the intrinsic size and display. Placement is computed from bounds, image size and
 * content mode on each call, so nothing is cached.
 */
#include "platform/ui/ImageView.h"

#include <algorithm>

namespace platform::ui {

ImageView::ImageView(ImagePtr image) : View(image ? Rect{{0, 0}, image->size()} : Rect{}) {
  // The move waits for the body because the base initialiser still reads the image's size.
  image_ = std::move(image);
  setUserInteractionEnabled(false);
}

ImageView::ImageView(const Rect& frame) : View(frame) { setUserInteractionEnabled(false); }

void ImageView::setImage(ImagePtr image) {
  if (image_ == image) return;
  // Noted before the move below, while the old and the new image can both still be read.
  noteChange("image", image_ ? Value(image_) : Value(), image ? Value(image) : Value(),
             {"contents"});
  image_ = std::move(image);
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

bool ImageView::drawsAsTemplate() const {
  return image_ && image_->renderingMode() == ImageRenderingMode::alwaysTemplate;
}

Size ImageView::intrinsicContentSize() const {
  if (!image_) return {kNoIntrinsicMetric, kNoIntrinsicMetric};
  return image_->size();
}

Size ImageView::sizeThatFits(Size) const { return image_ ? image_->size() : Size{}; }

Rect ImageView::imageRect() const {
  const Rect b = bounds();
  if (!image_) return b;
  const Size s = image_->size();
  // fx and fy set the share of spare space placed before the image: 0 is the left or top edge, 1
  // the right or bottom.
  auto place = [&](double w, double h, double fx, double fy) {
    return Rect{b.minX() + (b.width() - w) * fx, b.minY() + (b.height() - h) * fy, w, h};
  };
  switch (contentMode) {
    case ContentMode::scaleToFill:
    case ContentMode::redraw:
      return b;
    case ContentMode::scaleAspectFit:
    case ContentMode::scaleAspectFill: {
      if (s.width <= 0 || s.height <= 0) return b;
      const double sx = b.width() / s.width, sy = b.height() / s.height;
      // A 10 by 10 image in 100 by 50 bounds gives sx 10 and sy 5; filling takes 10, so the result
      // is 100 by 100 and starts 25 above the bounds.
      const double k =
          contentMode == ContentMode::scaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
      return place(s.width * k, s.height * k, 0.5, 0.5);
    }
    case ContentMode::center:
      return place(s.width, s.height, 0.5, 0.5);
    case ContentMode::top:
      return place(s.width, s.height, 0.5, 0);
    case ContentMode::bottom:
      return place(s.width, s.height, 0.5, 1);
    case ContentMode::left:
      return place(s.width, s.height, 0, 0.5);
    case ContentMode::right:
      return place(s.width, s.height, 1, 0.5);
    case ContentMode::topLeft:
      return place(s.width, s.height, 0, 0);
    case ContentMode::topRight:
      return place(s.width, s.height, 1, 0);
    case ContentMode::bottomLeft:
      return place(s.width, s.height, 0, 1);
    case ContentMode::bottomRight:
      return place(s.width, s.height, 1, 1);
  }
  return b;
}

}  // namespace platform::ui
