#pragma once

// The common-mistakes widget: the logo, the correct form in green, the wrong
// form struck through in red, and a purple badge naming the kind of mistake.

#include <string>

#include "platform/widgets/View.h"
#include "platform/widgets/WidgetFamily.h"
#include "widget/Data/WidgetEntries.h"

namespace widget {

struct CommonMistakeText {
  static constexpr const char* name = "CommonMistakeText";
  std::string text;
  platform::widgets::NamedColor color;
  bool strikethrough = false;

  platform::widgets::ViewNode body() const;
};

struct TypeBadge {
  static constexpr const char* name = "TypeBadge";
  std::string text;

  platform::widgets::ViewNode body() const;
};

struct CommonMistakeView {
  static constexpr const char* name = "CommonMistakeView";
  CommonMistake commonMistake;

  platform::widgets::ViewNode body() const;
};

struct CommonMistakesWidgetView {
  static constexpr const char* name = "CommonMistakesWidgetView";
  platform::widgets::WidgetFamily family =
      platform::widgets::EnvironmentValues::current().widgetFamily;
  CommonMistake commonMistake;

  platform::widgets::ViewNode body() const;
};

struct CommonMistakesWidgetEntryView {
  static constexpr const char* name = "CommonMistakesWidgetEntryView";
  CommonMistakesWidgetEntry entry;

  platform::widgets::ViewNode body() const;
};

// "Spelling" for the small widget, "Grammar" for every other family.
std::string badgeText(platform::widgets::WidgetFamily family);

}  // namespace widget
