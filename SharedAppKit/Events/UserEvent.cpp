#include "SharedAppKit/Events/UserEvent.h"

namespace sharedappkit {

std::string textualDescription(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  // Numbers and Booleans dump as their plain text; anything else as JSON.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace sharedappkit
