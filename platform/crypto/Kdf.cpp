/*
 * Wraps OpenSSL's key derivation, HMAC, random generator and constant-time comparison in spans and
 * vectors. The functions share no state, and the text overloads only reinterpret their characters
 * as bytes before calling the span versions. Key derivation and random bytes report failure as an
 * absent result.
 */
#include "platform/crypto/Kdf.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <climits>

namespace platform::crypto {

std::optional<std::vector<uint8_t>> pbkdf2HmacSha512(std::string_view password,
                                                     std::span<const uint8_t> salt,
                                                     uint32_t iterations, size_t length) {
  // OpenSSL takes these counts as int, so they are checked before the casts below; 3000000000
  // iterations would otherwise turn negative.
  if (iterations == 0 || iterations > uint32_t(INT_MAX) || length == 0 ||
      length > size_t(INT_MAX) || password.size() > size_t(INT_MAX) ||
      salt.size() > size_t(INT_MAX))
    return std::nullopt;
  std::vector<uint8_t> key(length);
  if (PKCS5_PBKDF2_HMAC(password.data(), int(password.size()), salt.data(), int(salt.size()),
                        int(iterations), EVP_sha512(), int(length), key.data()) != 1)
    return std::nullopt;
  return key;
}

std::vector<uint8_t> hmacSha256(std::span<const uint8_t> key, std::span<const uint8_t> data) {
  std::vector<uint8_t> mac(EVP_MAX_MD_SIZE);
  unsigned length = 0;
  // An empty span may hold a null pointer, which OpenSSL can treat differently from an empty key.
  // This address stands in for it, and with length zero its byte is not read.
  static const uint8_t kEmpty = 0;
  HMAC(EVP_sha256(), key.empty() ? &kEmpty : key.data(), int(key.size()),
       data.empty() ? &kEmpty : data.data(), data.size(), mac.data(), &length);
  mac.resize(length);
  return mac;
}

std::vector<uint8_t> hmacSha256(std::span<const uint8_t> key, std::string_view data) {
  return hmacSha256(key, std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
}

std::optional<std::vector<uint8_t>> randomBytes(size_t count) {
  std::vector<uint8_t> bytes(count);
  if (count == 0) return bytes;
  // The range test comes first, so the cast to int runs only on a count that fits.
  if (count > size_t(INT_MAX) || RAND_bytes(bytes.data(), int(count)) != 1) return std::nullopt;
  return bytes;
}

bool constantTimeEqual(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  if (a.size() != b.size()) return false;
  // Empty spans may carry null pointers, so they are settled before the memory comparison.
  if (a.empty()) return true;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool constantTimeEqual(std::string_view a, std::string_view b) {
  return constantTimeEqual(std::span(reinterpret_cast<const uint8_t*>(a.data()), a.size()),
                           std::span(reinterpret_cast<const uint8_t*>(b.data()), b.size()));
}

}  // namespace platform::crypto
