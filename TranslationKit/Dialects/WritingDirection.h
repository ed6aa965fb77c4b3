#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "TranslationKit/Dialects/RawValues.h"

namespace translationkit {

// The direction in which a dialect's script runs.
enum class WritingDirection : uint8_t { leftToRight, rightToLeft };

// "left" or "right".
std::string_view rawValue(WritingDirection direction);
template <>
std::optional<WritingDirection> fromString<WritingDirection>(std::string_view text);
template <>
std::span<const WritingDirection> allCases<WritingDirection>();

}  // namespace translationkit
