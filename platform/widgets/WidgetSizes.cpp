/*
 * Looks sizes up in one compile-time table keyed by profile name and derives the list of profiles
 * from the same table, so a new row shows up in both functions.
 */
#include "platform/widgets/WidgetSizes.h"

#include <array>

namespace platform::widgets {

namespace {
struct Row {
  const char* profile;
  double small;   // square
  double medium;  // width; as high as the small one
};
constexpr std::array<Row, 4> kSizes{{{"320x568@2", 141, 292},
                                     {"375x667@2", 148, 321},
                                     {"390x844@3", 158, 338},
                                     {"428x926@3", 170, 364}}};
}  // namespace

std::optional<ui::Size> widgetSize(std::string_view profile, WidgetFamily family) {
  for (const Row& row : kSizes) {
    if (profile != row.profile) continue;
    switch (family) {
      case WidgetFamily::systemSmall:
        return ui::Size{row.small, row.small};
      case WidgetFamily::systemMedium:
        return ui::Size{row.medium, row.small};
      // A listed profile still has no size for this family: "390x844@3" gives 338 by 158 for
      // medium and nothing for large.
      case WidgetFamily::systemLarge:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

const std::vector<std::string>& widgetProfiles() {
  // Built on the first call and kept until exit, so the returned reference stays valid.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const Row& row : kSizes) out.emplace_back(row.profile);
    return out;
  }();
  return names;
}

}  // namespace platform::widgets
