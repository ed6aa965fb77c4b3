#pragma once

// The one configuration of both widgets: how often the host asks for a new
// timeline, in minutes.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/dispatch/Clock.h"
#include "platform/widgets/Intent.h"

namespace widget {

// Raw values are minutes, the stored and coded form.
enum class IntervalEnum : int {
  unknown = 0,  // no interval chosen: the next refresh is due at once
  fifteenMinutes = 15,
  thirtyMinutes = 30,
  fortyFiveMinutes = 45,
  sixtyMinutes = 60,
};

enum class TimelineIntervalIntentResponseCode : int {
  unspecified = 0,
  ready = 1,
  continueInApp = 2,
  inProgress = 3,
  success = 4,
  failure = 5,
  failureRequiringAppLaunch = 6,
};

// The case of a raw value; absent for a value no case has.
template <typename Enum>
std::optional<Enum> fromRaw(int64_t raw);
template <>
std::optional<IntervalEnum> fromRaw<IntervalEnum>(int64_t raw);
template <>
std::optional<TimelineIntervalIntentResponseCode> fromRaw<TimelineIntervalIntentResponseCode>(
    int64_t raw);

class TimelineIntervalIntent : public platform::widgets::Intent {
 public:
  TimelineIntervalIntent() = default;

  // The configuration the host hands over; absent when it is not a JSON
  // object of integers or its "interval" is not one of the cases, so that
  // the host refuses that configuration.
  static std::optional<TimelineIntervalIntent> decode(std::string_view json);

  // The chosen interval; `unknown` when none was chosen.
  IntervalEnum interval() const;
  void setInterval(IntervalEnum interval);
};

class TimelineIntervalIntentResponse : public platform::widgets::IntentResponse {
 public:
  TimelineIntervalIntentResponse() = default;
  TimelineIntervalIntentResponse(TimelineIntervalIntentResponseCode code,
                                 std::optional<platform::widgets::UserActivity> userActivity)
      : IntentResponse(std::move(userActivity)), code_(code) {}

  // A coded response keeps its user activity and reports `unspecified`.
  static std::optional<TimelineIntervalIntentResponse> decode(std::string_view json);

  TimelineIntervalIntentResponseCode code() const { return code_; }
  void setCode(TimelineIntervalIntentResponseCode code) { code_ = code; }

 private:
  TimelineIntervalIntentResponseCode code_ = TimelineIntervalIntentResponseCode::unspecified;
};

class IntervalEnumResolutionResult : public platform::widgets::EnumResolutionResult {
 public:
  static IntervalEnumResolutionResult success(IntervalEnum interval);
  static IntervalEnumResolutionResult confirmationRequired(IntervalEnum interval);

 private:
  using EnumResolutionResult::EnumResolutionResult;
};

// What an intent handler would implement. Nothing in the widget adopts it:
// the intent only configures the widgets. Both operations are optional; the
// defaults answer that they are not handled.
class TimelineIntervalIntentHandling {
 public:
  using Completion = std::function<void(TimelineIntervalIntentResponse)>;
  virtual ~TimelineIntervalIntentHandling() = default;
  virtual bool confirmTimelineInterval(const TimelineIntervalIntent&, Completion) { return false; }
  virtual bool handleTimelineInterval(const TimelineIntervalIntent&, Completion) { return false; }
};

// When the host should ask for the next timeline: `interval` minutes after
// `now`. Minutes are a fixed length, so time-zone changes neither skip nor
// repeat one. Absent only when the time point would overflow; the provider
// then ends without a timeline.
std::optional<platform::dispatch::Clock::WallTime> nextRefreshDate(
    platform::dispatch::Clock::WallTime now, const TimelineIntervalIntent& intent);

}  // namespace widget
