#pragma once

#include <array>
#include <string_view>

namespace foundationkit {

// Whether the user is in mainland China, Hong Kong or Macau, to pick the
// China-region services.
struct ChinaChecks {
  static constexpr std::array<std::string_view, 7> timeZoneIdentifiers = {
      "Asia/Chongqing", "Asia/Harbin",   "Asia/Kashgar",   "Asia/Macau",
      "Asia/Urumqi",    "Asia/Shanghai", "Asia/Hong_Kong",
  };
  static constexpr std::string_view regionCode = "CN";

  // True when the current locale's region is "CN" and the current time
  // zone is one of the listed identifiers (compared exactly). Read afresh
  // on every call.
  static bool isChineseUser();
};

}  // namespace foundationkit
