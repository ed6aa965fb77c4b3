/*
 * Computes one-shot hashes through OpenSSL's EVP interface. Text is viewed as raw bytes and handed
 * to the span overload, which maps the enum to an EVP descriptor and hashes in a single call.
 * digestLength answers from its own table, so a new algorithm needs a case in both switches.
 */
#include "platform/crypto/Digest.h"

#include <openssl/evp.h>

namespace platform::crypto {
namespace {

const EVP_MD* evpDigest(DigestAlgorithm algorithm) {
  switch (algorithm) {
    case DigestAlgorithm::md5:
      return EVP_md5();
    case DigestAlgorithm::sha1:
      return EVP_sha1();
    case DigestAlgorithm::sha256:
      return EVP_sha256();
    case DigestAlgorithm::sha512:
      return EVP_sha512();
  }
  return nullptr;
}

}  // namespace

size_t digestLength(DigestAlgorithm algorithm) {
  switch (algorithm) {
    case DigestAlgorithm::md5:
      return 16;
    case DigestAlgorithm::sha1:
      return 20;
    case DigestAlgorithm::sha256:
      return 32;
    case DigestAlgorithm::sha512:
      return 64;
  }
  return 0;
}

std::optional<std::vector<uint8_t>> digest(DigestAlgorithm algorithm,
                                           std::span<const uint8_t> bytes) {
  const EVP_MD* md = evpDigest(algorithm);
  if (md == nullptr) return std::nullopt;
  // The length is known only after the call, so the buffer starts at the largest digest size;
  // SHA-1 then shrinks it to 20.
  std::vector<uint8_t> out(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), out.data(), &length, md, nullptr) != 1) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

std::optional<std::vector<uint8_t>> digest(DigestAlgorithm algorithm, std::string_view bytes) {
  return digest(algorithm, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace platform::crypto
