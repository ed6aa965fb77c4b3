#pragma once

#include <optional>
#include <vector>

#include "FoundationKit/Flow/CountRecurrence.h"
#include "FoundationKit/Flow/TimeRecurrence.h"

namespace foundationkit {

// When a handled step becomes due again: after a time span, after counters
// advanced far enough, or when both hold. With neither, a handled step is
// due at once.
struct FlowRecurrence {
  std::optional<TimeRecurrence> timer;
  std::vector<CountRecurrence> counters;
};

}  // namespace foundationkit
