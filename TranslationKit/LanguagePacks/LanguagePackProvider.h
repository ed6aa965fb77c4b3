#pragma once

#include <optional>

#include "TranslationKit/Dialects/DialectPair.h"
#include "TranslationKit/LanguagePacks/LanguagePack.h"

namespace translationkit {

// Which installed pack serves a translation direction.
class LanguagePackProvider {
 public:
  virtual ~LanguagePackProvider() = default;
  virtual std::optional<LanguagePack> languagePackForDownloadedDialectPair(
      const DialectPair& pair) const = 0;
};

}  // namespace translationkit
