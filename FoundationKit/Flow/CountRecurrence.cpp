/*
 * Decides whether a counter has moved far enough from a recorded count, with the subtraction
 * clamped so that extreme records cannot wrap.
 */
#include "FoundationKit/Flow/CountRecurrence.h"

#include <limits>

namespace foundationkit {

namespace {

int64_t saturatingDifference(int64_t a, int64_t b) {
  int64_t difference;
  if (!__builtin_sub_overflow(a, b, &difference)) return difference;
  // Overflow needs operands of opposite sign, so b alone tells the direction.
  return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

}  // namespace

bool CountRecurrence::shouldRecur(int64_t previousValue) const {
  return saturatingDifference(counter(), previousValue) >= countsBetweenResets;
}

}  // namespace foundationkit
