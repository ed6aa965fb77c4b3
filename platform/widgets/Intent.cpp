/*
 * Reads intents and their responses from JSON text, reporting unusable text as an absent result.
 * An intent is decoded strictly, so one unsuitable value rejects it all, while a response skips
 * entries of the wrong type.
 */
#include "platform/widgets/Intent.h"

namespace platform::widgets {

std::optional<Intent> Intent::decode(std::string_view json) {
  // The last argument turns parse exceptions off; malformed text gives a discarded value, which
  // is_object() then refuses.
  const nlohmann::json object = nlohmann::json::parse(json, nullptr, false);
  if (!object.is_object()) return std::nullopt;
  Intent intent;
  for (const auto& [name, value] : object.items()) {
    // 45 passes; 45.0, "45" and true each reject the whole object.
    if (!value.is_number_integer()) return std::nullopt;
    intent.parameters_[name] = value.get<int64_t>();
  }
  return intent;
}

std::optional<int64_t> Intent::integerParameter(std::string_view name) const {
  const auto found = parameters_.find(name);
  if (found == parameters_.end()) return std::nullopt;
  return found->second;
}

void Intent::setIntegerParameter(std::string name, int64_t value) {
  parameters_[std::move(name)] = value;
}

std::optional<IntentResponse> IntentResponse::decode(std::string_view json) {
  const nlohmann::json object = nlohmann::json::parse(json, nullptr, false);
  if (!object.is_object()) return std::nullopt;
  IntentResponse response;
  const auto activity = object.find("userActivity");
  // Anything but an object here leaves the response without an activity, yet still decoded. An
  // empty object does give an activity, with an empty type and empty userInfo.
  if (activity != object.end() && activity->is_object()) {
    UserActivity decoded;
    const auto type = activity->find("activityType");
    if (type != activity->end() && type->is_string())
      decoded.activityType = type->get<std::string>();
    const auto info = activity->find("userInfo");
    if (info != activity->end() && info->is_object()) decoded.userInfo = *info;
    response.userActivity_ = std::move(decoded);
  }
  return response;
}

}  // namespace platform::widgets
