#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/View.h"

namespace stilora {

// A rounded blue view with a row of vertical bars whose heights follow a
// sound level as a wave: tallest in the middle, nothing at the ends.
class WaveFormView : public platform::ui::View {
 public:
  explicit WaveFormView(const platform::ui::Rect& frame = {});
  std::string className() const override { return "WaveFormView"; }

  double phase = 0;
  double soundLevel = 0;
  static constexpr double soundLevelAmplifier = 9;
  double strokePadding = 5;
  double barWidth = 2;
  double maxBarHeight = 20;
  std::vector<double> strokeHeights = std::vector<double>(13, 0.0);
  std::vector<std::shared_ptr<platform::ui::View>> strokeViews;
  bool isAnimatingStart = false;
  bool willAnimateStart = false;
  platform::ui::Color strokeColor = platform::ui::Color::whiteColor();

  void layoutSubviews() override;
  void draw(platform::ui::GraphicsContext& context, const platform::ui::Rect& rect) override;

 private:
  void roundCorners();
  void recomputeHeights();
};

}  // namespace stilora
