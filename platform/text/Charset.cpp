/*
 * Converts text between UTF-8 and a named charset through ICU, with UTF-16 as the step in between.
 * Both directions open a fresh converter that stops on errors, convert into a buffer sized in
 * advance, and turn a failing ICU status into an absent result. No converter is kept between
 * calls.
 */
#include "platform/text/Charset.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/unistr.h>

#include <limits>
#include <memory>
#include <vector>

#include "platform/text/Utf8.h"

namespace platform::text {
namespace {

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// A converter that stops at anything it cannot map instead of substituting.
Converter open(std::string_view charset) {
  UErrorCode status = U_ZERO_ERROR;
  // The copy supplies the terminating zero that ucnv_open needs and a string_view does not
  // promise.
  Converter c(ucnv_open(std::string(charset).c_str(), &status));
  if (U_FAILURE(status) || !c) return nullptr;
  ucnv_setFromUCallBack(c.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  // One check serves both calls above, because ICU functions return at once when the status
  // already holds a failure.
  if (U_FAILURE(status)) return nullptr;
  return c;
}

}  // namespace

std::optional<std::string> fromUtf8(std::string_view text, std::string_view charset) {
  // Validity has to be checked first: fromUTF8 replaces ill-formed bytes with U+FFFD, which a
  // Unicode charset could encode without any error.
  if (!isValidUtf8(text) ||
      text.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max() / 4))
    return std::nullopt;
  Converter c = open(charset);
  if (!c) return std::nullopt;
  const icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // Four bytes for each UTF-16 unit plus a reserve: "Straße" has 6 units and gets 32 bytes. A
  // longer result would set a failing status and so come back as absent.
  std::vector<char> out(static_cast<size_t>(u.length()) * 4 + 8);
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = ucnv_fromUChars(c.get(), out.data(), static_cast<int32_t>(out.size()),
                                    u.getBuffer(), u.length(), &status);
  if (U_FAILURE(status)) return std::nullopt;
  return std::string(out.data(), static_cast<size_t>(n));
}

std::optional<std::string> toUtf8(std::string_view bytes, std::string_view charset) {
  if (bytes.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max() / 4))
    return std::nullopt;
  Converter c = open(charset);
  if (!c) return std::nullopt;
  // Two units for each input byte plus 8, so 6 bytes get room for 20 units.
  std::vector<UChar> out(bytes.size() * 2 + 8);
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = ucnv_toUChars(c.get(), out.data(), static_cast<int32_t>(out.size()),
                                  bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;
  std::string utf8;
  icu::UnicodeString(out.data(), n).toUTF8String(utf8);
  return utf8;
}

}  // namespace platform::text
