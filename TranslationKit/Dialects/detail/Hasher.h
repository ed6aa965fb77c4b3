#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace translationkit::detail {

// Feeds values into one hash in order, the way a record's hash is described
// field by field.
class Hasher {
 public:
  Hasher& combine(std::size_t value) {
    seed_ ^= value + 0x9e3779b97f4a7c15ULL + (seed_ << 6) + (seed_ >> 2);
    return *this;
  }
  Hasher& combine(std::string_view text) { return combine(std::hash<std::string_view>{}(text)); }
  Hasher& combine(int value) { return combine(static_cast<std::size_t>(value)); }

  std::size_t finish() const { return seed_; }

 private:
  std::size_t seed_ = 0;
};

}  // namespace translationkit::detail
