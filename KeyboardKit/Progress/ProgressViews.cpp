/*
 * Builds the progress views by handing images and frames to their toolkit base classes.
 */
#include "KeyboardKit/Progress/ProgressViews.h"

namespace keyboardkit {

using namespace platform::ui;

ProgressImageView::ProgressImageView(ImagePtr image) : ImageView(std::move(image)) {}

ProgressImageView::ProgressImageView(ImagePtr image, ImagePtr highlighted)
    : ImageView(std::move(image)) {
  // An inherited member cannot appear in the initialiser list above.
  highlightedImage = std::move(highlighted);
}

ProgressImageView::ProgressImageView(const Rect& frame) : ImageView(frame) {}

ProgressView::ProgressView(const Rect& frame) : View(frame) {}

}  // namespace keyboardkit
