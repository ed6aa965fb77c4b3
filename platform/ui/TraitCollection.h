#pragma once

#include <cstdint>

namespace platform::ui {

// Raw values are the platform's so that numbers read from settings and
// written in tests mean the same thing.
enum class UserInterfaceStyle : int { unspecified = 0, light = 1, dark = 2 };
enum class UserInterfaceSizeClass : int { unspecified = 0, compact = 1, regular = 2 };
enum class UserInterfaceIdiom : int { unspecified = -1, phone = 0, pad = 1 };

struct TraitCollection {
  UserInterfaceStyle userInterfaceStyle = UserInterfaceStyle::light;
  UserInterfaceSizeClass horizontalSizeClass = UserInterfaceSizeClass::compact;
  UserInterfaceSizeClass verticalSizeClass = UserInterfaceSizeClass::regular;
  UserInterfaceIdiom userInterfaceIdiom = UserInterfaceIdiom::phone;
  double displayScale = 2;

  friend bool operator==(const TraitCollection&, const TraitCollection&) = default;

  static TraitCollection withUserInterfaceStyle(UserInterfaceStyle style) {
    TraitCollection t;
    t.userInterfaceStyle = style;
    return t;
  }

  // The trait collection in force while colours resolve, layout runs and
  // views draw; outside of those, the context's default.
  static TraitCollection current();
  static void setCurrent(const TraitCollection& traits);
};

// Makes `traits` current for a scope and restores the previous value.
class ScopedCurrentTraits {
 public:
  explicit ScopedCurrentTraits(const TraitCollection& traits);
  ~ScopedCurrentTraits();
  ScopedCurrentTraits(const ScopedCurrentTraits&) = delete;
  ScopedCurrentTraits& operator=(const ScopedCurrentTraits&) = delete;

 private:
  TraitCollection previous_;
};

}  // namespace platform::ui
