/*
 * Checks the three lists of a pattern in turn and stops at the first bad entry, returning an
 * invalidPattern error that names its kind and index. Once they all pass, the lists are moved into
 * the Pattern, unsorted and otherwise unchanged.
 */
#include "platform/haptics/Pattern.h"

#include <cmath>
#include <string>

#include "platform/haptics/HapticsError.h"

namespace platform::haptics {
namespace {

// NaN compares false with 0, so the sign test alone would let it through; isfinite catches it, and
// infinity too.
bool badTime(double seconds) { return !std::isfinite(seconds) || seconds < 0; }

Error invalid(std::string what) {
  return Error::from(HapticsError{HapticsError::Code::invalidPattern, std::move(what)});
}

}  // namespace

Result<Pattern> Pattern::make(std::vector<Event> events,
                              std::vector<DynamicParameter> dynamicParameters,
                              std::vector<ParameterCurve> parameterCurves) {
  for (size_t i = 0; i < events.size(); ++i) {
    const Event& event = events[i];
    const std::string where = "Event " + std::to_string(i);
    if (badTime(event.relativeTime)) return Result<Pattern>::failure(invalid(where + ": time"));
    if (badTime(event.duration)) return Result<Pattern>::failure(invalid(where + ": duration"));
    // If the second event carries a NaN value, the detail reads "Event 1: parameter value".
    for (const EventParameter& parameter : event.parameters)
      if (!std::isfinite(parameter.value))
        return Result<Pattern>::failure(invalid(where + ": parameter value"));
  }
  for (size_t i = 0; i < dynamicParameters.size(); ++i) {
    const DynamicParameter& parameter = dynamicParameters[i];
    if (badTime(parameter.relativeTime) || !std::isfinite(parameter.value))
      return Result<Pattern>::failure(invalid("Dynamic parameter " + std::to_string(i)));
  }
  for (size_t i = 0; i < parameterCurves.size(); ++i) {
    const ParameterCurve& curve = parameterCurves[i];
    bool bad = badTime(curve.relativeTime);
    // Point times follow the same rule as the curve's own time. A curve without points passes.
    for (const ControlPoint& point : curve.controlPoints)
      bad = bad || badTime(point.relativeTime) || !std::isfinite(point.value);
    if (bad) return Result<Pattern>::failure(invalid("Parameter curve " + std::to_string(i)));
  }
  Pattern pattern;
  pattern.events_ = std::move(events);
  pattern.dynamicParameters_ = std::move(dynamicParameters);
  pattern.parameterCurves_ = std::move(parameterCurves);
  return Result<Pattern>::success(std::move(pattern));
}

}  // namespace platform::haptics
