#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/net/Request.h"

namespace foundationkit {

// Sets each pair on the request, replacing any value it already had under
// that name (in any letter case), in the map's order.
void appendHTTPHeaderFields(platform::net::Request& request,
                            const std::map<std::string, std::string>& fields);

// The text without surrounding white space and newlines, percent-encoded so
// that only ASCII letters, digits and "-._~" stay as they are (blanks become
// %20, "/" becomes %2F, other bytes of UTF-8 %XX each). Absent when the text
// is not valid UTF-8.
std::optional<std::string> urlEncodedString(std::string_view text);

}  // namespace foundationkit
