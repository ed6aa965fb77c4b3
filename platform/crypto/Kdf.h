#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace platform::crypto {

// PBKDF2 with HMAC-SHA512: `length` key bytes from a password and a salt.
// Absent when the crypto library refuses (zero iterations, say).
std::optional<std::vector<uint8_t>> pbkdf2HmacSha512(std::string_view password,
                                                     std::span<const uint8_t> salt,
                                                     uint32_t iterations, size_t length);

// The HMAC-SHA256 of `data` under `key` (32 bytes).
std::vector<uint8_t> hmacSha256(std::span<const uint8_t> key, std::span<const uint8_t> data);
std::vector<uint8_t> hmacSha256(std::span<const uint8_t> key, std::string_view data);

// Bytes from the system's cryptographic generator; absent when it fails.
std::optional<std::vector<uint8_t>> randomBytes(size_t count);

// Whether the two are equal, in time that does not depend on where they
// differ (texts of different length are unequal at once).
bool constantTimeEqual(std::span<const uint8_t> a, std::span<const uint8_t> b);
bool constantTimeEqual(std::string_view a, std::string_view b);

}  // namespace platform::crypto
