/*
 * Holds the generated JSON text in static storage and returns a view of it.
 */
#include "TranslationKit/Dialects/LanguagePriorities.h"

namespace translationkit {

std::string_view LanguagePriorities::json() {
  static constexpr std::string_view kText =
#include "TranslationKit/Dialects/LanguagePrioritiesJson.inc"
      ;
  return kText;
}

}  // namespace translationkit
