#include "platform/analytics/AnalyticsSink.h"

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

void AnalyticsSink::configure() {
  std::lock_guard lock(mutex_);
  if (configured_) return;
  configured_ = true;
  record(AnalyticsCall{.kind = AnalyticsCall::Kind::configure});
}

void AnalyticsSink::setAnalyticsCollectionEnabled(bool enabled) {
  std::lock_guard lock(mutex_);
  collectionEnabled_ = enabled;
  record(AnalyticsCall{.kind = AnalyticsCall::Kind::setAnalyticsCollectionEnabled,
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

void AnalyticsSink::recordIfCollecting(const AnalyticsCall& call) {
  std::lock_guard lock(mutex_);
  if (collectionEnabled_) record(call);
}

}  // namespace platform::analytics
