#pragma once

#include <vector>

#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace platform::ui {

// Shows an image by its content mode; a template image is drawn in the tint
// colour.
class ImageView : public View {
 public:
  explicit ImageView(ImagePtr image = nullptr);
  explicit ImageView(const Rect& frame);
  std::string className() const override { return "ImageView"; }

  ImagePtr image() const { return image_; }
  void setImage(ImagePtr image);
  ImagePtr highlightedImage;
  bool isHighlighted = false;
  std::vector<ImagePtr> animationImages;
  double animationDuration = 0;
  void startAnimating() { animating_ = !animationImages.empty(); }
  void stopAnimating() { animating_ = false; }
  bool isAnimating() const { return animating_; }
  // Whether the image is drawn as a template (tinted).
  bool drawsAsTemplate() const;
  // Where the image lands inside the bounds under the content mode.
  Rect imageRect() const;

  Size intrinsicContentSize() const override;
  Size sizeThatFits(Size size) const override;

 private:
  ImagePtr image_;
  bool animating_ = false;
};

}  // namespace platform::ui
