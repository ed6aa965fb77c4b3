#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "FoundationKit/Flow/Recurrence.h"

namespace foundationkit {

// Due once the caller's counter has advanced by `countsBetweenResets` since
// the recorded count.
class CountRecurrence final : public Recurrence<int64_t> {
 public:
  CountRecurrence(std::string id, int64_t countsBetweenResets, std::function<int64_t()> counter)
      : countsBetweenResets(countsBetweenResets), counter(std::move(counter)), id_(std::move(id)) {}

  std::string id() const override { return id_; }
  int64_t current() const override { return counter(); }
  // The recorded count comes from a file, so the difference saturates at
  // the int64 limits instead of overflowing.
  bool shouldRecur(int64_t previousValue) const override;

  int64_t countsBetweenResets;
  std::function<int64_t()> counter;

  friend bool operator==(const CountRecurrence& a, const CountRecurrence& b) {
    return a.id_ == b.id_;
  }

 private:
  std::string id_;
};

}  // namespace foundationkit

template <>
struct std::hash<foundationkit::CountRecurrence> {
  size_t operator()(const foundationkit::CountRecurrence& recurrence) const {
    return std::hash<std::string>()(recurrence.id());
  }
};
