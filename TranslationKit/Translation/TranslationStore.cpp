/*
 * Converts record kinds to their stored codes and back.
 */
#include "TranslationKit/Translation/TranslationStore.h"

namespace translationkit {

int16_t rawValue(TranslationStoreType value) { return static_cast<int16_t>(value); }

template <>
std::optional<TranslationStoreType> fromRawValue<TranslationStoreType>(int16_t code) {
  // The range is checked first, since the cast alone would also accept 3 or -1.
  if (code < 0 || code > 2) return std::nullopt;
  return static_cast<TranslationStoreType>(code);
}

}  // namespace translationkit
