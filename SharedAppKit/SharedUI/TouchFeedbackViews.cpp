/*
 * Gives views and buttons their pressed look, draws progress inside a button and places the title
 * of an icon button. Touch handlers pick a target alpha and, except on touch down of a button,
 * hand it to one shared spring helper. The progress button keeps two layers next to its icon: its
 * setters store a value and call refresh(), which works out the whole drawing again from the
 * current bounds, tint, padding and progress. Whatever changes one of these inputs must therefore
 * end in refresh(), or the drawing goes stale.
 */
#include "SharedAppKit/SharedUI/TouchFeedbackViews.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace sharedappkit {

using namespace platform::ui;

namespace {
// The block holds a strong reference, so the view stays alive for as long as the animation keeps
// the block. A damping ratio of 1.0 lets the alpha settle without overshooting.
void springAlpha(View& view, double duration, uint64_t options, double alpha) {
  auto target = view.sharedView();
  View::animate(duration, 0, 1.0, 0, options, [target, alpha] { target->setAlpha(alpha); });
}
}  // namespace

// None of the three handlers calls the base class, which is what keeps the touches from travelling
// further. The view stays dimmed until the touch ends or is cancelled, and both restore full
// alpha.
void DimmingOnTouchView::touchesBegan(const TouchSet&, const Event*) {
  springAlpha(*this, 0.25, kTouchFeedbackOptions, fadeoutAlpha);
}

void DimmingOnTouchView::touchesEnded(const TouchSet&, const Event*) {
  springAlpha(*this, 0.25, kTouchFeedbackOptions, 1.0);
}

void DimmingOnTouchView::touchesCancelled(const TouchSet&, const Event*) {
  springAlpha(*this, 0.25, kTouchFeedbackOptions, 1.0);
}

MotherOfAllButtons::MotherOfAllButtons(const Rect& frame, std::shared_ptr<Layer> backingLayer)
    : Button(ButtonType::custom, frame, std::move(backingLayer)) {}

void MotherOfAllButtons::awakeFromNib() {
  Button::awakeFromNib();
  // The handlers are stored on the button itself, so a strong reference in them would make it keep
  // itself alive. Once the button is gone, lock() gives null and the handler does nothing.
  std::weak_ptr<View> weakSelf = sharedView();
  auto on = [weakSelf](void (MotherOfAllButtons::*action)()) {
    return [weakSelf, action](Control&, const Event*) {
      if (auto self = std::dynamic_pointer_cast<MotherOfAllButtons>(weakSelf.lock()))
        ((*self).*action)();
    };
  };
  std::weak_ptr<void> target = sharedView();
  addTarget(target, "dragIn", on(&MotherOfAllButtons::dragIn), ControlEvents::touchDragInside);
  // Dragging outside runs the same action as a release, so the button looks unpressed while the
  // finger is off it; dragIn() dims it again when the finger moves inside.
  addTarget(target, "touchUp", on(&MotherOfAllButtons::touchUp), ControlEvents::touchDragOutside);
  addTarget(target, "touchDown", on(&MotherOfAllButtons::touchDown), ControlEvents::touchDown);
  addTarget(
      target, "touchUp", on(&MotherOfAllButtons::touchUp),
      ControlEvents::touchUpInside | ControlEvents::touchCancel | ControlEvents::touchUpOutside);
}

// Set without animation, so that even a very short tap shows.
void MotherOfAllButtons::touchDown() { setAlpha(fadeoutAlpha); }

// Drag events repeat while the finger moves. The animation writes 0.3 to alpha at once, so the
// test against 1.0 lets just the first of them start a fade.
void MotherOfAllButtons::dragIn() {
  if (alpha() == 1.0) animateAlpha(fadeoutAlpha);
}

// A release after dragging out finds alpha already at 1.0 and starts no second animation.
void MotherOfAllButtons::touchUp() {
  if (alpha() != 1.0) animateAlpha(1.0);
}

void MotherOfAllButtons::animateAlpha(double alpha) {
  springAlpha(*this, fadeoutAnimationDuration, kButtonFadeOptions, alpha);
}

bool MotherOfAllButtons::pointInside(Point point, const Event* event) const {
  if (!extendsHitArea()) return Button::pointInside(point, event);
  const Rect b = bounds();
  // The origin moves by 20 and 10, and the size grows by twice that to cover the far edges too. A
  // 100 x 40 button takes touches from x -20 to 120 and y -10 to 50.
  const Rect grown{b.minX() - 20, b.minY() - 10, b.width() + 40, b.height() + 20};
  return grown.contains(point);
}

void MotherOfAllButtons::setImage(ImagePtr image, unsigned state) {
  // The qualified calls reach the base directly; an unqualified one would come back to this
  // override and recurse. Pass the normal state to cover all four combinations, since the other
  // three are written whatever the argument is.
  Button::setImage(image, state);
  Button::setImage(image, ControlState::selected);
  Button::setImage(image, ControlState::highlighted);
  Button::setImage(image, ControlState::selected | ControlState::highlighted);
}

