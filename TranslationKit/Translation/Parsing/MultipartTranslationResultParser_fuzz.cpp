// Reads arbitrary bytes as a multipart answer. Nothing may crash or throw; a
// parsed result has a non-empty target and keeps the answer as its data.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "FoundationKit/Json/Json.h"
#include "TranslationKit/Dialects/DialectDataSource.h"
#include "TranslationKit/Translation/Parsing/MultipartTranslationParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const translationkit::MultipartTranslationResultParser parser(
      std::make_shared<translationkit::DialectDataSource>(
          nullptr, platform::text::Locale{"en_US", "en", "US"}));
  const auto decoded = foundationkit::Json::withData(std::span(data, size));
  if (decoded.isFailure()) return 0;
  const auto result = parser.parse(decoded.successValue().json());
  if (result.isFailure()) return 0;
  if (result.successValue().target().data().empty()) std::abort();
  if (result.successValue().data() != decoded.successValue().json()) std::abort();
  return 0;
}
