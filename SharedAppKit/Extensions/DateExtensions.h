#pragma once

#include <chrono>
#include <string>

namespace sharedappkit {

using Date = std::chrono::system_clock::time_point;

// Exactly the Unix epoch or exactly 2001-01-01 00:00:00 UTC.
bool isReferenceDate(Date date);
// Internet date-time in UTC, whole seconds: 2024-03-05T14:07:09Z.
std::string iso8601(Date date);

}  // namespace sharedappkit
