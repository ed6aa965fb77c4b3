/*
 * Requires two signals to agree, the locale's region and the time zone. The region is tested
 * first, so a missing or different one answers false before the time zone is read.
 */
#include "FoundationKit/Utilities/ChinaChecks.h"

#include <algorithm>

#include "platform/text/Locale.h"

namespace foundationkit {

bool ChinaChecks::isChineseUser() {
  const auto& environment = platform::text::LocaleEnvironment::current();
  const auto region = environment.locale().region;
  if (!region || *region != regionCode) return false;
  const std::string zone = environment.timeZoneIdentifier();
  return std::find(timeZoneIdentifiers.begin(), timeZoneIdentifiers.end(), zone) !=
         timeZoneIdentifiers.end();
}

}  // namespace foundationkit
