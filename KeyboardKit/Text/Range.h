#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include "KeyboardKit/Text/CharacterPosition.h"

namespace keyboardkit {

// A half-open range lower ..< upper: lower included, upper excluded, and
// never upper < lower. An empty range covers nothing and marks the gap in
// front of lower.
template <typename T>
class Range {
 public:
  constexpr Range() = default;
  // Throws std::invalid_argument when upper < lower.
  constexpr Range(T lower, T upper) : lower_(lower), upper_(upper) {
    if (upper < lower) throw std::invalid_argument("Range: upper bound below lower bound");
  }
  // For bounds that come from outside: absent when upper < lower.
  static constexpr std::optional<Range> make(T lower, T upper) {
    if (upper < lower) return std::nullopt;
    return Range(lower, upper);
  }

  constexpr T lowerBound() const { return lower_; }
  constexpr T upperBound() const { return upper_; }
  constexpr bool isEmpty() const { return lower_ == upper_; }
  constexpr bool contains(T value) const { return lower_ <= value && value < upper_; }

  // Both bounds shifted by n.
  constexpr Range rangeOffset(int64_t n) const requires requires(T t) { t.advanced(n); }
  { return Range(lower_.advanced(n), upper_.advanced(n)); }
  constexpr Range rangeOffset(
      CharacterPosition n) const requires std::same_as<T, CharacterPosition> {
    return rangeOffset(n.rawValue);
  }

  constexpr bool operator==(const Range&) const = default;

 private:
  T lower_{};
  T upper_{};
};

}  // namespace keyboardkit

// Ranges of hashable bounds (character positions, string indices) hash.
template <typename T>
requires std::is_default_constructible_v<std::hash<T>>
struct std::hash<keyboardkit::Range<T>> {
  std::size_t operator()(const keyboardkit::Range<T>& range) const noexcept {
    std::size_t lower = std::hash<T>{}(range.lowerBound());
    return lower ^ (std::hash<T>{}(range.upperBound()) + 0x9e3779b97f4a7c15ULL + (lower << 6) +
                    (lower >> 2));
  }
};
