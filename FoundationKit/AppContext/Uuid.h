#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace foundationkit {

// A 128-bit universally unique identifier (libuuid underneath).
struct Uuid {
  std::array<uint8_t, 16> bytes{};

  // A new random (version 4) identifier.
  static Uuid random();
  // The version-5 (SHA-1) identifier of `name` in the namespace `space`.
  static Uuid nameBased(const Uuid& space, std::string_view name);
  // Parses the 36-character text form, either letter case.
  static std::optional<Uuid> parse(std::string_view text);

  // The canonical text: 32 upper-case hexadecimal digits in groups of
  // 8-4-4-4-12 joined by hyphens.
  std::string uuidString() const;

  auto operator<=>(const Uuid&) const = default;
};

}  // namespace foundationkit
