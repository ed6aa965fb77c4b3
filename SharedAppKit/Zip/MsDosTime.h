#pragma once

#include <cstdint>

#include "platform/text/DateParsing.h"

// Dates as the MS-DOS date and time words of ZIP headers, taken in UTC: the
// year clamped to 1980-2099, two-second resolution.
namespace sharedappkit {

using platform::text::Date;

std::uint16_t msdosDate(Date date);
std::uint16_t msdosTime(Date date);
// Out-of-range fields are normalised by `timegm`: a month of 0 is December of
// the year before, a day of 0 the last day of the month before.
Date dateFromMsdos(std::uint16_t msdosDate, std::uint16_t msdosTime);

}  // namespace sharedappkit
