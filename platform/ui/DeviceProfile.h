#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/core/Result.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/TraitCollection.h"

namespace platform::ui {

// What the toolkit knows of the device it pretends to run on.
struct DeviceProfile {
  std::string name = "390x844@3";
  std::string model = "iPhone";
  Size screenSize{390, 844};  // points, portrait
  double scale = 3;
  UserInterfaceIdiom idiom = UserInterfaceIdiom::phone;
  EdgeInsets safeAreaInsets{47, 0, 34, 0};
  std::string systemName = "iOS";
  std::string systemVersion = "17.0";
  bool roundedFontAvailable = true;
  bool landscape = false;

  friend bool operator==(const DeviceProfile&, const DeviceProfile&) = default;

  // The screen size in the profile's orientation.
  Size orientedScreenSize() const;
  DeviceProfile inLandscape() const;

  // Built-in profiles by name: "320x568@2", "375x667@2", "390x844@3",
  // "428x926@3" and "pad-810x1080@2"; a "-landscape" suffix swaps the sides.
  static std::optional<DeviceProfile> builtin(const std::string& name);
  static std::vector<std::string> builtinNames();
  static DeviceProfile defaultProfile() { return *builtin("390x844@3"); }
  // Reads a profile from JSON text: {"name", "model", "width", "height",
  // "scale", "idiom" ("phone"|"pad"), "safeArea": {"top","left","bottom",
  // "right"}, "systemVersion", "roundedFont", "landscape"}; missing fields
  // keep the default profile's values.
  static Result<DeviceProfile> fromJson(const std::string& text);
  static Result<DeviceProfile> fromFile(const std::string& path);
};

}  // namespace platform::ui
