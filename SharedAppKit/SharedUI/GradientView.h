#pragma once

#include <memory>
#include <string>

#include "platform/ui/Color.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

namespace sharedappkit {

// A view whose backing layer is a gradient between two colours, or a
// twelve-stop fade of one colour that is transparent at the top.
class GradientView : public platform::ui::View {
 public:
  // The start colour sits at the bottom (vertical), at the right
  // (horizontal) or at the bottom-right corner (topLeftToBottomRight).
  struct Orientation {
    enum class Kind { verticalExponential, vertical, horizontal, topLeftToBottomRight };
    Kind kind = Kind::horizontal;
    platform::ui::Color color;  // the faded colour of `verticalExponential`

    static Orientation verticalExponential(platform::ui::Color color) {
      return {Kind::verticalExponential, std::move(color)};
    }
    static Orientation vertical() { return {Kind::vertical, {}}; }
    static Orientation horizontal() { return {Kind::horizontal, {}}; }
    static Orientation topLeftToBottomRight() { return {Kind::topLeftToBottomRight, {}}; }
    friend bool operator==(const Orientation&, const Orientation&) = default;
  };

  // Clear to clear, horizontal.
  explicit GradientView(const platform::ui::Rect& frame = {});
  // A zero frame with these colours and orientation.
  GradientView(platform::ui::Color start, platform::ui::Color end, Orientation orientation);
  std::string className() const override { return "GradientView"; }

  const platform::ui::Color& startColor() const { return start_; }
  const platform::ui::Color& endColor() const { return end_; }
  const Orientation& orientation() const { return orientation_; }
  void setOrientation(Orientation orientation);
  void updateColors(platform::ui::Color start, platform::ui::Color end);

  platform::ui::GradientLayer& gradientLayer() const;

 private:
  void applyGradient();

  platform::ui::Color start_ = platform::ui::Color::clear();
  platform::ui::Color end_ = platform::ui::Color::clear();
  Orientation orientation_;
};

}  // namespace sharedappkit
