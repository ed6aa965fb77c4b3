#pragma once

#include "platform/net/UrlComponents.h"

namespace foundationkit {

// The query item that marks a request of test-server mode: "test_run=3".
inline constexpr std::string_view kTestRunQueryName = "test_run";
inline constexpr std::string_view kTestRunQueryValue = "3";

// Appends the test-run item when `ApplicationInfo::isTestServerMode()` holds;
// otherwise leaves the components as they are. Like `appending`, it never
// replaces an item of the same name.
void appendTestRunIfRequired(platform::net::UrlComponents& components);

}  // namespace foundationkit
