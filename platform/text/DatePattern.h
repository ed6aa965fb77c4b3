#pragma once

// Dates as text in an ICU date pattern.

#include <string>
#include <string_view>

#include "platform/text/DateParsing.h"

namespace platform::text {

// The date in `pattern` (ICU's pattern letters), in the locale and time zone
// of `LocaleEnvironment::current()`, with a new formatter on each call. An
// unknown time zone is taken as UTC; a pattern ICU rejects gives the empty
// text.
std::string formatDatePattern(Date date, std::string_view pattern);

}  // namespace platform::text
