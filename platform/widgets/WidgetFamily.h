#pragma once

#include <optional>
#include <string_view>

namespace platform::widgets {

// Raw values are the framework's.
enum class WidgetFamily : int { systemSmall = 0, systemMedium = 1, systemLarge = 2 };

std::string_view toString(WidgetFamily family);
// "systemSmall" or the short "small"; the same for the others.
std::optional<WidgetFamily> widgetFamilyFromString(std::string_view text);

// What view bodies read from their environment while they are evaluated:
// whoever evaluates a widget's content sets it for the scope.
struct EnvironmentValues {
  WidgetFamily widgetFamily = WidgetFamily::systemSmall;

  static const EnvironmentValues& current();
};

class ScopedEnvironmentValues {
 public:
  explicit ScopedEnvironmentValues(EnvironmentValues values);
  ~ScopedEnvironmentValues();
  ScopedEnvironmentValues(const ScopedEnvironmentValues&) = delete;
  ScopedEnvironmentValues& operator=(const ScopedEnvironmentValues&) = delete;

 private:
  EnvironmentValues previous_;
};

}  // namespace platform::widgets
