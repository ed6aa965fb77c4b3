#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "TranslationKit/Dialects/RawValues.h"

namespace translationkit {

// One capability of a dialect, named as the product names it. Only ever
// tested for membership.
enum class DialectFeature : uint8_t {
  text,
  web,
  offline,
  voice,
  conjugation,
  phrasebook,
  flashCards,
  lens,
};

std::string_view rawValue(DialectFeature feature);
template <>
std::optional<DialectFeature> fromString<DialectFeature>(std::string_view text);
template <>
std::span<const DialectFeature> allCases<DialectFeature>();

}  // namespace translationkit
