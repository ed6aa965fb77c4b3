/*
 * Parses a date strictly with an ICU pattern. Lengths, time zone and pattern are checked first,
 * then the text is parsed, and the resulting milliseconds are range-checked before they become a
 * Date. Each failed step gives an absent result.
 */
#include "platform/text/DateParsing.h"

#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "platform/text/detail/Icu.h"

namespace platform::text {

std::optional<Date> parseDate(std::string_view text, std::string_view pattern,
                              std::string_view localeIdentifier,
                              std::string_view timeZoneIdentifier) {
  // ICU measures texts in 32 bits.
  constexpr size_t maxLength = static_cast<size_t>(std::numeric_limits<int32_t>::max());
  if (text.size() > maxLength || pattern.size() > maxLength ||
      timeZoneIdentifier.size() > maxLength) {
    return std::nullopt;
  }
  const auto zoneId = icu::UnicodeString::fromUTF8(
      icu::StringPiece(timeZoneIdentifier.data(), static_cast<int32_t>(timeZoneIdentifier.size())));
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(zoneId));
  // An unknown zone is refused here, whereas formatting falls back to UTC.
  if (!zone || *zone == icu::TimeZone::getUnknown()) return std::nullopt;

  UErrorCode status = U_ZERO_ERROR;
  icu::SimpleDateFormat format(icu::UnicodeString::fromUTF8(icu::StringPiece(
                                   pattern.data(), static_cast<int32_t>(pattern.size()))),
                               detail::icuLocale(localeIdentifier), status);
  if (U_FAILURE(status)) return std::nullopt;
  format.adoptTimeZone(zone.release());
  // Lenient parsing would roll February 30 over into March instead of failing.
  format.setLenient(false);

  const auto input = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  icu::ParsePosition position(0);
  const UDate milliseconds = format.parse(input, position);
  // ICU stops quietly at the first character after a match, so the end position must be compared
  // too. With " trailing" after a 20-character date, the index is 20 and the length 29.
  if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return std::nullopt;

  // Date counts nanoseconds in 64 bits.
  constexpr double limit = static_cast<double>(std::numeric_limits<int64_t>::max()) / 1e6;
  // The check must come before the cast, which multiplies by a million and would overflow. The
  // limit is about 9.22e12 milliseconds; the start of the year 3000 is about 3.25e13 and is
  // refused.
  if (!std::isfinite(milliseconds) || std::fabs(milliseconds) >= limit) return std::nullopt;
  return Date(std::chrono::duration_cast<Date::duration>(
      std::chrono::milliseconds(static_cast<int64_t>(std::llround(milliseconds)))));
}

}  // namespace platform::text
