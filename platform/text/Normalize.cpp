#include "platform/text/Normalize.h"

#include <unicode/normalizer2.h>

#include "platform/text/Utf16.h"

namespace platform::text {

std::string nfc(std::string_view text) {
  // Through UTF-16 so that ill-formed bytes become U+FFFD the same way as
  // everywhere else in this layer.
  std::u16string units = toUtf16(text);
  icu::UnicodeString source(false, units.data(), static_cast<int32_t>(units.size()));
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return fromUtf16(units);
  icu::UnicodeString normalized = normalizer->normalize(source, status);
  if (U_FAILURE(status)) return fromUtf16(units);
  std::string out;
  normalized.toUTF8String(out);
  return out;
}

bool equalsCanonically(std::string_view a, std::string_view b) {
  return a == b || nfc(a) == nfc(b);
}

}  // namespace platform::text
