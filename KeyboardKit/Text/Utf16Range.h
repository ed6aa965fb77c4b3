#pragma once

#include <cstdint>
#include <limits>

namespace keyboardkit {

// A range in UTF-16 code units, the form in which the host takes ranges.
struct Utf16Range {
  // The location of a range that could not be found or converted.
  static constexpr int64_t kNotFound = std::numeric_limits<int64_t>::max();

  int64_t location = 0;
  int64_t length = 0;

  bool operator==(const Utf16Range&) const = default;
};

}  // namespace keyboardkit
