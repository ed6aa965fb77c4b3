/*
 * Translates two small enums, the writing direction and the dialect feature, to their texts and
 * back. A row holds only a text, so its position is what ties it to an enumerator, and rawValue,
 * fromString and allCases for one enum all read the same table. The tables are compile-time
 * constants, so the functions need no set-up call before use.
 */
#include "TranslationKit/Dialects/DialectFeature.h"
#include "TranslationKit/Dialects/WritingDirection.h"
#include "TranslationKit/Dialects/detail/RawValueTable.h"

namespace translationkit {
namespace {

using detail::RawValueRow;
using detail::RawValueTable;

constexpr RawValueTable<WritingDirection, RawValueRow, 2> kDirections({{{"left"}, {"right"}}});
static_assert(kDirections.isWellFormed());

// The rows must keep the declaration order of DialectFeature: flashCards has the value 6 and so
// owns the seventh row. A new feature needs an enumerator, a row at the same place and a larger
// count here.
constexpr RawValueTable<DialectFeature, RawValueRow, 8> kFeatures({{{"text"},
                                                                    {"web"},
                                                                    {"offline"},
                                                                    {"voice"},
                                                                    {"conjugation"},
                                                                    {"phrasebook"},
                                                                    {"flashCards"},
                                                                    {"lens"}}});
static_assert(kFeatures.isWellFormed());

}  // namespace

std::string_view rawValue(WritingDirection direction) { return kDirections.rawValue(direction); }

template <>
std::optional<WritingDirection> fromString<WritingDirection>(std::string_view text) {
  return kDirections.find(text);
}

template <>
std::span<const WritingDirection> allCases<WritingDirection>() {
  return kDirections.cases();
}

std::string_view rawValue(DialectFeature feature) { return kFeatures.rawValue(feature); }

template <>
std::optional<DialectFeature> fromString<DialectFeature>(std::string_view text) {
  return kFeatures.find(text);
}

template <>
std::span<const DialectFeature> allCases<DialectFeature>() {
  return kFeatures.cases();
}

}  // namespace translationkit
