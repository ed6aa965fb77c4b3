#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/Path.h"

namespace platform::ui {

// A property value as animations and change records carry it. `monostate`
// stands for "none" (a cleared colour, path or image); a list of colours is
// a gradient's stops.
using Value = std::variant<std::monostate, bool, double, Point, Size, Rect, AffineTransform,
                           EdgeInsets, Color, Path, ImagePtr, std::string, std::vector<Color>>;

template <typename T>
Value toValue(const std::optional<T>& v) {
  if (v) return Value(*v);
  return Value(std::monostate{});
}

std::string describe(const Value& value);

}  // namespace platform::ui
