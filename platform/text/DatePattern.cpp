/*
 * Formats an instant with a caller's ICU pattern, taking locale and time zone from the current
 * environment. The formatter is built first, so a rejected pattern returns before the zone is
 * looked up.
 */
#include "platform/text/DatePattern.h"

#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <chrono>
#include <memory>

#include "platform/text/Locale.h"
#include "platform/text/detail/Icu.h"

namespace platform::text {

std::string formatDatePattern(Date date, std::string_view pattern) {
  const LocaleEnvironment& environment = LocaleEnvironment::current();
  UErrorCode status = U_ZERO_ERROR;
  icu::SimpleDateFormat format(icu::UnicodeString::fromUTF8(icu::StringPiece(
                                   pattern.data(), static_cast<int32_t>(pattern.size()))),
                               detail::icuLocale(environment.locale().identifier), status);
  if (U_FAILURE(status)) return {};
  // The named string keeps the characters alive for the StringPiece, which does not own them.
  const std::string zoneName = environment.timeZoneIdentifier();
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(
      icu::StringPiece(zoneName.data(), static_cast<int32_t>(zoneName.size())))));
  // The unknown zone is an object and not null, so it needs its own comparison before UTC steps
  // in.
  if (!zone || *zone == icu::TimeZone::getUnknown()) {
    zone.reset(icu::TimeZone::createTimeZone("UTC"));
  }
  // Ownership of the zone passes to the formatter.
  format.adoptTimeZone(zone.release());
  const auto millis = std::chrono::duration<double, std::milli>(date.time_since_epoch()).count();
  icu::UnicodeString out;
  format.format(static_cast<UDate>(millis), out);
  std::string text;
  out.toUTF8String(text);
  return text;
}

}  // namespace platform::text
