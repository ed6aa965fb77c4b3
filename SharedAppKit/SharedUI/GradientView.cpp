/*
 * Feeds a stored pair of colours and an orientation into the view's gradient layer. Both
 * constructors and both setters store their input first and then run applyGradient, which rebuilds
 * colours, stop locations and end points from the stored state and asks for a redraw. Values
 * written straight to those layer fields therefore last only until the next such call.
 */
#include "SharedAppKit/SharedUI/GradientView.h"

#include <array>

namespace sharedappkit {

using namespace platform::ui;

namespace {
// The fade of `verticalExponential`: each of the first ten steps is 1.2
// times the one before and together they reach 0.7; the colour then stays
// opaque to the bottom.
constexpr std::array<double, 12> kExponentialLocations{0,
                                                       0.02696592983,
                                                       0.05932504557,
                                                       0.09815598457,
                                                       0.14475311123,
                                                       0.20066966332,
                                                       0.2677695258,
                                                       0.34828936079,
                                                       0.44491316275,
                                                       0.56086172513,
                                                       0.7,
                                                       1.0};
// Paired by index with kExponentialLocations, so both arrays must keep the same length: stop 3 has
// alpha 0.3 at about 0.098. The last two alphas are both 1.0, which keeps the stretch from 0.7 to
// 1.0 flat.
constexpr std::array<double, 12> kExponentialAlphas{0,   0.1, 0.2, 0.3, 0.4, 0.5,
                                                    0.6, 0.7, 0.8, 0.9, 1.0, 1.0};
}  // namespace

GradientView::GradientView(const Rect& frame) : View(frame, std::make_shared<GradientLayer>()) {
  applyGradient();
}

GradientView::GradientView(Color start, Color end, Orientation orientation)
    : View(Rect{}, std::make_shared<GradientLayer>()),
      start_(std::move(start)),
      end_(std::move(end)),
      orientation_(std::move(orientation)) {
  applyGradient();
}

// The unchecked cast relies on both constructors handing the base class a GradientLayer.
GradientLayer& GradientView::gradientLayer() const { return static_cast<GradientLayer&>(*layer()); }

void GradientView::setOrientation(Orientation orientation) {
  orientation_ = std::move(orientation);
  applyGradient();
}

void GradientView::updateColors(Color start, Color end) {
  start_ = std::move(start);
  end_ = std::move(end);
  applyGradient();
}

void GradientView::applyGradient() {
  auto& gradient = gradientLayer();
  gradient.colors = {start_.cgColor(), end_.cgColor()};
  // Emptied before each rebuild, because twelve locations left from the exponential fade would not
  // match two colours.
  gradient.locations.clear();
  switch (orientation_.kind) {
    case Orientation::Kind::vertical:
      gradient.startPoint = {0.5, 1.0};
      gradient.endPoint = {0.5, 0.0};
      break;
    case Orientation::Kind::horizontal:
      gradient.startPoint = {1.0, 0.5};
      gradient.endPoint = {0.0, 0.5};
      break;
    case Orientation::Kind::topLeftToBottomRight:
      gradient.startPoint = {1.0, 1.0};
      gradient.endPoint = {0.0, 0.0};
      break;
    case Orientation::Kind::verticalExponential: {
      // Runs top to bottom, opposite to the two-colour vertical case, so alpha 0 lands at the top.
      gradient.startPoint = {0.5, 0.0};
      gradient.endPoint = {0.5, 1.0};
      const Color color = orientation_.color.cgColor();
      // start_ and end_ stay untouched here, so a later switch to another orientation brings the
      // two colours back.
      gradient.colors.clear();
      for (double alpha : kExponentialAlphas)
        gradient.colors.push_back(color.withAlphaComponent(alpha));
      gradient.locations.assign(kExponentialLocations.begin(), kExponentialLocations.end());
      break;
    }
  }
  setNeedsDisplay();
}

}  // namespace sharedappkit
