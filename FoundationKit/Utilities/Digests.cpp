/*
 * Turns a text into the lowercase hexadecimal form of its digest. The four public functions differ
 * only in the algorithm they hand to one shared helper, which checks the text, hashes its bytes
 * and spells out the result. An absent value from the helper passes through them unchanged.
 */
#include "FoundationKit/Utilities/Digests.h"

#include "platform/crypto/Digest.h"
#include "platform/text/Utf8.h"

namespace foundationkit {
namespace {

std::optional<std::string> hexDigest(platform::crypto::DigestAlgorithm algorithm,
                                     std::string_view text) {
  if (!platform::text::isValidUtf8(text)) return std::nullopt;
  auto bytes = platform::crypto::digest(algorithm, text);
  if (!bytes) return std::nullopt;
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes->size() * 2);
  for (uint8_t byte : *bytes) {
    // High four bits first, then the low four, so 0xD4 becomes "d4". Both digits are written even
    // for small bytes: 0x0A gives "0a", which keeps the length at twice the byte count.
    out += hex[byte >> 4];
    out += hex[byte & 0x0F];
  }
  return out;
}

}  // namespace

std::optional<std::string> md5(std::string_view text) {
  return hexDigest(platform::crypto::DigestAlgorithm::md5, text);
}
std::optional<std::string> sha1(std::string_view text) {
  return hexDigest(platform::crypto::DigestAlgorithm::sha1, text);
}
std::optional<std::string> sha256(std::string_view text) {
  return hexDigest(platform::crypto::DigestAlgorithm::sha256, text);
}
std::optional<std::string> sha512(std::string_view text) {
  return hexDigest(platform::crypto::DigestAlgorithm::sha512, text);
}

}  // namespace foundationkit
