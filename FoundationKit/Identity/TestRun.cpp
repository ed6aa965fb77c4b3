/*
 * Adds the fixed test-run item to a URL's query, asking for the test-server mode anew at each
 * call.
 */
#include "FoundationKit/Identity/TestRun.h"

#include "FoundationKit/Identity/ApplicationInfo.h"

namespace foundationkit {

void appendTestRunIfRequired(platform::net::UrlComponents& components) {
  if (!ApplicationInfo::isTestServerMode()) return;
  components.appending(
      platform::net::QueryItem{std::string(kTestRunQueryName), std::string(kTestRunQueryValue)});
}

}  // namespace foundationkit
