#pragma once

// The widget framework's configuration vocabulary: intents with named integer
// parameters, their responses, enumeration resolutions and the date that
// every timeline entry carries.
//
// The host hands each placed widget's configuration to the providers as a
// JSON object ({"interval": 45}); that object stands in for the platform's
// coder.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/dispatch/Clock.h"

namespace platform::widgets {

class Intent {
 public:
  Intent() = default;
  virtual ~Intent() = default;

  // The parameters of a JSON object whose every value is an integer; absent
  // for any other text.
  static std::optional<Intent> decode(std::string_view json);

  std::optional<int64_t> integerParameter(std::string_view name) const;
  void setIntegerParameter(std::string name, int64_t value);
  const std::map<std::string, int64_t, std::less<>>& parameters() const { return parameters_; }

 private:
  std::map<std::string, int64_t, std::less<>> parameters_;
};

// Where a response sends the user when it opens the app.
struct UserActivity {
  std::string activityType;
  nlohmann::json userInfo = nlohmann::json::object();

  bool operator==(const UserActivity&) const = default;
};

class IntentResponse {
 public:
  IntentResponse() = default;
  explicit IntentResponse(std::optional<UserActivity> userActivity)
      : userActivity_(std::move(userActivity)) {}
  virtual ~IntentResponse() = default;

  // A response from its coded form: {"userActivity": {"activityType": …,
  // "userInfo": {…}}}, every entry optional. Absent for text that is not a
  // JSON object.
  static std::optional<IntentResponse> decode(std::string_view json);

  const std::optional<UserActivity>& userActivity() const { return userActivity_; }
  void setUserActivity(std::optional<UserActivity> activity) {
    userActivity_ = std::move(activity);
  }

 private:
  std::optional<UserActivity> userActivity_;
};

// How a parameter's value was resolved while the user configured a widget.
class EnumResolutionResult {
 public:
  enum class Kind { success, confirmationRequired };

  static EnumResolutionResult successWithResolvedValue(int64_t value) {
    return {Kind::success, value};
  }
  static EnumResolutionResult confirmationRequiredWithValueToConfirm(int64_t value) {
    return {Kind::confirmationRequired, value};
  }

  Kind kind() const { return kind_; }
  int64_t value() const { return value_; }
  bool operator==(const EnumResolutionResult&) const = default;

 protected:
  EnumResolutionResult(Kind kind, int64_t value) : kind_(kind), value_(value) {}

 private:
  Kind kind_;
  int64_t value_;
};

// What every timeline entry has: the moment from which the host shows it.
// Entries carry no relevance.
struct TimelineEntry {
  dispatch::Clock::WallTime date;

  bool operator==(const TimelineEntry&) const = default;
};

}  // namespace platform::widgets
