/*
 * Defines the `trackableName` overloads for the two types that the header only forward-declares,
 * which keeps the TranslationKit headers out of its includes.
 */
#include "SharedAppKit/Events/UserEventTrackable.h"

#include "TranslationKit/Dialects/Dialect.h"
#include "TranslationKit/LanguagePacks/LanguagePack.h"
#include "platform/text/CaseMap.h"

namespace sharedappkit {

std::string trackableName(const translationkit::Dialect& dialect) {
  return platform::text::lowercased(translationkit::rawValue(dialect.key()));
}

std::string trackableName(const translationkit::LanguagePack& pack) { return pack.identifier(); }

}  // namespace sharedappkit
