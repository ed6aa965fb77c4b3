#pragma once

// Dates as text in ICU's date and time styles.

#include <string>
#include <string_view>

#include "platform/text/DateParsing.h"

namespace platform::text {

enum class DateStyle { none, full, long_, medium, short_ };

// The date in the styles given, in the locale and time zone named by their
// identifiers; an unknown time zone is taken as UTC. Both styles `none`
// gives the empty text.
std::string formatDate(Date date, DateStyle dateStyle, DateStyle timeStyle,
                       std::string_view localeIdentifier, std::string_view timeZoneIdentifier);
// As above, in the locale and time zone of `LocaleEnvironment::current()`.
std::string formatDate(Date date, DateStyle dateStyle, DateStyle timeStyle);

}  // namespace platform::text
