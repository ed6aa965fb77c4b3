#pragma once

#include <optional>
#include <vector>

#include "TranslationKit/LanguagePacks/LanguagePack.h"

namespace translationkit::detail {

// The built-in packs in table order, and the lists made from them.
struct Catalogue {
  std::vector<LanguagePack> packs;
  std::vector<LanguagePack> all;
  std::vector<LanguagePack> available;
  std::vector<LanguagePack> placeholders;
};

// Made on first use (safe for concurrent first readers) and kept; a test
// reset retires it without freeing it, so references stay valid.
const Catalogue& catalogue();
// "<secure API>/v4/packs/translation", read once; absent without a host.
std::optional<platform::net::Url> packDownloadBase();

}  // namespace translationkit::detail
