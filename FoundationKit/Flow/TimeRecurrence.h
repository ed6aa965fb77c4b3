#pragma once

#include <functional>
#include <string>

#include "FoundationKit/Flow/Recurrence.h"

namespace foundationkit {

// Due once `timeBetweenResets` seconds of wall time have passed since the
// recorded time. A clock set back before that time never makes it due.
class TimeRecurrence final : public Recurrence<double> {
 public:
  explicit TimeRecurrence(double timeBetweenResets) : timeBetweenResets(timeBetweenResets) {}

  std::string id() const override { return "timer"; }
  // Seconds since 1970 on the wall clock of `platform::dispatch::Clock`.
  double current() const override;
  // A recorded time that is NaN or infinite means nothing was recorded, so
  // the condition is due.
  bool shouldRecur(double previousValue) const override;

  double timeBetweenResets;

  friend bool operator==(const TimeRecurrence& a, const TimeRecurrence& b) {
    return a.id() == b.id();
  }
};

}  // namespace foundationkit

template <>
struct std::hash<foundationkit::TimeRecurrence> {
  size_t operator()(const foundationkit::TimeRecurrence& recurrence) const {
    return std::hash<std::string>()(recurrence.id());
  }
};
