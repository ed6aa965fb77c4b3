/*
 * Draws one key as a label or an icon on a coloured body, and builds outlines from turtle steps.
 * Setting a title clears the icon and the other way round, so one kind of content shows at a time.
 * updateAppearance reads the background kind, the state and keyEnabled when it is called, while
 * layoutSubviews fits the content and the shadow to the current bounds. The turtle steps share a
 * point and a bearing, each starting where the last one stopped.
 */
#include "KeyboardKit/Keys/KeyboardKey.h"

#include <cmath>
#include <numbers>

#include "KeyboardKit/KeyLayouts/KeyboardResources.h"
#include "SharedAppKit/Extensions/ViewExtensions.h"
#include "platform/text/CharClass.h"
#include "platform/text/Graphemes.h"

namespace keyboardkit {

using namespace platform::ui;

namespace {
constexpr double kIconSide = 32;
constexpr double kCornerRadius = 6;

// For the initial 44 by 44 bounds this gives 22 - 16 = 6, so {6, 6, 32, 32}.
Rect centredIconFrame(const Rect& bounds) {
  return {bounds.midX() - kIconSide / 2, bounds.midY() - kIconSide / 2, kIconSide, kIconSide};
}

enum class Scheme { basic, special, clear, brand };

// special and touchHighlight mirror each other: one turns basic when the state is not regular, the
// other turns special. colored tells the pressed state apart from the remaining ones.
Scheme schemeFor(KeyBackground background, KeyboardKey::State state) {
  using State = KeyboardKey::State;
  switch (background) {
    case KeyBackground::regular:
      return Scheme::basic;
    case KeyBackground::special:
      return state == State::regular ? Scheme::special : Scheme::basic;
    case KeyBackground::touchHighlight:
      return state == State::regular ? Scheme::basic : Scheme::special;
    case KeyBackground::transparent:
      return Scheme::clear;
    case KeyBackground::colored:
      return state == State::regular   ? Scheme::brand
             : state == State::pressed ? Scheme::basic
                                       : Scheme::special;
  }
  // Reached only by a value outside the cases above.
  return Scheme::basic;
}
}  // namespace

std::optional<Color> KeyboardKey::assetColor(const std::string& name) {
  return Color::named(name, keyboardResources());
}

bool KeyboardKey::isSingleLowercaseCharacter(const std::optional<std::string>& text) {
  // Counts characters, not bytes, so an accented letter stored in two bytes still counts as one.
  if (!text || text->empty() || platform::text::characterCount(*text) != 1) return false;
  const std::u32string scalars = platform::text::scalars(*text);
  return !scalars.empty() && platform::text::isLowercase(scalars.front());
}

KeyboardKey::KeyboardKey(std::string identifier)
    : View(Rect{0, 0, 44, 44}),
      identifier(std::move(identifier)),
      label(std::make_shared<Label>()),
      iconView(std::make_shared<ImageView>()) {
  label->autoresizingMask = AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight;
  label->setFrame(bounds());
  // The identifier serves as the title until another is set. It is read from the member because
  // the parameter of the same name has already been moved from.
  label->setText(this->identifier);
  label->setTextAlignment(TextAlignment::center);
  label->numberOfLines = 0;
  addSubview(label);
  iconView->autoresizingMask = AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight;
  iconView->setFrame(centredIconFrame(bounds()));
  iconView->contentMode = ContentMode::center;
  addSubview(iconView);
  // No blur and an offset of one point give a sharp edge below the key; updateAppearance sets its
  // opacity.
  layer()->setShadowRadius(0);
  layer()->setShadowColor(Color::black());
  layer()->setShadowOffset({0, 1});
  updateAppearance();
}

void KeyboardKey::setTitle(std::optional<std::string> title) {
  label->setText(std::move(title));
  iconView->setImage(nullptr);
  // The label's position depends on its text, so a new title needs a new layout: going from "A" to
  // "a" raises it.
  setNeedsLayout();
}

void KeyboardKey::setIcon(ImagePtr icon) {
  label->setText(std::nullopt);
  iconView->setImage(std::move(icon));
}

void KeyboardKey::updateAppearance() {
  // A disabled key is coloured as if at rest, even while its state says pressed, and its content
  // fades to 0.35.
  const State effective = keyEnabled ? state : State::regular;
  const double contentAlpha = keyEnabled ? 1.0 : 0.35;
  label->setAlpha(contentAlpha);
  iconView->setAlpha(contentAlpha);

  std::optional<Color> body;
  std::optional<Color> content;
  double shadowOpacity = 0.3;
  switch (schemeFor(background, effective)) {
    case Scheme::basic:
      body = assetColor("basicKeyColor");
      content = assetColor("defaultKeyTextColor");
      break;
    case Scheme::special:
      body = assetColor("specialKeyColor");
      content = assetColor("specialKeyTextColor");
      break;
    case Scheme::clear:
      body = Color::clear();
      content = assetColor("defaultKeyTextColor");
      shadowOpacity = 0;
      break;
    case Scheme::brand:
      if (keyEnabled) {
        body = assetColor("StiloraPurple");
      } else if (auto basic = assetColor("basicKeyColor")) {
        // The colour is resolved inside the closure, so the half-transparent version still follows
        // the traits, such as light or dark. Without the asset the body stays unset.
        body = Color::dynamic([basic = *basic](const TraitCollection& traits) {
          return basic.resolvedColor(traits).withAlphaComponent(0.5);
        });
      }
      content = Color::whiteColor();
      break;
  }
  setBackgroundColor(body);
  // A missing asset leaves the label's default colour and the inherited tint.
  label->setTextColor(content.value_or(Color::label()));
  iconView->setTintColor(content);
  layer()->setShadowOpacity(shadowOpacity);
  // The key lives in a shared pointer by then, or is being made; either way
  // only its layer is touched.
  sharedappkit::roundSmoothCorners(std::shared_ptr<View>(std::shared_ptr<View>(), this), true,
                                   allCorners, kCornerRadius);
}

void KeyboardKey::layoutSubviews() {
  View::layoutSubviews();
  // An explicit shadow path does not follow the bounds, so each layout builds it again.
  layer()->shadowPath = Path::roundedRect(bounds(), layer()->cornerRadius());
  iconView->setFrame(centredIconFrame(bounds()));
  Rect frame = bounds();
  // Raises a lone lowercase letter by 3 points; "A" or a longer title stays centred.
  if (isSingleLowercaseCharacter(label->text())) frame = frame.offsetBy(0, -3);
  label->setFrame(frame);
}

void TurtlePath::home() {
  current_ = {0, 0};
  path.moveTo(current_);
  // Bearing 0 points up, towards smaller y.
  bearing_ = 0;
}

namespace {
double radians(double degrees) { return degrees * std::numbers::pi / 180; }
}  // namespace

void TurtlePath::forward(double distance) {
  const double b = radians(bearing_);
  // Bearings are degrees clockwise from up: at 0 a step of 10 goes to (0, -10), at 90 to (10, 0).
  current_ = {current_.x + std::sin(b) * distance, current_.y - std::cos(b) * distance};
  path.lineTo(current_);
}

void TurtlePath::rightArc(double radius, double turn) {
  const double b = bearing_;
  // The centre lies one radius to the right of the bearing. From home, radius 10 and turn 90 give
  // the centre (10, 0), an arc from 180 to 270 degrees, and the end (10, -10) with bearing 90.
  const Point centre{current_.x + radius * std::sin(radians(b + 90)),
                     current_.y - radius * std::cos(radians(b + 90))};
  bearing_ = b + turn;
  const double start = radians(180 + b), end = radians(180 + b + turn);
  path.addArc(centre, radius, start, end, true);
  current_ = {centre.x + radius * std::cos(end), centre.y + radius * std::sin(end)};
}

void TurtlePath::leftArc(double radius, double turn) {
  const double b = bearing_;
  // Mirrors rightArc with the centre on the left. From home, radius 10 and turn 90 end at (-10,
  // -10) with bearing -90; bearings are not wrapped, which sine and cosine do not mind.
  const Point centre{current_.x + radius * std::sin(radians(b - 90)),
                     current_.y - radius * std::cos(radians(b - 90))};
  bearing_ = b - turn;
  const double start = radians(b), end = radians(b - turn);
  path.addArc(centre, radius, start, end, false);
  current_ = {centre.x + radius * std::cos(end), centre.y + radius * std::sin(end)};
}

}  // namespace keyboardkit
