/*
 * Formats an instant with ICU's predefined date and time styles. The longer overload does the work
 * with a formatter built for that call; the shorter one supplies the locale and time zone of the
 * current environment.
 */
#include "platform/text/DateFormatting.h"

#include <unicode/datefmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <chrono>
#include <limits>
#include <memory>

#include "platform/text/Locale.h"
#include "platform/text/detail/Icu.h"

namespace platform::text {

namespace {

icu::DateFormat::EStyle icuStyle(DateStyle style) {
  switch (style) {
    case DateStyle::none:
      return icu::DateFormat::kNone;
    case DateStyle::full:
      return icu::DateFormat::kFull;
    case DateStyle::long_:
      return icu::DateFormat::kLong;
    case DateStyle::medium:
      return icu::DateFormat::kMedium;
    case DateStyle::short_:
      return icu::DateFormat::kShort;
  }
  // Reached only by a value outside the enumerators, since each of them returns above.
  return icu::DateFormat::kNone;
}

}  // namespace

std::string formatDate(Date date, DateStyle dateStyle, DateStyle timeStyle,
                       std::string_view localeIdentifier, std::string_view timeZoneIdentifier) {
  if (dateStyle == DateStyle::none && timeStyle == DateStyle::none) return {};
  // An identifier too long for ICU's 32-bit lengths counts as unknown, and is replaced before the
  // narrowing cast below.
  if (timeZoneIdentifier.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    timeZoneIdentifier = "UTC";
  std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
      icuStyle(dateStyle), icuStyle(timeStyle), detail::icuLocale(localeIdentifier)));
  if (!format) return {};
  std::unique_ptr<icu::TimeZone> zone(
      icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(icu::StringPiece(
          timeZoneIdentifier.data(), static_cast<int32_t>(timeZoneIdentifier.size())))));
  // ICU answers an unrecognized identifier with its "unknown" zone rather than with null, so both
  // results are tested.
  if (!zone || *zone == icu::TimeZone::getUnknown())
    zone.reset(icu::TimeZone::createTimeZone("UTC"));
  // The formatter takes ownership of the zone, hence release().
  format->adoptTimeZone(zone.release());
  // UDate is a double counting milliseconds since 1970, so 1.5 seconds after the epoch becomes
  // 1500.0.
  const auto millis = std::chrono::duration<double, std::milli>(date.time_since_epoch()).count();
  icu::UnicodeString out;
  format->format(static_cast<UDate>(millis), out);
  std::string text;
  out.toUTF8String(text);
  return text;
}

std::string formatDate(Date date, DateStyle dateStyle, DateStyle timeStyle) {
  const auto& environment = LocaleEnvironment::current();
  return formatDate(date, dateStyle, timeStyle, environment.locale().identifier,
                    environment.timeZoneIdentifier());
}

}  // namespace platform::text
