#pragma once

#include <cstdint>
#include <string>

namespace platform::net {

// The standard reason phrase of an HTTP status code ("Not Found" for 404).
// A code without a registered phrase gets the name of its class ("Client
// Error" for an unlisted 4xx), and a code outside 100...599 "Unknown Status".
std::string reasonPhrase(int64_t statusCode);

}  // namespace platform::net
