#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "TranslationKit/Dialects/RawValues.h"

namespace translationkit {

// One side of a translation direction; stored selections are keyed by it.
enum class TranslationPosition : uint8_t { source, target };

// "source" or "target".
std::string_view rawValue(TranslationPosition position);
template <>
std::optional<TranslationPosition> fromString<TranslationPosition>(std::string_view text);
template <>
std::span<const TranslationPosition> allCases<TranslationPosition>();

// The other side.
TranslationPosition invert(TranslationPosition position);

}  // namespace translationkit

template <>
struct std::hash<translationkit::TranslationPosition>
    : translationkit::RawValueHash<translationkit::TranslationPosition> {};
