#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

// The stand-in for the usage and crash reporting service: what the keyboard
// hands it, kept on this machine.
namespace platform::analytics {

using Parameters = std::map<std::string, std::string>;

// One call that reached the service.
struct AnalyticsCall {
  enum class Kind {
    configure,
    setAnalyticsCollectionEnabled,
    logEvent,
    setUserProperty,
    setUserId
  };

  Kind kind = Kind::configure;
  // The event name (logEvent) or the property name (setUserProperty).
  std::optional<std::string> name{};
  // The property value (setUserProperty) or the user id (setUserId); absent
  // clears them.
  std::optional<std::string> value{};
  std::optional<Parameters> parameters{};
  // setAnalyticsCollectionEnabled only.
  std::optional<bool> enabled{};

  friend bool operator==(const AnalyticsCall&, const AnalyticsCall&) = default;
};

std::string_view toString(AnalyticsCall::Kind kind);

// The calls the service takes. Collection starts enabled, as the service's
// does; events, properties and ids handed over while it is disabled are
// dropped. Safe from any thread: each call reaches `record` whole and in
// the order the calls were made.
class AnalyticsSink {
 public:
  // The service's two debug-mode flags in the program's standard defaults
  // suite (one for its core, one for its measurement part), read when it
  // starts. In debug mode every call is also echoed to standard error, by
  // kind and name only.
  static constexpr std::string_view kDebugModeKey = "usageReporting.debugMode";
  static constexpr std::string_view kMeasurementDebugModeKey =
      "usageReporting.measurementDebugMode";

  virtual ~AnalyticsSink() = default;

  // Starts the service. Only the first call counts: start-up paths may call
  // it more than once.
  void configure();
  bool isDebugMode() const;
  void setAnalyticsCollectionEnabled(bool enabled);
  void logEvent(const std::string& name, const std::optional<Parameters>& parameters);
  void setUserProperty(const std::optional<std::string>& value, const std::string& name);
  void setUserId(const std::optional<std::string>& id);

  bool isCollectionEnabled() const;

 protected:
  // Keeps one call; runs under the sink's lock.
  virtual void record(const AnalyticsCall& call) = 0;

 private:
  void recordIfCollecting(const AnalyticsCall& call);
  void keep(const AnalyticsCall& call);

  mutable std::mutex mutex_;
  bool configured_ = false;
  bool debugMode_ = false;
  bool collectionEnabled_ = true;
};

}  // namespace platform::analytics
