#include "platform/crypto/AesCbc.h"

#include <openssl/evp.h>

#include <fstream>
#include <iterator>
#include <limits>
#include <memory>

#include "platform/core/Hex.h"

namespace platform::crypto {
namespace {

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

std::optional<std::vector<uint8_t>> run(std::span<const uint8_t> input,
                                        std::span<const uint8_t> key, std::span<const uint8_t> iv,
                                        bool encrypt) {
  if (key.size() != kAes256KeyBytes || iv.size() != kAesBlockBytes) return std::nullopt;
  // EVP lengths are ints; nothing we cipher comes near that.
  if (input.size() > static_cast<size_t>(std::numeric_limits<int>::max()) - kAesBlockBytes)
    return std::nullopt;
  CipherContext context(EVP_CIPHER_CTX_new());
  if (!context) return std::nullopt;
  if (EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv.data(),
                        encrypt ? 1 : 0) != 1)
    return std::nullopt;
  std::vector<uint8_t> out(input.size() + kAesBlockBytes);
  int written = 0;
  if (EVP_CipherUpdate(context.get(), out.data(), &written, input.data(),
                       static_cast<int>(input.size())) != 1)
    return std::nullopt;
  int last = 0;
  if (EVP_CipherFinal_ex(context.get(), out.data() + written, &last) != 1) {
    // The plaintext deciphered so far must not leak out of a failed call.
    OPENSSL_cleanse(out.data(), out.size());
    return std::nullopt;
  }
  out.resize(static_cast<size_t>(written) + static_cast<size_t>(last));
  return out;
}

}  // namespace

std::optional<std::vector<uint8_t>> aes256CbcDecrypt(std::span<const uint8_t> ciphertext,
                                                     std::span<const uint8_t> key,
                                                     std::span<const uint8_t> iv) {
  if (ciphertext.empty() || ciphertext.size() % kAesBlockBytes != 0) return std::nullopt;
  return run(ciphertext, key, iv, false);
}

std::optional<std::vector<uint8_t>> aes256CbcEncrypt(std::span<const uint8_t> plaintext,
                                                     std::span<const uint8_t> key,
                                                     std::span<const uint8_t> iv) {
  return run(plaintext, key, iv, true);
}

std::optional<std::vector<uint8_t>> aes256CbcDecryptFile(const std::filesystem::path& path,
                                                         std::span<const uint8_t> key,
                                                         std::span<const uint8_t> iv) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                             std::istreambuf_iterator<char>());
  if (file.bad()) return std::nullopt;
  return aes256CbcDecrypt(bytes, key, iv);
}

std::optional<std::vector<uint8_t>> bytesFromHex(std::string_view text) {
  if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> out;
  out.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = hexDigitValue(text[i]);
    const int low = hexDigitValue(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<uint8_t>(high * 16 + low));
  }
  return out;
}

std::string hexFromBytes(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t byte : bytes) {
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0F];
  }
  return out;
}

}  // namespace platform::crypto
