#pragma once

#include <compare>
#include <cstddef>
#include <string_view>

namespace platform::text {

// A half-open span [begin, end) of byte offsets into a UTF-8 text.
struct ByteRange {
  std::size_t begin = 0;
  std::size_t end = 0;

  std::size_t size() const { return end - begin; }
  bool empty() const { return begin == end; }
  std::string_view of(std::string_view text) const { return text.substr(begin, end - begin); }

  auto operator<=>(const ByteRange&) const = default;
};

}  // namespace platform::text
