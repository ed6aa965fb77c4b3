#pragma once

#include <functional>
#include <optional>
#include <utility>

namespace sharedappkit {

// A member made on its first read and kept from then on, until written.
// "Not yet made" is a state of its own, apart from every value the maker can
// give, so a maker that yields an absent value (a null pointer, an empty
// optional) is asked once, not on every read.
//
// Not synchronised: the environment's made-on-first-read members live on
// the main thread.
template <typename T>
class LazySlot {
 public:
  using Maker = std::function<T()>;

  explicit LazySlot(Maker maker) : maker_(std::move(maker)) {}

  T& get() {
    if (!value_) value_.emplace(maker_());
    return *value_;
  }
  // Replaces the value; the maker is not asked again.
  void set(T value) { value_ = std::move(value); }
  bool isMade() const { return value_.has_value(); }

 private:
  Maker maker_;
  std::optional<T> value_;
};

}  // namespace sharedappkit
