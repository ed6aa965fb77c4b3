#pragma once

#include <optional>

namespace keyboardkit {

// Which character layout the keys show, and in which case the letters are.
enum class ShiftCondition : int {
  regular = 0,  // letters, lower case
  shift = 1,    // one upper-case letter, then back to regular
  caps = 2,     // upper case until caps lock ends
  numbers = 3,  // the "numbers" layout
  symbols = 4,  // the "symbols" layout
};

// The condition with that raw value; absent outside 0-4.
constexpr std::optional<ShiftCondition> shiftConditionFromRawValue(int rawValue) {
  if (rawValue < 0 || rawValue > 4) return std::nullopt;
  return static_cast<ShiftCondition>(rawValue);
}

constexpr int rawValue(ShiftCondition condition) { return static_cast<int>(condition); }

}  // namespace keyboardkit
