#pragma once

#include <memory>

#include "platform/analytics/AnalyticsSink.h"

namespace stilora {

// Where the keyboard's usage events go, made on first use from the setting
// "analytics.output": "stdout" for standard output (the simulator), else a
// file path inside the Application Support folder. A path that cannot be
// used falls back to standard output, so events are never silently lost.
std::shared_ptr<platform::analytics::AnalyticsSink> usageReportingSink();
// Replaces it; null makes the next read build it again.
void setUsageReportingSink(std::shared_ptr<platform::analytics::AnalyticsSink> sink);

}  // namespace stilora
