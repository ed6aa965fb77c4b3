#pragma once

#include <optional>
#include <string>

#include "platform/ui/Animation.h"
#include "platform/ui/Color.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Path.h"

namespace sharedappkit {

// A basic animation of `keyPath`; delayed animations begin at the current
// media time plus the delay; one that repeats FLT_MAX times stays after it
// completes. Added under `key`, or under the key path when there is none.
void animateProperty(
    platform::ui::Layer& layer, const std::string& keyPath, const platform::ui::Value& from,
    const platform::ui::Value& to, double duration, double delay = 0,
    const std::string& timingFunctionName = platform::ui::TimingFunctionName::easeInEaseOut,
    double repeatCount = 0, bool autoreverses = false,
    const std::optional<std::string>& key = std::nullopt);
void animateOpacity(platform::ui::Layer& layer, double opacity, double duration);
void animatePath(platform::ui::ShapeLayer& layer, const platform::ui::Path& path, double duration,
                 const std::string& timingFunctionName);
// A shadow given as a design tool does: radius blur ÷ 2; with a spread and a
// shadow path, the path grows by the spread.
void applySketchShadow(platform::ui::Layer& layer, const platform::ui::Color& color, double alpha,
                       double x, double y, double blur, double spread, bool useShadowPath);

}  // namespace sharedappkit
