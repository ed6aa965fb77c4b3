/*
 * Draws buttons whose backing layer is a gradient and whose look is recomputed from stored state.
 * GradientButton keeps two colours and an orientation, and setupLayer() copies them into the
 * layer. ActionButton holds an enabled and a disabled colour set; updateAppearance() picks one by
 * isEnabled(), sends its gradient through updateColors() and writes the shadow to the same layer.
 * State must therefore be stored before the matching refresh runs. A press changes alpha and scale
 * and leaves the stored colours alone.
 */
#include "SharedAppKit/SharedUI/GradientButtons.h"

#include "SharedAppKit/Extensions/ColorExtensions.h"
#include "SharedAppKit/Extensions/Screen.h"
#include "SharedAppKit/Extensions/ViewExtensions.h"
#include "SharedAppKit/SharedUI/TouchFeedbackViews.h"

namespace sharedappkit {

using namespace platform::ui;

namespace {
struct StyleColors {
  const char* start;
  const char* end;
  const char* shadow;
};

StyleColors colorsOf(ActionButton::Style style) {
  switch (style) {
    case ActionButton::Style::blue:
      return {"#19A7FF", "#008CFF", "#1A98FF"};
    case ActionButton::Style::green:
      return {"#57D957", "#3DCC55", "#3DCC55"};
    case ActionButton::Style::pink:
      return {"#FF5975", "#FF4C6A", "#FF4C6A"};
    case ActionButton::Style::orange:
      return {"#FFBB33", "#FF8833", "#FF8833"};
    case ActionButton::Style::purple:
      return {"#7F40FF", "#7733FF", "#7733FF"};
  }
  // Reached just for a value outside the enumerators; it gives the blue set, so the caller never
  // gets null strings.
  return {"#19A7FF", "#008CFF", "#1A98FF"};
}

Color p3(const char* hex) { return safeRgbaColor(hex, true); }
}  // namespace

GradientButton::GradientButton(const Rect& frame)
    : Button(ButtonType::custom, frame, std::make_shared<GradientLayer>()) {
  setBackgroundColor(Color::clear());
  setupLayer();
}

GradientButton::GradientButton(Color start, Color end, Orientation orientation)
    : Button(ButtonType::custom, Rect{}, std::make_shared<GradientLayer>()),
      start_(std::move(start)),
      end_(std::move(end)),
      orientation_(orientation) {
  setBackgroundColor(Color::clear());
  // A virtual call in a constructor runs this class's setupLayer(), even when a subclass overrides
  // it.
  setupLayer();
}

GradientLayer& GradientButton::gradientLayer() const {
  // The cast holds because both constructors hand Button a GradientLayer as the backing layer; a
  // new constructor must do the same.
  return static_cast<GradientLayer&>(*layer());
}

void GradientButton::setOrientation(Orientation orientation) {
  orientation_ = orientation;
  setupLayer();
}

void GradientButton::setCornerRadius(double radius) {
  cornerRadius_ = radius;
  layer()->setCornerRadius(radius);
}

void GradientButton::updateColors(Color start, Color end) {
  start_ = std::move(start);
  end_ = std::move(end);
  setBackgroundColor(Color::clear());
  setupLayer();
}

void GradientButton::setupLayer() {
  auto& gradient = gradientLayer();
  // Points are fractions of the layer's size: horizontal runs from {0, 0.5} to {1, 0.5}, so the
  // first colour lies at the left edge.
  gradient.colors = {start_.cgColor(), end_.cgColor()};
  switch (orientation_) {
    case Orientation::vertical:
      gradient.startPoint = {0.5, 0.0};
      gradient.endPoint = {0.5, 1.0};
      break;
    case Orientation::horizontal:
      gradient.startPoint = {0.0, 0.5};
      gradient.endPoint = {1.0, 0.5};
      break;
    case Orientation::topLeftDiagonal:
      gradient.startPoint = {0.0, 0.0};
      gradient.endPoint = {1.0, 1.0};
      break;
  }
  setNeedsDisplay();
}

void GradientButton::setHighlighted(bool highlighted) {
  Button::setHighlighted(highlighted);
  setAlpha(highlighted ? 0.6 : 1.0);
}

ActionButton::ActionButton(const Rect& frame) : GradientButton(frame) { setUp(); }

ActionButton::ActionButton(Color start, Color end, Orientation orientation)
    : GradientButton(std::move(start), std::move(end), orientation) {
  setUp();
}

// Both colour sets must be filled before updateAppearance() reads them. style_ already holds blue
// here, since member initialisers run before the constructor body.
void ActionButton::setUp() {
  applyStyleColors();
  const StyleColors disabled{"#D2D6D9", "#B6BCBF", "#D7D8D9"};
  disabledStart_ = p3(disabled.start);
  disabledEnd_ = p3(disabled.end);
  disabledShadow_ = p3(disabled.shadow).withAlphaComponent(0.5);

  setTitleColor(Color::whiteColor(), ControlState::normal);
  if (titleLabel()) {
    // The font is chosen once, at construction: a screen 568 high gives 20 points, one 667 high
    // gives 22.
    const bool smallest =
        screenFromRawValue(platform::ui::Screen::main().bounds().height()) == Screen::height568;
    titleLabel()->setFont(Font::systemFont(smallest ? 20 : 22, FontWeight::semibold));
  }
  setCornerRadius(20);
  updateAppearance();
}

void ActionButton::applyStyleColors() {
  const StyleColors colors = colorsOf(style_);
  enabledStart_ = p3(colors.start);
  enabledEnd_ = p3(colors.end);
  enabledShadow_ = p3(colors.shadow).withAlphaComponent(0.5);
}

void ActionButton::setStyle(Style style) {
  style_ = style;
  applyStyleColors();
  updateAppearance();
}

void ActionButton::updateAppearance() {
  const bool enabled = isEnabled();
  updateColors(enabled ? enabledStart_ : disabledStart_, enabled ? enabledEnd_ : disabledEnd_);
  const Color& shadow = enabled ? enabledShadow_ : disabledShadow_;
  layer()->setShadowColor(shadow.cgColor());
  layer()->setShadowOpacity(1.0);
  layer()->setShadowOffset({0, 3});
  layer()->setShadowRadius(3);
  layer()->shadowPath.reset();
}

void ActionButton::setEnabled(bool enabled) {
  // The base call comes first because updateAppearance() asks isEnabled(), which has to report the
  // new state.
  GradientButton::setEnabled(enabled);
  updateAppearance();
}

void ActionButton::setHighlighted(bool highlighted) {
  // Dimming happens here, outside the animation block, so alpha changes at once while the scale
  // takes 0.2 seconds. If sharedView() yields nothing, the dimming is the whole effect.
  GradientButton::setHighlighted(highlighted);
  auto self = sharedView();
  if (!self) return;
  View::animate(0.2, 0, 1.0, 0, kTouchFeedbackOptions,
                [self, highlighted] { applyScale(self, highlighted ? 0.95 : 1.0); });
}

std::shared_ptr<View> ActionButton::hitTest(Point point, const Event* event) {
  // Returning this view while disabled keeps the touch from passing to a view behind. Points
  // outside the bounds still go to the base test.
  if (!isEnabled() && bounds().contains(point)) return sharedView();
  return GradientButton::hitTest(point, event);
}

}  // namespace sharedappkit
