#pragma once

#include <cstddef>
#include <functional>
#include <optional>

namespace stilora::detail {

// Feeds the hashes of a record's compared fields into one value, in order.
class Hasher {
 public:
  template <typename T>
  Hasher& combine(const T& value) {
    return mix(std::hash<T>{}(value));
  }
  // Absent and present values hash apart.
  template <typename T>
  Hasher& combine(const std::optional<T>& value) {
    return mix(value ? std::hash<T>{}(*value) + 1 : 0);
  }
  std::size_t finish() const { return seed_; }

 private:
  Hasher& mix(std::size_t h) {
    seed_ ^= h + 0x9e3779b97f4a7c15ULL + (seed_ << 6) + (seed_ >> 2);
    return *this;
  }
  std::size_t seed_ = 0;
};

}  // namespace stilora::detail
