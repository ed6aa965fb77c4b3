/*
 * Enciphers and deciphers whole messages with AES-256-CBC, and converts between bytes and
 * hexadecimal text. Lengths are checked first, because nettle takes bare pointers and cannot
 * notice a short key or IV. Each direction then expands the key into a context, runs the chain
 * over a local copy of the IV and wipes the context. The file variant reads everything into memory
 * and passes it to aes256CbcDecrypt.
 */
#include "platform/crypto/AesCbc.h"

// Nettle rather than OpenSSL's EVP: the first EVP cipher loads OpenSSL's
// configuration and provider tables, about 2 MB resident in a keyboard
// process whose only cipher is this one, at every start.
#include <nettle/aes.h>
#include <nettle/cbc.h>
#include <string.h>

#include <array>
#include <fstream>
#include <iterator>

#include "platform/core/Hex.h"

namespace platform::crypto {

std::optional<std::vector<uint8_t>> aes256CbcDecrypt(std::span<const uint8_t> ciphertext,
                                                     std::span<const uint8_t> key,
                                                     std::span<const uint8_t> iv) {
  if (key.size() != kAes256KeyBytes || iv.size() != kAesBlockBytes) return std::nullopt;
  // Nettle's CBC calls take whole blocks only, and a non-empty input guarantees the last byte that
  // the padding check reads.
  if (ciphertext.empty() || ciphertext.size() % kAesBlockBytes != 0) return std::nullopt;
  aes256_ctx context;
  aes256_set_decrypt_key(&context, key.data());
  std::array<uint8_t, kAesBlockBytes> chain;
  // Nettle overwrites the IV buffer with the last ciphertext block as it goes, so it gets a copy
  // and the caller's IV stays unchanged.
  std::copy(iv.begin(), iv.end(), chain.begin());
  std::vector<uint8_t> out(ciphertext.size());
  cbc_decrypt(&context, reinterpret_cast<nettle_cipher_func*>(aes256_decrypt), kAesBlockBytes,
              chain.data(), ciphertext.size(), out.data(), ciphertext.data());
  // A plain memset of a variable not read again may be optimized away; explicit_bzero is not.
  explicit_bzero(&context, sizeof context);
  // PKCS#7: the last byte counts the padding bytes, each of which holds it.
  const size_t padding = out.back();
  // The upper bound also keeps the loop inside the buffer, which holds at least one block. A last
  // byte of 3 requires the final three bytes all to be 3.
  bool padded = padding >= 1 && padding <= kAesBlockBytes;
  for (size_t i = 0; padded && i < padding; ++i) padded = out[out.size() - 1 - i] == padding;
  if (!padded) {
    // The plaintext deciphered so far must not leak out of a failed call.
    explicit_bzero(out.data(), out.size());
    return std::nullopt;
  }
  out.resize(out.size() - padding);
  return out;
}

std::optional<std::vector<uint8_t>> aes256CbcEncrypt(std::span<const uint8_t> plaintext,
                                                     std::span<const uint8_t> key,
                                                     std::span<const uint8_t> iv) {
  if (key.size() != kAes256KeyBytes || iv.size() != kAesBlockBytes) return std::nullopt;
  // A whole block of padding when the text fills its last block.
  const size_t padding = kAesBlockBytes - plaintext.size() % kAesBlockBytes;
  std::vector<uint8_t> padded(plaintext.begin(), plaintext.end());
  // 17 bytes get 15 bytes of value 15, making 32; 16 bytes get 16 of value 16, also making 32.
  padded.insert(padded.end(), padding, static_cast<uint8_t>(padding));
  aes256_ctx context;
  aes256_set_encrypt_key(&context, key.data());
  std::array<uint8_t, kAesBlockBytes> chain;
  std::copy(iv.begin(), iv.end(), chain.begin());
  std::vector<uint8_t> out(padded.size());
  cbc_encrypt(&context, reinterpret_cast<nettle_cipher_func*>(aes256_encrypt), kAesBlockBytes,
              chain.data(), padded.size(), out.data(), padded.data());
  explicit_bzero(&context, sizeof context);
  // This buffer holds a copy of the plaintext.
  explicit_bzero(padded.data(), padded.size());
  return out;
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
  // A prefix with nothing after it leaves empty text, which yields an empty vector and not absent.
  if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> out;
  out.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = hexDigitValue(text[i]);
    const int low = hexDigitValue(text[i + 1]);
    // One bad character discards the bytes gathered so far.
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
    // High half first: 0xAB gives digit 10, 'a', then digit 11, 'b'.
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0F];
  }
  return out;
}

}  // namespace platform::crypto
