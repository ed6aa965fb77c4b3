#pragma once

#include <memory>
#include <optional>
#include <string>

#include "KeyboardKit/KeyLayouts/KeyAppearance.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Path.h"
#include "platform/ui/View.h"

namespace keyboardkit {

// The view of one key: a rounded rectangle with a soft bottom shadow showing
// a title or an icon, coloured by its background kind, touch state and
// whether it is enabled. Its fields have no observers: callers call
// `updateAppearance()` after changing them.
class KeyboardKey : public platform::ui::View {
 public:
  enum class State { regular, pressed, highlighted };
  using Background = KeyBackground;

  explicit KeyboardKey(std::string identifier);
  std::string className() const override { return "KeyboardKey"; }

  const std::string identifier;
  const std::shared_ptr<platform::ui::Label> label;
  const std::shared_ptr<platform::ui::ImageView> iconView;
  State state = State::regular;
  Background background = Background::regular;
  bool keyEnabled = true;

  std::optional<platform::ui::Font> font() const { return label->font(); }
  void setFont(const platform::ui::Font& font) { label->setFont(font); }
  std::optional<std::string> title() const { return label->text(); }
  // A title clears the icon, and an icon the title.
  void setTitle(std::optional<std::string> title);
  platform::ui::ImagePtr icon() const { return iconView->image(); }
  void setIcon(platform::ui::ImagePtr icon);

  void updateAppearance();
  void layoutSubviews() override;

  // The colour of a named asset of the keyboard resources (dynamic, light
  // and dark); none when the asset is missing.
  static std::optional<platform::ui::Color> assetColor(const std::string& name);
  // Whether a title is exactly one lower-case character, which sits 3 points
  // higher so that it looks centred.
  static bool isSingleLowercaseCharacter(const std::optional<std::string>& text);
};

// A path built by heading and distance: 0 degrees is up, 90 right, growing
// clockwise. Arcs follow the toolkit's y-down angles, where clockwise means
// increasing angle.
class TurtlePath {
 public:
  platform::ui::Path path;
  double bearing() const { return bearing_; }
  void setBearing(double degrees) { bearing_ = degrees; }
  platform::ui::Point currentPoint() const { return current_; }

  void home();
  void forward(double distance);
  void rightArc(double radius, double turn);
  void leftArc(double radius, double turn);

 private:
  double bearing_ = 0;
  platform::ui::Point current_;
};

}  // namespace keyboardkit
