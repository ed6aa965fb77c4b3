/*
 * Draws a sound level as a row of vertical strokes on a rounded background. Layout sizes the row
 * from the view's width and zeroes the heights; a drawing pass that no start flag suppresses then
 * recomputes them from the current level and phase. While a start animation is pending, layout
 * also adds a subview for each bar.
 */
#include "StiloraKeyboard/Translate/WaveFormView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "StiloraKeyboard/Assets/Assets.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Layer.h"

namespace stilora {

using platform::ui::Point;
using platform::ui::Rect;

WaveFormView::WaveFormView(const Rect& frame) : View(frame) {
  roundCorners();
  setClipsToBounds(true);
  setBackgroundColor(ColorAsset::named("quorvexBlue").color());
}

void WaveFormView::roundCorners() {
  layer()->setCornerRadius(std::min(frame().width(), frame().height()) / 2);
}

void WaveFormView::layoutSubviews() {
  View::layoutSubviews();
  roundCorners();
  // The clamp comes before the cast because converting a negative double to size_t is undefined.
  // With the default padding a width of 60 gives 60 / 5 + 1 = 13 bars.
  const auto count = static_cast<size_t>(std::max(0.0, frame().width() / strokePadding + 1));
  strokeHeights.assign(count, 0.0);
  if (!willAnimateStart) return;
  // Starts after the bars already made, so repeated layouts add none twice and a narrower view
  // keeps its extra ones.
  for (size_t i = strokeViews.size(); i < count; ++i) {
    auto bar = std::make_shared<View>(Rect(strokePadding * static_cast<double>(i), 0, barWidth, 0));
    bar->setBackgroundColor(strokeColor);
    bar->layer()->setCornerRadius(barWidth / 2);
    bar->setCenter({bar->center().x, frame().height() / 2});
    bar->translatesAutoresizingMaskIntoConstraints = false;
    addSubview(bar);
    strokeViews.push_back(bar);
  }
}

// Half-heights fall off from the middle as (1 − e²)·cos(e·π/2) at phase 0;
// the first bar, and the last of an odd count, stay at their layout value.
void WaveFormView::recomputeHeights() {
  const size_t n = strokeHeights.size();
  if (n < 2) return;
  const size_t c = n / 2;
  // With 13 bars c is 6 and k runs from 0 to 5, filling indices 1 to 11 in pairs mirrored around
  // 6.
  for (size_t k = 0; k < c; ++k) {
    const double e = static_cast<double>(k) / static_cast<double>(c);
    const double value = maxBarHeight * (soundLevel * soundLevelAmplifier * (1 - e * e)) *
                         std::sin(std::numbers::pi / 2 - e * std::numbers::pi / 2 - phase);
    strokeHeights[c - k] = value;
    if (c + k < n) strokeHeights[c + k] = value;
  }
}

void WaveFormView::draw(platform::ui::GraphicsContext& context, const Rect&) {
  if (isAnimatingStart || willAnimateStart) return;
  const Rect area = bounds();
  context.clear(area);
  if (auto background = backgroundColor())
    context.fillRect(area, background->resolvedColor(traitCollection()));
  recomputeHeights();
  const double middle = area.height() / 2;
  const auto color = strokeColor.resolvedColor(traitCollection());
  for (size_t i = 0; i < strokeHeights.size(); ++i) {
    const double x = strokePadding * static_cast<double>(i);
    // The round cap makes a bar of zero height show as a dot rather than vanish.
    context.strokeLine(Point{x, middle + strokeHeights[i]}, Point{x, middle - strokeHeights[i]},
                       color, barWidth, platform::ui::LineCap::round);
  }
}

}  // namespace stilora
