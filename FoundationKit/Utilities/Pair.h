#pragma once

#include <utility>

namespace foundationkit {

// Two values of one type, fixed when the pair is made.
template <typename T>
class Pair {
 public:
  Pair(T primary, T secondary) : primary_(std::move(primary)), secondary_(std::move(secondary)) {}

  const T& primary() const { return primary_; }
  const T& secondary() const { return secondary_; }

  friend bool operator==(const Pair&, const Pair&) = default;

 private:
  T primary_;
  T secondary_;
};

}  // namespace foundationkit
