#pragma once

// Dates from text with an ICU date pattern ("yyyy-MM-dd'T'HH:mm:ssXXXXX").

#include <chrono>
#include <optional>
#include <string_view>

namespace platform::text {

using Date = std::chrono::system_clock::time_point;

// Parses `text` with `pattern` in the locale (month and day names, digits)
// and time zone (where the text names none) given by their identifiers.
// Strict: fields out of range fail rather than roll over, and the whole
// text must be consumed. Absent when the text does not parse, when the
// pattern is malformed, when the time zone is unknown, or when the instant
// lies outside what `Date` holds (the years 1678 to 2261).
std::optional<Date> parseDate(std::string_view text, std::string_view pattern,
                              std::string_view localeIdentifier,
                              std::string_view timeZoneIdentifier);

}  // namespace platform::text
