/*
 * Turns the host's stored interval into a typed setting, and the setting into a refresh time.
 * `decode` checks the raw value with `fromRaw` before it makes an intent, `interval` converts it
 * again on each read, and `nextRefreshDate` adds it to a given time. Raw enum values are the
 * minutes themselves, so a cast is the whole conversion.
 */
#include "widget/Data/TimelineIntervalIntent.h"

#include <chrono>
#include <limits>

namespace widget {

template <>
std::optional<IntervalEnum> fromRaw<IntervalEnum>(int64_t raw) {
  // Compares all 64 bits before the cast: 4294967311 is 15 + 2^32 and would pass as 15 if narrowed
  // to int first.
  switch (raw) {
    case 0:
    case 15:
    case 30:
    case 45:
    case 60:
      return static_cast<IntervalEnum>(raw);
    default:
      return std::nullopt;
  }
}

template <>
std::optional<TimelineIntervalIntentResponseCode> fromRaw<TimelineIntervalIntentResponseCode>(
    int64_t raw) {
  if (raw < 0 || raw > 6) return std::nullopt;
  return static_cast<TimelineIntervalIntentResponseCode>(raw);
}

namespace {
constexpr std::string_view kInterval = "interval";
}

std::optional<TimelineIntervalIntent> TimelineIntervalIntent::decode(std::string_view json) {
  const std::optional<Intent> decoded = Intent::decode(json);
  if (!decoded) return std::nullopt;
  const std::optional<int64_t> raw = decoded->integerParameter(kInterval);
  // A missing interval passes and later reads as `unknown`; a present one must match a case.
  if (raw && !fromRaw<IntervalEnum>(*raw)) return std::nullopt;
  TimelineIntervalIntent intent;
  // Assigning the base part copies everything, as the derived class adds no fields.
  static_cast<Intent&>(intent) = *decoded;
  return intent;
}

IntervalEnum TimelineIntervalIntent::interval() const {
  const std::optional<int64_t> raw = integerParameter(kInterval);
  return raw ? fromRaw<IntervalEnum>(*raw).value_or(IntervalEnum::unknown) : IntervalEnum::unknown;
}

void TimelineIntervalIntent::setInterval(IntervalEnum interval) {
  setIntegerParameter(std::string(kInterval), static_cast<int>(interval));
}

std::optional<TimelineIntervalIntentResponse> TimelineIntervalIntentResponse::decode(
    std::string_view json) {
  std::optional<IntentResponse> base = IntentResponse::decode(json);
  if (!base) return std::nullopt;
  return TimelineIntervalIntentResponse(TimelineIntervalIntentResponseCode::unspecified,
                                        base->userActivity());
}

IntervalEnumResolutionResult IntervalEnumResolutionResult::success(IntervalEnum interval) {
  return {Kind::success, static_cast<int>(interval)};
}

IntervalEnumResolutionResult IntervalEnumResolutionResult::confirmationRequired(
    IntervalEnum interval) {
  return {Kind::confirmationRequired, static_cast<int>(interval)};
}

std::optional<platform::dispatch::Clock::WallTime> nextRefreshDate(
    platform::dispatch::Clock::WallTime now, const TimelineIntervalIntent& intent) {
  using Duration = platform::dispatch::Clock::WallTime::duration;
  const Duration step = std::chrono::minutes(static_cast<int>(intent.interval()));
  // Tests the room left instead of the sum, since the addition itself could overflow. `step` is
  // not negative, so the subtraction cannot.
  if (now.time_since_epoch() > Duration::max() - step) return std::nullopt;
  return now + step;
}

}  // namespace widget
