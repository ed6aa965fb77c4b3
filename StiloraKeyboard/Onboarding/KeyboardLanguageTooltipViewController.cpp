/*
 * Draws a speech bubble with a language hint over a clear backdrop and reports taps that land
 * outside the bubble. loadView builds the views and fills the weak outlets, viewDidLoad sets the
 * text and its look, and viewWillAppear draws the outline, since that depends on the bubble's
 * current bounds. The same path from bubblePath serves as both the visible shape and the shadow's
 * outline. Closing is left to the delegate.
 */
#include "StiloraKeyboard/Onboarding/KeyboardLanguageTooltipViewController.h"

#include "SharedAppKit/Extensions/LayerExtensions.h"
#include "StiloraKeyboard/Assets/Assets.h"
#include "StiloraKeyboard/Localization/L10n.h"
#include "StiloraKeyboard/Toolbar/Outlet.h"
#include "StiloraKeyboard/Toolbar/PredictionToolbarButton.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Storyboard.h"

namespace stilora {

using platform::ui::Color;
using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::View;

namespace {
constexpr const char* kClass = "KeyboardLanguageTooltipViewController";
// The arrow's height. It also sets the label's top inset, so the text is centred in the body and
// not in the whole bubble.
constexpr double kArrow = 7;
}  // namespace

// For bounds of 260 by 60 the body runs from y = 7 to 60, and the arrow goes from (247, 7) up to
// its tip at (239, 0) and down to (231, 7). The arrow's base begins 13 points from the right,
// clear of the corner's 7 point curve. The bounds must be taller than the arrow, or the body has
// no height left.
platform::ui::Path KeyboardLanguageTooltipViewController::bubblePath(const Rect& b) {
  const Rect body(b.origin.x, b.origin.y + kArrow, b.size.width, b.size.height - kArrow);
  auto path = platform::ui::Path::roundedRect(body, 7);
  const double right = body.maxX();
  const double top = body.origin.y;
  path.moveTo(Point(right - 13, top));
  path.lineTo(Point(right - 21, top - kArrow));
  path.lineTo(Point(right - 29, top));
  path.close();
  return path;
}

// The storyboard's scene in code: over the whole panel a clear backdrop
// takes the taps outside; the 260 × 60 bubble sits at the top right, its
// arrow under the collapsed toolbar's main button, with the hint inside.
void KeyboardLanguageTooltipViewController::loadView() {
  auto root = std::make_shared<View>(Rect(0, 0, 375, 270));
  auto backdrop = std::make_shared<View>(root->bounds());
  backdrop->autoresizingMask = platform::ui::AutoresizingMask::flexibleWidth |
                               platform::ui::AutoresizingMask::flexibleHeight;
  // The left edge is at 109, which leaves 6 points to the right edge. The arrow's tip then falls
  // at 109 + 239 = 348 in the root.
  auto bubble = std::make_shared<View>(Rect(375 - 6 - 260, 0, 260, 60));
  bubble->autoresizingMask = platform::ui::AutoresizingMask::flexibleLeftMargin;
  auto mask = std::make_shared<View>(bubble->bounds());
  mask->setClipsToBounds(true);
  // Inset by 12 points on both sides, which leaves 236 points for the text.
  auto label = std::make_shared<platform::ui::Label>(Rect(12, kArrow, 260 - 24, 60 - kArrow));
  label->setTextAlignment(platform::ui::TextAlignment::center);
  label->numberOfLines = 0;
  label->lineBreakMode = platform::ui::LineBreakMode::byWordWrapping;
  auto dismiss = std::make_shared<platform::ui::Button>(platform::ui::Button::ButtonType::custom,
                                                        bubble->bounds());
  // Backdrop and bubble are siblings with the bubble on top, so a touch on the bubble does not
  // reach the backdrop's tap recognizer. Nesting the bubble in the backdrop would make inside taps
  // count as outside.
  root->addSubview(backdrop);
  root->addSubview(bubble);
  bubble->addSubview(mask);
  bubble->addSubview(label);
  bubble->addSubview(dismiss);
  // Captured weakly because the recognizer hangs on a view this controller owns.
  std::weak_ptr<KeyboardLanguageTooltipViewController> weak =
      std::static_pointer_cast<KeyboardLanguageTooltipViewController>(sharedController());
  auto tap = std::make_shared<platform::ui::TapGestureRecognizer>();
  tap->addTarget(sharedController(), [weak](platform::ui::GestureRecognizer&) {
    if (auto self = weak.lock()) self->outsideDidTap();
  });
  backdrop->addGestureRecognizer(tap);
  containerView = bubble;
  maskView = mask;
  descriptionLabel = label;
  dismissButton = dismiss;
  setView(root);
}

void KeyboardLanguageTooltipViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  // The shape layer paints the bubble; a background here would show as a rectangle beside the
  // arrow.
  requiredOutlet(containerView, kClass, "containerView")->setBackgroundColor(Color::clear());
  auto label = requiredOutlet(descriptionLabel, kClass, "descriptionLabel");
  label->setFont(roundedSystemFont(15, platform::ui::FontWeight::medium));
  label->setTextColor(ColorAsset::named("stiloraDarkGray").color());
  label->setText(L10n::text("Tap & hold to change languages."));
}

void KeyboardLanguageTooltipViewController::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  auto bubble = requiredOutlet(containerView, kClass, "containerView");
  auto mask = requiredOutlet(maskView, kClass, "maskView");
  const auto path = bubblePath(bubble->bounds());
  // Drawn anew from the bounds of each appearance.
  if (bubbleLayer_) bubbleLayer_->removeFromSuperlayer();
  auto shape = std::make_shared<platform::ui::ShapeLayer>();
  bubbleLayer_ = shape;
  shape->setPath(path);
  shape->fillColor = ColorAsset::named("DetailViewBackgroundColor").color();
  shape->strokeColor = Color::black().withAlphaComponent(0.05);
  shape->fillRule = platform::ui::FillRule::evenOdd;
  // The shape goes into the mask view, which lies below the label, so it cannot cover the text.
  // The mask shares the bubble's origin and size, so the path fits without conversion.
  mask->layer()->addSublayer(shape);
  mask->setClipsToBounds(true);
  // The shadow falls outside the bubble's bounds and would be cut off by clipping; only the inner
  // mask view clips.
  bubble->setClipsToBounds(false);
  sharedappkit::applySketchShadow(*bubble->layer(), Color::black(), 0.3, 0, 10, 20, 0, false);
  // Makes the shadow follow the arrow and the rounded body.
  bubble->layer()->shadowPath = path;
}

// Without a living delegate the tap is ignored and the bubble stays.
void KeyboardLanguageTooltipViewController::outsideDidTap() {
  if (auto d = delegate.lock()) d->tooltipDidTapOutside();
}

// Has to run before the name is looked up; each lookup through the factory yields a fresh
// controller.
void registerKeyboardLanguageTooltipStoryboard() {
  platform::ui::Storyboard::registerStoryboard(
      KeyboardLanguageTooltipViewController::storyboardName,
      [](const std::string&) -> std::shared_ptr<platform::ui::ViewController> {
        return std::make_shared<KeyboardLanguageTooltipViewController>();
      });
}

}  // namespace stilora
