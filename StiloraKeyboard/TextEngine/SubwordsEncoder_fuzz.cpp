// A vocabulary file is outside input, and so is the text being encoded:
// deciphering, parsing, encoding and decoding must end in a result whatever
// the bytes, and the indexed cover must agree with the linear scan.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "StiloraKeyboard/TextEngine/SubwordsEncoder.h"
#include "platform/crypto/AesCbc.h"
#include "platform/text/Utf8.h"

namespace {

const std::vector<uint8_t> kKey(32, 0x5a);
const std::vector<uint8_t> kIv(16, 0xa5);

void exercise(const stilora::SubwordsEncoder& encoder, std::string_view text) {
  const auto ids = encoder.encode(text);
  if (ids != encoder.encodeByLinearScan(text)) std::abort();
  for (int32_t id : ids)
    if (id < 0 || static_cast<size_t>(id) >= encoder.vocabularySize()) std::abort();
  (void)encoder.decode(std::span<const int32_t>(ids));
}

}  // namespace

// The first byte chooses the path: even, the rest is a ciphertext to
// decipher; odd, the rest is a plaintext that must survive enciphering and
// deciphering unchanged.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::span<const uint8_t> rest(data + 1, size - 1);
  std::vector<uint8_t> plain;
  if (data[0] % 2 == 0) {
    auto deciphered = platform::crypto::aes256CbcDecrypt(rest, kKey, kIv);
    if (!deciphered) return 0;
    plain = std::move(*deciphered);
  } else {
    auto cipher = platform::crypto::aes256CbcEncrypt(rest, kKey, kIv);
    if (!cipher) std::abort();
    auto back = platform::crypto::aes256CbcDecrypt(*cipher, kKey, kIv);
    if (!back || !std::equal(back->begin(), back->end(), rest.begin(), rest.end())) std::abort();
    plain = std::move(*back);
  }
  std::string_view text(reinterpret_cast<const char*>(plain.data()), plain.size());
  if (!platform::text::isValidUtf8(text)) return 0;
  stilora::SubwordsEncoder encoder(text);
  exercise(encoder, text);
  exercise(encoder, text.substr(text.size() / 2));
  exercise(encoder, "the cat_s \\ sat, on  the mat.");
  std::vector<int64_t> ids;
  for (size_t i = 0; i + 1 < rest.size() && ids.size() < 64; i += 2)
    ids.push_back(static_cast<int64_t>(static_cast<int8_t>(rest[i])) * 3 + rest[i + 1] % 7);
  (void)encoder.decode(std::span<const int64_t>(ids));
  return 0;
}
