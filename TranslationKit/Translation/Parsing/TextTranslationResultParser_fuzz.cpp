// Reads arbitrary bytes as a text translation answer. Nothing may crash or
// throw; a parsed result is written back, and the written text must be
// valid JSON that decodes and parses again.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

#include "FoundationKit/Json/Json.h"
#include "TranslationKit/Dialects/DialectDataSource.h"
#include "TranslationKit/Translation/Parsing/TextTranslationResultParser.h"

namespace {

const translationkit::TextTranslationResultParser& parser() {
  static const translationkit::TextTranslationResultParser instance(
      std::make_shared<translationkit::DialectDataSource>(
          nullptr, platform::text::Locale{"en_US", "en", "US"}));
  return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto decoded = foundationkit::Json::withData(std::span(data, size));
  if (decoded.isFailure()) return 0;
  const auto result = parser().parse(decoded.successValue().json());
  if (result.isFailure()) return 0;
  const auto& parsed = *result.successValue();
  const auto written = translationkit::TextTranslationResultParser::serialize(
      parsed.source(), parsed.target(), parsed.didYouMean(), parsed.wrongLanguage());
  std::string text;
  try {
    text = written.dump();
  } catch (...) {
    std::abort();  // not UTF-8
  }
  const auto again = foundationkit::Json::withString(text);
  if (again.isFailure()) std::abort();
  (void)parser().parse(again.successValue().json());
  return 0;
}
