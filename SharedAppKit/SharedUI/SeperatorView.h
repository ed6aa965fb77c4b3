#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/ui/View.h"

namespace sharedappkit {

// A hairline, one device pixel thick, along one edge of the bounds, drawn in
// the tint colour.
class SeperatorView : public platform::ui::View {
 public:
  enum class Position : int64_t { top = 0, left = 1, bottom = 2, right = 3 };
  static std::optional<Position> positionFromRaw(int64_t raw);

  explicit SeperatorView(const platform::ui::Rect& frame = {});
  std::string className() const override { return "SeperatorView"; }

  // A transparent separator without autoresizing constraints.
  static std::shared_ptr<SeperatorView> defaultSeperator(Position position,
                                                         const platform::ui::Color& tintColor);

  int64_t position() const { return position_; }
  // Any value is stored; one outside 0–3 draws nothing.
  void setPosition(int64_t position);

  // The rectangle the line fills for the current position and bounds.
  platform::ui::Rect lineRect() const;

  void draw(platform::ui::GraphicsContext& context, const platform::ui::Rect& rect) override;
  void didMoveToWindow() override;
  void tintColorDidChange() override;

 private:
  int64_t position_ = 2;
};

}  // namespace sharedappkit
