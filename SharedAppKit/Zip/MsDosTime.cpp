/*
 * Converts through UTC calendar fields in both directions, with `gmtime_r` before packing and
 * `timegm` after unpacking. A date that cannot be broken down gives 0 for both words.
 */
#include "SharedAppKit/Zip/MsDosTime.h"

#include <time.h>

#include <algorithm>
#include <chrono>

namespace sharedappkit {

namespace {

bool breakDown(Date date, struct tm& out) {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count();
  const auto t = static_cast<time_t>(seconds);
  return gmtime_r(&t, &out) != nullptr;
}

}  // namespace

std::uint16_t msdosDate(Date date) {
  struct tm parts {};
  if (!breakDown(date, parts)) return 0;
  const int year = std::clamp(parts.tm_year + 1900, 1980, 2099);
  // Day in bits 0-4, month in 5-8, years since 1980 above: 2021-03-04 gives 4 + 96 + 41 * 512 =
  // 21092.
  return static_cast<std::uint16_t>(parts.tm_mday + (parts.tm_mon + 1) * 32 + (year - 1980) * 512);
}

std::uint16_t msdosTime(Date date) {
  struct tm parts {};
  if (!breakDown(date, parts)) return 0;
  return static_cast<std::uint16_t>(parts.tm_sec / 2 + parts.tm_min * 32 + parts.tm_hour * 2048);
}

Date dateFromMsdos(std::uint16_t msdosDate, std::uint16_t msdosTime) {
  struct tm parts {};
  parts.tm_sec = (msdosTime & 0x1F) * 2;
  parts.tm_min = (msdosTime >> 5) & 0x3F;
  parts.tm_hour = (msdosTime >> 11) & 0x1F;
  parts.tm_mday = msdosDate & 0x1F;
  // `struct tm` counts months from 0 and years from 1900, hence the -1 and the 80.
  parts.tm_mon = ((msdosDate >> 5) & 0x0F) - 1;
  parts.tm_year = (msdosDate >> 9) + 80;
  const time_t seconds = timegm(&parts);
  return Date(std::chrono::seconds(seconds));
}

}  // namespace sharedappkit
