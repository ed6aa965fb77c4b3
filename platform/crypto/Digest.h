#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace platform::crypto {

enum class DigestAlgorithm { md5, sha1, sha256, sha512 };

// Length in bytes of a digest of `algorithm`: 16, 20, 32 or 64.
size_t digestLength(DigestAlgorithm algorithm);

// The digest of `bytes`. Absent only when the crypto library refuses the
// algorithm (a FIPS-only configuration disables MD5 and SHA-1).
std::optional<std::vector<uint8_t>> digest(DigestAlgorithm algorithm,
                                           std::span<const uint8_t> bytes);
std::optional<std::vector<uint8_t>> digest(DigestAlgorithm algorithm, std::string_view bytes);

}  // namespace platform::crypto
