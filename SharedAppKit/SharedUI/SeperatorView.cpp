/*
 * Fills one rectangle along an edge of the view, worked out afresh on each draw from the position,
 * the bounds and the screen scale. Changes of position or tint only mark the view for redisplay,
 * and the following draw picks up the stored values.
 */
#include "SharedAppKit/SharedUI/SeperatorView.h"

#include "platform/ui/GraphicsContext.h"

namespace sharedappkit {

using platform::ui::Rect;

std::optional<SeperatorView::Position> SeperatorView::positionFromRaw(int64_t raw) {
  if (raw < 0 || raw > 3) return std::nullopt;
  return static_cast<Position>(raw);
}

SeperatorView::SeperatorView(const Rect& frame) : View(frame) {}

std::shared_ptr<SeperatorView> SeperatorView::defaultSeperator(Position position,
                                                               const platform::ui::Color& tint) {
  auto view = std::make_shared<SeperatorView>(Rect{});
  view->setBackgroundColor(platform::ui::Color::clear());
  view->translatesAutoresizingMaskIntoConstraints = false;
  view->setTintColor(tint);
  view->setPosition(static_cast<int64_t>(position));
  view->setNeedsDisplay();
  return view;
}

void SeperatorView::setPosition(int64_t position) {
  position_ = position;
  setNeedsDisplay();
}

Rect SeperatorView::lineRect() const {
  // One device pixel in points: at scale 3 this is 1/3, so position 2 in a 300 by 20 view starts
  // at y = 19.67.
  const double w = 1.0 / platform::ui::Screen::main().scale();
  const Rect b = bounds();
  switch (position_) {
    case 0:
      return {0, 0, b.width(), w};
    case 1:
      return {0, 0, w, b.height()};
    case 2:
      return {0, b.height() - w, b.width(), w};
    case 3:
      return {b.width() - w, 0, w, b.height()};
    default:
      return {0, 0, 0, 0};
  }
}

void SeperatorView::draw(platform::ui::GraphicsContext& context, const Rect& rect) {
  // Cleared first so that a line from an earlier position does not remain.
  context.clear(rect);
  context.fillRect(lineRect(), tintColor().cgColor());
}

void SeperatorView::didMoveToWindow() {
  View::didMoveToWindow();
  layer()->allowsEdgeAntialiasing = true;
}

void SeperatorView::tintColorDidChange() {
  View::tintColorDidChange();
  setNeedsDisplay();
}

}  // namespace sharedappkit
