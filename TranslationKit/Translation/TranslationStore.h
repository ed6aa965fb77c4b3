#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "TranslationKit/Translation/TextTranslationResult.h"
#include "TranslationKit/Translation/TranslationInputType.h"
#include "platform/core/Error.h"

namespace translationkit {

// The kind of a history record; stored as its code.
enum class TranslationStoreType : int16_t { text = 0, conversation = 1, website = 2 };

int16_t rawValue(TranslationStoreType value);
// Codes 0 to 2; any other gives none.
template <>
std::optional<TranslationStoreType> fromRawValue<TranslationStoreType>(int16_t code);

// A sink for finished text translations.
class TranslationStore {
 public:
  virtual ~TranslationStore() = default;

  // Records one result with its input source, record kind and time; the
  // completion, when given, receives the save error or none.
  virtual void save(std::shared_ptr<const TextTranslationResult> translation,
                    TextTranslationInputType input, TranslationStoreType type,
                    std::chrono::system_clock::time_point timestamp,
                    std::function<void(std::optional<platform::Error>)> completion) = 0;
};

}  // namespace translationkit
