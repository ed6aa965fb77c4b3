/*
 * Lists the names of logged events from a copy of the recorded calls, so no lock is held while
 * looping.
 */
#include "platform/analytics/testing/RecordingAnalyticsSink.h"

namespace platform::analytics::testing {

std::vector<std::string> RecordingAnalyticsSink::eventNames() const {
  std::vector<std::string> names;
  for (const AnalyticsCall& call : calls())
    if (call.kind == AnalyticsCall::Kind::logEvent && call.name) names.push_back(*call.name);
  return names;
}

}  // namespace platform::analytics::testing
