#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace foundationkit {

// Standard Base64 (RFC 4648 alphabet, "=" padding), without line breaks.
std::string base64Encode(std::span<const uint8_t> bytes);

// Strict decoding: only the standard alphabet, a length that is a multiple
// of four, padding only at the end, and no set bits after the last byte.
// Anything else (white space included) gives nothing.
std::optional<std::vector<uint8_t>> base64Decode(std::string_view text);

}  // namespace foundationkit
