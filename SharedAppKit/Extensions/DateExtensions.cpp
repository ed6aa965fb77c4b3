/*
 * Recognises two fixed instants and formats a time point as UTC text, working from the duration
 * since the Unix epoch.
 */
#include "SharedAppKit/Extensions/DateExtensions.h"

#include <cstdio>

namespace sharedappkit {

bool isReferenceDate(Date date) {
  // Both comparisons use the clock's own ticks, so a single tick past either instant gives false.
  const auto since = date.time_since_epoch();
  return since == Date::duration::zero() ||
         since == std::chrono::duration_cast<Date::duration>(std::chrono::seconds(978307200));
}

std::string iso8601(Date date) {
  using namespace std::chrono;
  // Whole seconds, rounding down (also before 1970).
  const auto seconds = floor<std::chrono::seconds>(date.time_since_epoch());
  // Flooring the day keeps the time of day from going negative: one second before 1970 is day -1
  // plus 86399 seconds, 1969-12-31T23:59:59Z.
  const sys_days day = floor<days>(sys_seconds(seconds));
  const year_month_day ymd(day);
  const hh_mm_ss<std::chrono::seconds> time(sys_seconds(seconds) - day);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return buf;
}

}  // namespace sharedappkit
