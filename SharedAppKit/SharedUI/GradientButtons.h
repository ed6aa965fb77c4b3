#pragma once

#include <memory>
#include <string>

#include "SharedAppKit/SharedUI/GradientView.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"

namespace sharedappkit {

// A button whose backing layer is a gradient. Unlike `GradientView`, the
// start colour sits at the top, at the left or at the top-left corner.
class GradientButton : public platform::ui::Button {
 public:
  enum class Orientation { vertical, horizontal, topLeftDiagonal };

  explicit GradientButton(const platform::ui::Rect& frame = {});
  GradientButton(platform::ui::Color start, platform::ui::Color end, Orientation orientation);
  std::string className() const override { return "GradientButton"; }

  const platform::ui::Color& startColor() const { return start_; }
  const platform::ui::Color& endColor() const { return end_; }
  Orientation orientation() const { return orientation_; }
  void setOrientation(Orientation orientation);
  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double radius);
  virtual void updateColors(platform::ui::Color start, platform::ui::Color end);

  platform::ui::GradientLayer& gradientLayer() const;
  // Pressed buttons show at alpha 0.6.
  void setHighlighted(bool highlighted) override;

 protected:
  virtual void setupLayer();

 private:
  platform::ui::Color start_ = platform::ui::Color::clear();
  platform::ui::Color end_ = platform::ui::Color::clear();
  Orientation orientation_ = Orientation::horizontal;
  double cornerRadius_ = 0;
};

// The kit's call-to-action button: five colour styles, a disabled look, a
// shadow, a corner radius of 20 and a press animation.
class ActionButton : public GradientButton {
 public:
  enum class Style { blue, green, pink, orange, purple };

  explicit ActionButton(const platform::ui::Rect& frame = {});
  // The colours given are replaced at once by the style's; only the
  // orientation stays.
  ActionButton(platform::ui::Color start, platform::ui::Color end, Orientation orientation);
  std::string className() const override { return "ActionButton"; }

  Style style() const { return style_; }
  void setStyle(Style style);

  const platform::ui::Color& enabledStartColor() const { return enabledStart_; }
  const platform::ui::Color& enabledEndColor() const { return enabledEnd_; }
  const platform::ui::Color& enabledShadowColor() const { return enabledShadow_; }
  const platform::ui::Color& disabledStartColor() const { return disabledStart_; }
  const platform::ui::Color& disabledEndColor() const { return disabledEnd_; }
  const platform::ui::Color& disabledShadowColor() const { return disabledShadow_; }

  void setEnabled(bool enabled) override;
  void setHighlighted(bool highlighted) override;
  // A disabled button still swallows touches inside it.
  std::shared_ptr<platform::ui::View> hitTest(platform::ui::Point point,
                                              const platform::ui::Event* event) override;

 private:
  void setUp();
  void applyStyleColors();
  void updateAppearance();

  platform::ui::Color enabledStart_, enabledEnd_, enabledShadow_;
  platform::ui::Color disabledStart_, disabledEnd_, disabledShadow_;
  Style style_ = Style::blue;
};

}  // namespace sharedappkit
