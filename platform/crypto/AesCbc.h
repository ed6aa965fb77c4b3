#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::crypto {

inline constexpr size_t kAes256KeyBytes = 32;
inline constexpr size_t kAesBlockBytes = 16;

// AES-256 in CBC mode with PKCS#7 padding, the whole message at once.
//
// Deciphering is all or nothing: a key that is not 32 bytes, an IV that is
// not 16, a ciphertext that is empty or not a whole number of blocks, and
// padding that does not check out (which is what a wrong key or IV gives,
// with high probability) all yield absent, never a partial plaintext.
std::optional<std::vector<uint8_t>> aes256CbcDecrypt(std::span<const uint8_t> ciphertext,
                                                     std::span<const uint8_t> key,
                                                     std::span<const uint8_t> iv);
// Absent only for a key or IV of the wrong length.
std::optional<std::vector<uint8_t>> aes256CbcEncrypt(std::span<const uint8_t> plaintext,
                                                     std::span<const uint8_t> key,
                                                     std::span<const uint8_t> iv);

// Deciphers a whole file; absent when it cannot be read or deciphered.
std::optional<std::vector<uint8_t>> aes256CbcDecryptFile(const std::filesystem::path& path,
                                                         std::span<const uint8_t> key,
                                                         std::span<const uint8_t> iv);

// Bytes from hexadecimal text, with or without a "0x" prefix; absent for an
// odd number of digits or a character that is no hexadecimal digit.
std::optional<std::vector<uint8_t>> bytesFromHex(std::string_view text);
// Lowercase hexadecimal digits of `bytes`, two a byte, no prefix.
std::string hexFromBytes(std::span<const uint8_t> bytes);

}  // namespace platform::crypto
