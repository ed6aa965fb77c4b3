#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "TranslationKit/Dialects/RawValues.h"

namespace translationkit::detail {

// The text of a coded key: a type mismatch (as a DecodingError) for anything
// but a text.
std::string_view rawValueText(const nlohmann::json& in, std::string_view typeName);

// Throws the data-corrupted DecodingError for a text that is no raw value.
[[noreturn]] void throwNoSuchRawValue(std::string_view typeName, std::string_view text);

template <typename E>
void readRawValue(const nlohmann::json& in, E& out, std::string_view typeName) {
  const std::string_view text = rawValueText(in, typeName);
  if (std::optional<E> value = fromString<E>(text)) {
    out = *value;
    return;
  }
  throwNoSuchRawValue(typeName, text);
}

}  // namespace translationkit::detail
