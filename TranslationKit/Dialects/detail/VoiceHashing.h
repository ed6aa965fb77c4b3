#pragma once

#include "TranslationKit/Dialects/Voice.h"
#include "TranslationKit/Dialects/detail/Hasher.h"

namespace translationkit::detail {

// What a provider and a voice feed into a hash; a dialect feeds its voices
// the same way inside its own hash.
void feed(Hasher& hasher, const Voice::Provider& provider);
void feed(Hasher& hasher, const Voice& voice);

}  // namespace translationkit::detail
