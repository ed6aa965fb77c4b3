#pragma once

#include <memory>

#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

namespace keyboardkit {

// The image of a progress indicator with the parameters of a spring-like
// scaling. It only holds them; nothing draws or animates with them.
class ProgressImageView : public platform::ui::ImageView {
 public:
  explicit ProgressImageView(platform::ui::ImagePtr image = nullptr);
  ProgressImageView(platform::ui::ImagePtr image, platform::ui::ImagePtr highlighted);
  explicit ProgressImageView(const platform::ui::Rect& frame);
  std::string className() const override { return "ProgressImageView"; }

  double myAnimationDuration = 0.3;
  double scaleFactor = 0.3;
  double dampingFactor = 0.4;
  double initialVelocity = 0;
};

// The container of a progress image.
class ProgressView : public platform::ui::View {
 public:
  explicit ProgressView(const platform::ui::Rect& frame = {});
  std::string className() const override { return "ProgressView"; }

  std::weak_ptr<ProgressImageView> imageView;
  double animationDuration = 0.3;
  bool animating = false;
};

}  // namespace keyboardkit
