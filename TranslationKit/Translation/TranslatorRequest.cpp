/*
 * Maps target additions to their text and back and lists them, all from one constant table.
 */
#include "TranslationKit/Translation/TranslatorRequest.h"

#include "TranslationKit/Dialects/detail/RawValueTable.h"

namespace translationkit {
namespace {

constexpr detail::RawValueTable<TargetAddition, detail::RawValueRow, 1> kAdditions(
    std::array<detail::RawValueRow, 1>{{{"alternatives"}}});
// A malformed table stops the build instead of surfacing later in a lookup.
static_assert(kAdditions.isWellFormed());

}  // namespace

std::string_view rawValue(TargetAddition value) { return kAdditions.rawValue(value); }

template <>
std::optional<TargetAddition> fromString<TargetAddition>(std::string_view text) {
  return kAdditions.find(text);
}

template <>
std::span<const TargetAddition> allCases<TargetAddition>() {
  return kAdditions.cases();
}

}  // namespace translationkit
