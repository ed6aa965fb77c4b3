// Reads arbitrary stored values the way the dialect settings do: as recents,
// a selection, preferences and speech configurations. Nothing may crash;
// what reads back must keep its promises, and a configuration that parses
// must survive a write and a second read unchanged.
#include <cstdint>
#include <cstdlib>
#include <set>

#include "TranslationKit/Dialects/DialectSettings.h"
#include "platform/defaults/ValueCoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace translationkit;
  using platform::defaults::Dictionary;
  const auto value = platform::defaults::decode(std::span<const uint8_t>(data, size));
  if (!value) return 0;

  const auto recents = DialectSettings::readRecents(value);
  if (const auto* list = value->getIf<platform::defaults::Array>())
    if (recents.size() > list->size()) std::abort();
  (void)DialectSettings::readPosition(value);
  for (const auto& [language, dialect] : DialectSettings::readPreferred(value))
    if (rawValue(language).empty() || rawValue(dialect).empty()) std::abort();

  for (const auto& [dialect, configuration] : DialectSettings::readConfigurations(value)) {
    (void)dialect;
    const Dictionary written = DialectConfigurationParser::serialize(configuration);
    const auto again = DialectConfigurationParser::parse(written);
    // NaN speeds are the one value that is not equal to itself.
    if (!again || (again->speed == again->speed && !(*again == configuration))) std::abort();
  }
  if (const auto* values = value->getIf<Dictionary>()) {
    if (auto configuration = DialectConfigurationParser::parse(*values)) {
      const auto again =
          DialectConfigurationParser::parse(DialectConfigurationParser::serialize(*configuration));
      if (!again || again->dialect != configuration->dialect ||
          again->voice != configuration->voice)
        std::abort();
    }
  }
  return 0;
}
