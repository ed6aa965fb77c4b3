/*
 * Gives the two sides of a translation direction their stored texts and reads them back, all from
 * one constexpr table checked at compile time. Rows stand in the enum's declaration order, so both
 * must change together.
 */
#include "TranslationKit/Dialects/TranslationPosition.h"

#include "TranslationKit/Dialects/detail/RawValueTable.h"

namespace translationkit {
namespace {

constexpr detail::RawValueTable<TranslationPosition, detail::RawValueRow, 2> kPositions(
    {{{"source"}, {"target"}}});
static_assert(kPositions.isWellFormed());

}  // namespace

std::string_view rawValue(TranslationPosition position) { return kPositions.rawValue(position); }

template <>
std::optional<TranslationPosition> fromString<TranslationPosition>(std::string_view text) {
  return kPositions.find(text);
}

template <>
std::span<const TranslationPosition> allCases<TranslationPosition>() {
  return kPositions.cases();
}

// Inverting twice gives back the starting side; the conditional sends whatever is not source to
// source.
TranslationPosition invert(TranslationPosition position) {
  return position == TranslationPosition::source ? TranslationPosition::target
                                                 : TranslationPosition::source;
}

}  // namespace translationkit
