#pragma once

#include <optional>
#include <string_view>

namespace foundationkit {

enum class HttpVerb { get, post, put, patch, delete_ };

// "GET", "POST", "PUT", "PATCH", "DELETE".
std::string_view toString(HttpVerb verb);
// An exact, case-sensitive match of those five texts; "get" is no verb.
std::optional<HttpVerb> httpVerbFromString(std::string_view text);

}  // namespace foundationkit
