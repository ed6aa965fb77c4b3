#pragma once

#include <array>
#include <string_view>

// The fixed regional data behind sortByLocale and locale::normalize, as
// plain text so that it reads like the tables it was taken from.
namespace translationkit::detail {

struct RegionalOrder {
  std::string_view region;
  // Dialect raw values, most preferred first; unused slots are empty.
  std::array<std::string_view, 6> dialects;
};

struct IdentifierReplacement {
  std::string_view identifier;
  std::string_view replacement;
};

// The preferred order of a region's regional dialects; the British row is
// keyed "UK", which no locale's region code is.
extern const std::array<RegionalOrder, 15> kRegionalOrders;
// Whole identifiers, matched case-sensitively.
extern const std::array<IdentifierReplacement, 24> kExactReplacements;
// Upper-case region code → the first language identifier of the region.
extern const std::array<IdentifierReplacement, 258> kRegionIdentifiers;

}  // namespace translationkit::detail
