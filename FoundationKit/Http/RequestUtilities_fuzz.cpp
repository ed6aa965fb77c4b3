// urlEncodedString over arbitrary bytes: valid UTF-8 encodes to plain ASCII
// of the allowed set and %XX only, and decoding that gives back the trimmed
// text; anything else gives no encoding.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "FoundationKit/Http/RequestUtilities.h"
#include "platform/net/PercentEncoding.h"
#include "platform/text/Utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::string> encoded = foundationkit::urlEncodedString(text);
  if (!platform::text::isValidUtf8(text)) {
    if (encoded) std::abort();
    return 0;
  }
  if (!encoded) std::abort();
  for (char c : *encoded) {
    const auto byte = static_cast<unsigned char>(c);
    if (!platform::net::CharacterSet::unreserved().contains(byte) && c != '%') std::abort();
  }
  if (platform::net::percentDecode(*encoded) !=
      std::string(platform::text::trimmingWhitespaceAndNewlines(text)))
    std::abort();
  return 0;
}
