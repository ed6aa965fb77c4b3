#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace foundationkit {

// Digests of a text's UTF-8 bytes as lowercase hexadecimal: 32, 40, 64 and
// 128 digits. Texts here are UTF-8 already, so a digest is absent only for
// bytes that are not valid UTF-8 (and were therefore never a text).
std::optional<std::string> md5(std::string_view text);
std::optional<std::string> sha1(std::string_view text);
std::optional<std::string> sha256(std::string_view text);
std::optional<std::string> sha512(std::string_view text);

}  // namespace foundationkit
