#pragma once

#include <nlohmann/json.hpp>

#include "TranslationKit/Translation/MultipartTranslation.h"
#include "TranslationKit/Translation/TextTranslation.h"
#include "TranslationKit/Translation/TextTranslationResult.h"
#include "platform/core/Error.h"

namespace translationkit::testing {

// Every field of a parsed value as plain JSON, for comparing with expected
// files: absent items are null, cases by their identifiers, positions as
// character indices of the text they belong to. Independent of the
// serialiser, and keeps what it leaves out (footer, alternatives).
nlohmann::json dump(const TextTranslation& side);
nlohmann::json dump(const TextTranslationResult& result);
nlohmann::json dump(const MultiTargetTextTranslationResult& result);
nlohmann::json dump(const MultipartTranslationResult& result);

// A parse failure: {"kind", "key", "message"}. Kind is "missingAttribute",
// "invalidAttributeType", another JSONError case, or "text" for a plain text
// error; key is null where the kind has none.
nlohmann::json dump(const platform::Error& error);

}  // namespace translationkit::testing
