#pragma once

// The widget's five named colours and its logo, from the widget's bundle:
// the colours from "Colors.json" (light and dark), the logo from
// "widget_logo.png" with its @2x and @3x files.

#include <string>

#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/widgets/View.h"

namespace widget {

inline constexpr const char* kWidgetBackground = "widgetBackground";
inline constexpr const char* kWidgetText = "widgetText";
inline constexpr const char* kWidgetGreen = "widgetGreen";
inline constexpr const char* kWidgetRed = "widgetRed";
inline constexpr const char* kWidgetPurple = "widgetPurple";

// Made once per process, the first time a view needs it, and shared after.
// A name the colour file lacks (or a missing file) is a packaging fault: it
// is reported once on standard error and draws as clear.
const platform::widgets::NamedColor& widgetColor(const std::string& name);

// The system font of that size and weight in the rounded design.
platform::ui::Font roundedSystemFont(double size, platform::ui::FontWeight weight);

// "widget_logo" at the main screen's scale, loaded anew on each call; null
// when the bundle has no such image.
platform::ui::ImagePtr loadWidgetLogo();

}  // namespace widget
