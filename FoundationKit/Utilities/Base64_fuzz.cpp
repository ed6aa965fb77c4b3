// Base64 over arbitrary bytes: decoding reads only its input (the text is
// copied into a buffer of its exact size, so a read past it is an
// AddressSanitizer report), and whatever decodes encodes back to the same
// text; any bytes encode to a text that decodes back to them.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "FoundationKit/Utilities/Base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto exact = std::make_unique<char[]>(size);
  std::copy(data, data + size, exact.get());
  const std::string_view text(exact.get(), size);
  if (auto decoded = foundationkit::base64Decode(text)) {
    if (foundationkit::base64Encode(*decoded) != text) std::abort();
  }
  const std::string encoded = foundationkit::base64Encode(std::span(data, size));
  const auto back = foundationkit::base64Decode(encoded);
  if (!back || *back != std::vector<uint8_t>(data, data + size)) std::abort();
  return 0;
}
