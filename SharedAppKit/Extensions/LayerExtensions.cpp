/*
 * Adds basic animations to layers and sets up shadows. animateOpacity and animatePath go through
 * animateProperty and then store the final value on the layer, because an animation changes only
 * what is shown and the layer would otherwise return to its old value at the end.
 */
#include "SharedAppKit/Extensions/LayerExtensions.h"

#include <cfloat>

namespace sharedappkit {

using namespace platform::ui;

void animateProperty(Layer& layer, const std::string& keyPath, const Value& from, const Value& to,
                     double duration, double delay, const std::string& timingFunctionName,
                     double repeatCount, bool autoreverses, const std::optional<std::string>& key) {
  BasicAnimation animation(keyPath);
  animation.fromValue = from;
  animation.toValue = to;
  animation.duration = duration;
  if (delay != 0) animation.beginTime = currentMediaTime() + delay;
  animation.timingFunction = timingFunctionName;
  animation.repeatCount = repeatCount;
  animation.autoreverses = autoreverses;
  // FLT_MAX marks endless repetition. It converts to double exactly, so the comparison is
  // reliable.
  animation.isRemovedOnCompletion = repeatCount != FLT_MAX;
  layer.add(animation, key.value_or(keyPath));
}

void animateOpacity(Layer& layer, double opacity, double duration) {
  // The start value is read before setOpacity overwrites it; in the other order the animation
  // would run from the target to itself.
  animateProperty(layer, "opacity", layer.opacity(), opacity, duration);
  layer.setOpacity(opacity);
}

void animatePath(ShapeLayer& layer, const Path& path, double duration,
                 const std::string& timingFunctionName) {
  // The presentation layer holds what is on screen, so a new path animation continues from the
  // middle of a running one.
  const Layer* presentation = layer.presentation();
  const Value from = presentation ? presentation->valueForKeyPath("path") : Value();
  animateProperty(layer, "path", from, path, duration, 0, timingFunctionName);
  layer.setPath(path);
}

void applySketchShadow(Layer& layer, const Color& color, double alpha, double x, double y,
                       double blur, double spread, bool useShadowPath) {
  layer.setShadowColor(color);
  layer.setShadowOpacity(alpha);
  layer.setShadowOffset({x, y});
  layer.setShadowRadius(blur / 2);
  // Clearing first removes a path left by an earlier call, including when this call sets none.
  layer.shadowPath.reset();
  if (useShadowPath && spread != 0) {
    // Negative insets grow the rectangle: 100 by 40 with spread 4 becomes 108 by 48.
    const Rect grown = layer.bounds().insetBy(-spread, -spread);
    layer.shadowPath = Path::roundedRect(grown, layer.cornerRadius());
  }
}

}  // namespace sharedappkit