ProgressButton::ProgressButton(const Rect& frame)
    : MotherOfAllButtons(frame),
      progressLayer_(std::make_shared<ShapeLayer>()),
      strokeLayer_(std::make_shared<Layer>()) {
  refresh();
  imageView()->contentMode = ContentMode::scaleAspectFit;
}

ProgressButton::ProgressButton(DecodedFromNib, const Rect& frame)
    : MotherOfAllButtons(frame),
      progressLayer_(std::make_shared<ShapeLayer>()),
      strokeLayer_(std::make_shared<Layer>()) {
  refresh();
  imageView()->contentMode = ContentMode::center;
}

void ProgressButton::setProgress(double progress) {
  // With this argument order std::min returns NaN for a NaN input, and the negated comparison then
  // turns it into 0, as it does negative values. So 1.5 becomes 1, while -0.2 and NaN become 0.
  double clamped = std::min(progress, 1.0);
  if (!(clamped > 0)) clamped = 0;
  if (clamped == clampedProgress_) return;
  clampedProgress_ = clamped;
  refresh();
}

void ProgressButton::setBorderWidth(double width) {
  borderWidth_ = width;
  refresh();
}

void ProgressButton::setPadding(double padding) {
  padding_ = padding;
  refresh();
}

void ProgressButton::setFrame(const Rect& frame) {
  // Compares the bounds, which the drawing is computed from, before and after the base call. A
  // plain move keeps the size and needs no redraw, because the layers move with the button.
  const Size before = bounds().size;
  MotherOfAllButtons::setFrame(frame);
  if (bounds().size != before) refresh();
}

void ProgressButton::setBounds(const Rect& newBounds) {
  const Size before = bounds().size;
  MotherOfAllButtons::setBounds(newBounds);
  if (bounds().size != before) refresh();
}

void ProgressButton::tintColorDidChange() {
  MotherOfAllButtons::tintColorDidChange();
  // The layers hold a fixed colour taken from the tint, so they have to be given the new one.
  refresh();
}

void ProgressButton::refresh() {
  if (!progressLayer_ || !strokeLayer_) return;  // during the base's construction
  if (clampedProgress_ > 0) {
    const Color color = tintColor().cgColor();
    const Rect b = bounds();
    const double side = std::min(b.width(), b.height());
    // The largest centred square, shrunk by the padding. At 60 x 40 with padding 3 the side is 40
    // and x is (60 - 40) / 2 = 10, which gives a ring of {13, 3, 34, 34}.
    const Rect ring = Rect{(b.width() - side) * 0.5, (b.height() - side) * 0.5, side, side}.insetBy(
        padding_, padding_);
    strokeLayer_->setFrame(ring);
    strokeLayer_->setBorderWidth(borderWidth_);
    strokeLayer_->setBorderColor(color);
    // Half the side as corner radius turns the square border into a circle. Rounding makes it a
    // whole number: a side of 41 gives 21.
    strokeLayer_->setCornerRadius(std::round(std::min(ring.width(), ring.height()) / 2));
    strokeLayer_->setBackgroundColor(std::nullopt);
    layer()->addSublayer(strokeLayer_);
    // Scaling to nothing hides the icon but leaves it in place, so that the other branch can bring
    // it back with the identity transform.
    if (imageView()) imageView()->setTransform(AffineTransform::makeScale(0, 0));

    progressLayer_->setFrame(b);
    const Point center{b.midX(), b.midY()};
    Path pie;
    // Angles start at the top, -pi/2, and run clockwise. A progress of 0.25 ends at 0.25 x 2 pi -
    // pi/2 = 0, pointing right. The line to the centre then makes the arc a wedge.
    pie.addArc(center, b.midY() - padding_, -std::numbers::pi / 2,
               clampedProgress_ * 2 * std::numbers::pi - std::numbers::pi / 2, true);
    pie.lineTo(center);
    progressLayer_->setPath(pie);
    progressLayer_->fillColor = color;
    layer()->addSublayer(progressLayer_);
  } else {
    // The constructors come through here too, with progress 0 and layers that have not been added
    // yet.
    progressLayer_->removeFromSuperlayer();
    strokeLayer_->removeFromSuperlayer();
    progressLayer_->setPath(std::nullopt);
    if (imageView()) imageView()->setTransform(AffineTransform::identity());
  }
}

void LeftAlignedIconButton::layoutSubviews() {
  // The base pass comes first because the widths below are read from the frames it sets.
  Button::layoutSubviews();
  contentHorizontalAlignment = ContentHorizontalAlignment::left;
  const double available = bounds().width() - contentEdgeInsets.left - contentEdgeInsets.right;
  const double icon = imageView() ? imageView()->frame().width() : 0;
  const double title = titleLabel() ? titleLabel()->frame().width() : 0;
  // In a 200-point button without other insets, a 20-point icon and a 60-point title give (200 -
  // 40 - 60) / 2 = 50. A missing icon or title counts as width 0.
  titleEdgeInsets = {0, (available - imageEdgeInsets.right - 2 * icon - title) * 0.5, 0, 0};
}

}  // namespace sharedappkit
