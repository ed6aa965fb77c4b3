#pragma once

// The size of a placed widget on each phone the toolkit can pretend to be,
// in points. Pads have no sizes here.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/widgets/Widget.h"

namespace platform::widgets {

// By the name of a built-in device profile ("390x844@3"); absent for a
// profile without widget sizes and for families other than small and
// medium.
std::optional<ui::Size> widgetSize(std::string_view profile, WidgetFamily family);
// The phone profiles that have widget sizes, smallest first.
const std::vector<std::string>& widgetProfiles();

}  // namespace platform::widgets
