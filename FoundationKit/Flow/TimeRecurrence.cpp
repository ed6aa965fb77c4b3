/*
 * Decides from wall-clock readings whether enough seconds have passed since a recorded time.
 */
#include "FoundationKit/Flow/TimeRecurrence.h"

#include <chrono>
#include <cmath>

#include "platform/dispatch/Clock.h"

namespace foundationkit {

double TimeRecurrence::current() const {
  auto sinceEpoch = platform::dispatch::Clock::current().wallNow().time_since_epoch();
  return std::chrono::duration<double>(sinceEpoch).count();
}

bool TimeRecurrence::shouldRecur(double previousValue) const {
  if (!std::isfinite(previousValue)) return true;
  double elapsed = current() - previousValue;
  // The first test matters for an interval of zero: no time elapsed is still not due.
  return elapsed > 0 && elapsed >= timeBetweenResets;
}

}  // namespace foundationkit
