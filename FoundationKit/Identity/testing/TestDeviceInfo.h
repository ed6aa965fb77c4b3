#pragma once

#include "FoundationKit/Identity/DeviceInfo.h"

namespace foundationkit::testing {

// A fixed identity for transport tests: known headers, no advertising
// identifier, nothing read from the machine.
inline DeviceInfo testDeviceInfo() {
  return DeviceInfo("C0FFEE00-0000-4000-8000-000000000042", std::nullopt, "x86_64", "test-host",
                    "Debian GNU/Linux 12",
                    ApplicationInfo("com.quorvex.stilora.ios.keyboard", "2.3", "412"));
}

}  // namespace foundationkit::testing
