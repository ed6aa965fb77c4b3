/*
 * Filters and serializes usage calls before handing them to the subclass's record. Events, user
 * properties and ids go through recordIfCollecting, while configure and the collection switch go
 * straight to keep and are recorded even when collection is off. One mutex guards the flags and
 * stays held through record, which fixes the order of calls.
 */
#include "platform/analytics/AnalyticsSink.h"

#include <cstdio>

#include "platform/defaults/Suite.h"

namespace platform::analytics {

std::string_view toString(AnalyticsCall::Kind kind) {
  switch (kind) {
    case AnalyticsCall::Kind::configure:
      return "configure";
    case AnalyticsCall::Kind::setAnalyticsCollectionEnabled:
      return "setAnalyticsCollectionEnabled";
    case AnalyticsCall::Kind::logEvent:
      return "logEvent";
    case AnalyticsCall::Kind::setUserProperty:
      return "setUserProperty";
    case AnalyticsCall::Kind::setUserId:
      return "setUserId";
  }
  return "unknown";
}

// Debug mode is settled before keep runs, so the configure call itself is echoed. If the defaults
// suite does not open, debug mode stays off.
void AnalyticsSink::configure() {
  std::lock_guard lock(mutex_);
  if (configured_) return;
  configured_ = true;
  if (auto standard = defaults::Suite::open()) {
    debugMode_ = standard->boolValue(kDebugModeKey).value_or(false) ||
                 standard->boolValue(kMeasurementDebugModeKey).value_or(false);
  }
  keep(AnalyticsCall{.kind = AnalyticsCall::Kind::configure});
}

bool AnalyticsSink::isDebugMode() const {
  std::lock_guard lock(mutex_);
  return debugMode_;
}

// The caller must hold mutex_. It is not recursive, so a record override that calls back into this
// sink's public methods would deadlock.
void AnalyticsSink::keep(const AnalyticsCall& call) {
  if (debugMode_) {
    std::fprintf(stderr, "[usage reporting] %.*s%s%s\n", int(toString(call.kind).size()),
                 toString(call.kind).data(), call.name ? " " : "",
                 call.name ? call.name->c_str() : "");
  }
  record(call);
}

void AnalyticsSink::setAnalyticsCollectionEnabled(bool enabled) {
  std::lock_guard lock(mutex_);
  collectionEnabled_ = enabled;
  keep(AnalyticsCall{.kind = AnalyticsCall::Kind::setAnalyticsCollectionEnabled,
                     .enabled = enabled});
}

void AnalyticsSink::logEvent(const std::string& name, const std::optional<Parameters>& parameters) {
  recordIfCollecting(
      AnalyticsCall{.kind = AnalyticsCall::Kind::logEvent, .name = name, .parameters = parameters});
}

void AnalyticsSink::setUserProperty(const std::optional<std::string>& value,
                                    const std::string& name) {
  recordIfCollecting(
      AnalyticsCall{.kind = AnalyticsCall::Kind::setUserProperty, .name = name, .value = value});
}

void AnalyticsSink::setUserId(const std::optional<std::string>& id) {
  recordIfCollecting(AnalyticsCall{.kind = AnalyticsCall::Kind::setUserId, .value = id});
}

bool AnalyticsSink::isCollectionEnabled() const {
  std::lock_guard lock(mutex_);
  return collectionEnabled_;
}

// The check and the recording share one lock, so collection cannot be switched off between them.
void AnalyticsSink::recordIfCollecting(const AnalyticsCall& call) {
  std::lock_guard lock(mutex_);
  if (collectionEnabled_) keep(call);
}

}  // namespace platform::analytics
