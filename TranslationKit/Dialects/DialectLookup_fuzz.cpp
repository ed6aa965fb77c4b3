// Normalises and matches arbitrary text as a dialect string and as a locale
// identifier, under several regions. Nothing may crash, and an identifier
// whose first piece is a language key must give a dialect of that language.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "TranslationKit/Dialects/DialectDataSource.h"
#include "TranslationKit/Dialects/RegionalPriorities.h"
#include "platform/text/CaseMap.h"

namespace {

using namespace translationkit;

// Lookups never reach the settings, so the data sources go without a store.
DialectDataSource& sourceFor(uint8_t selector) {
  static std::array<DialectDataSource, 5> sources = {
      DialectDataSource(nullptr, {"en_US", "en", "US"}),
      DialectDataSource(nullptr, {"de_DE", "de", "DE"}),
      DialectDataSource(nullptr, {"es_MX", "es", "MX"}),
      DialectDataSource(nullptr, {"en_GB", "en", "GB"}),
      DialectDataSource(nullptr, {"en", "en", std::nullopt}),
  };
  return sources[selector % sources.size()];
}

std::optional<LanguageKey> firstPieceLanguage(std::string_view identifier) {
  const std::string lowered = platform::text::lowercased(identifier);
  return fromString<LanguageKey>(lowered.substr(0, lowered.find_first_of("_-")));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  DialectDataSource& source = sourceFor(data[0]);
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  (void)locale::normalize(text);
  const auto matches = source.dialectsForString(text);
  if (source.dialectForString(text).has_value() != !matches.empty()) std::abort();

  const auto dialect = source.dialectForLocaleIdentifier(text);
  if (auto language = firstPieceLanguage(text)) {
    if (!dialect || dialect->language() != *language) std::abort();
  }
  return 0;
}
