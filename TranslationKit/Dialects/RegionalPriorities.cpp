/*
 * Orders dialects for a region, maps identifiers to key form and serves the map of translation
 * directions by country. Sorting turns the regional lists into position tables once and then ranks
 * dialects against them. A read of the country map takes the assigned map if there is one, else
 * the built-in one, decoded on first need. The derived tables are function-local statics, made on
 * first use and then left unchanged.
 */
#include "TranslationKit/Dialects/RegionalPriorities.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "TranslationKit/Dialects/LanguagePriorities.h"
#include "TranslationKit/Dialects/detail/LocaleTables.h"
#include "platform/text/CaseMap.h"

namespace translationkit {
namespace {

// The slot starts out null, which stands for "nothing assigned" and sends readers to the built-in
// map.
std::atomic<std::shared_ptr<const LanguagePrioritiesByCountry>>& assignedPriorities() {
  static std::atomic<std::shared_ptr<const LanguagePrioritiesByCountry>> slot;
  return slot;
}

std::shared_ptr<const LanguagePrioritiesByCountry> builtInPriorities() {
  // The static keeps its own reference, so the built-in map lives on whatever readers release, and
  // each read gets the same object.
  static const std::shared_ptr<const LanguagePrioritiesByCountry> decoded = [] {
    try {
      return std::make_shared<const LanguagePrioritiesByCountry>(
          decodeLanguagePriorities(LanguagePriorities::json()));
    } catch (const std::exception& error) {
      // The text is made by the build; a text that does not decode is a
      // broken build, not a condition to run on.
      std::fprintf(stderr, "LanguagePriorities: %s\n", error.what());
      std::abort();
    }
  }();
  return decoded;
}

// Where each dialect stands in a region's list; -1 for dialects it does not name.
using Positions = std::array<int8_t, caseCount<DialectKey>>;

// Inverts each region's list so that ranking a dialect is one array read: a list starting en-US,
// en-UK stores 0 and 1 in the slots of those two dialects.
const std::unordered_map<std::string, Positions>& regionalPositions() {
  static const auto positions = [] {
    std::unordered_map<std::string, Positions> table;
    for (const auto& [region, keys] : Dialect::prioritiesByCountry()) {
      Positions& row = table[region];
      // A new row is all zeros, which would read as first place for every dialect, so it is filled
      // before any position is written.
      row.fill(-1);
      for (size_t i = 0; i < keys.size(); ++i)
        row[static_cast<size_t>(keys[i])] = static_cast<int8_t>(i);
    }
    return table;
  }();
  return positions;
}

}  // namespace

LanguagePrioritiesByCountry decodeLanguagePriorities(std::string_view json) {
  // With exceptions off, text that does not parse yields a discarded value, which is no object; ""
  // and "{" are thus refused by the same check as "[]".
  const auto document = nlohmann::json::parse(json, nullptr, false);
  if (!document.is_object()) throw std::invalid_argument("not a JSON object");
  LanguagePrioritiesByCountry map;
  for (const auto& [code, pairs] : document.items()) {
    if (!pairs.is_array()) throw std::invalid_argument("member " + code + " is not a list");
    // Makes the entry before looking at the pairs, so a country with an empty list still appears
    // in the map.
    auto& decoded = map[code];
    for (const auto& pair : pairs) {
      if (!pair.is_array()) throw std::invalid_argument("member " + code + " holds a non-list");
      std::vector<LanguageKey> keys;
      for (const auto& key : pair) {
        auto language =
            key.is_string() ? fromString<LanguageKey>(key.get<std::string>()) : std::nullopt;
        // One bad key rejects the whole text. dump() prints values of any JSON type, so a number
        // in place of a key shows up in the message too.
        if (!language) throw std::invalid_argument("member " + code + ": bad key " + key.dump());
        keys.push_back(*language);
      }
      decoded.push_back(std::move(keys));
    }
  }
  return map;
}

std::shared_ptr<const LanguagePrioritiesByCountry> languagePrioritiesByCountry() {
  // The acquire load pairs with the release store in the setter, so a reader that sees a new
  // pointer also sees the finished map. The returned pointer shares ownership, which keeps the map
  // alive after a replacement.
  if (auto assigned = assignedPriorities().load(std::memory_order_acquire)) return assigned;
  return builtInPriorities();
}

void setLanguagePrioritiesByCountry(std::shared_ptr<const LanguagePrioritiesByCountry> map) {
  assignedPriorities().store(std::move(map), std::memory_order_release);
}

const Dialect::RegionalOrders& Dialect::prioritiesByCountry() {
  static const RegionalOrders orders = [] {
    RegionalOrders table;
    for (const auto& row : detail::kRegionalOrders) {
      auto& keys = table[std::string(row.region)];
      for (std::string_view raw : row.dialects) {
        // An empty text ends the row's list.
        if (raw.empty()) break;
        // value() throws on a text that is no DialectKey instead of skipping it, which would shift
        // the positions of all later entries.
        keys.push_back(fromString<DialectKey>(raw).value());
      }
    }
    return table;
  }();
  return orders;
}

void sortByRegion(std::vector<const Dialect*>& dialects, const std::optional<std::string>& region) {
  const Positions* positions = nullptr;
  if (region) {
    const auto& table = regionalPositions();
    if (auto it = table.find(platform::text::uppercased(*region)); it != table.end())
      positions = &it->second;
  }
  if (positions == nullptr) {
    std::stable_sort(dialects.begin(), dialects.end(), [](const Dialect* a, const Dialect* b) {
      return a->priority() < b->priority();
    });
    return;
  }
  // Listed dialects first by position, then the rest by priority: a strict
  // weak order, unlike mixing positions and priorities pair by pair.
  auto rank = [positions](const Dialect* dialect) {
    // Pairs compare by their first member, so group 0 (listed) precedes group 1 (the rest). For
    // US, the input fr-CA, en-AU, de, en-US becomes en-US, en-AU by position, then de, fr-CA by
    // priority.
    const int8_t position = (*positions)[static_cast<size_t>(dialect->key())];
    return position >= 0 ? std::pair<int, int64_t>(0, position)
                         : std::pair<int, int64_t>(1, dialect->priority());
  };
  std::stable_sort(dialects.begin(), dialects.end(),
                   [&](const Dialect* a, const Dialect* b) { return rank(a) < rank(b); });
}

std::vector<Dialect> sortByLocale(std::span<const Dialect> dialects,
                                  const platform::text::Locale& locale) {
  // Sorting pointers leaves the caller's dialects untouched and copies each Dialect just once, at
  // the end.
  std::vector<const Dialect*> order;
  order.reserve(dialects.size());
  for (const Dialect& dialect : dialects) order.push_back(&dialect);
  sortByRegion(order, locale.region);
  std::vector<Dialect> sorted;
  sorted.reserve(order.size());
  for (const Dialect* dialect : order) sorted.push_back(*dialect);
  return sorted;
}

DialectKey languageFlagKey(DialectKey key) {
  switch (key) {
    case DialectKey::es_us:
      return DialectKey::es_es;
    case DialectKey::fr_ca:
      return DialectKey::fr_fr;
    default:
      return key;
  }
}

DialectKey languageFlagKey(DialectKey key, const platform::text::Locale&) {
  return languageFlagKey(key);
}

DialectKey dialectFlagKey(DialectKey key) { return key; }

namespace locale {
namespace {

using Table = std::unordered_map<std::string_view, std::string_view>;

template <size_t N>
Table tableOf(const std::array<detail::IdentifierReplacement, N>& rows) {
  // The map holds views into the rows, so the rows must outlive it. emplace keeps the first row if
  // an identifier occurs twice.
  Table table;
  for (const auto& row : rows) table.emplace(row.identifier, row.replacement);
  return table;
}

}  // namespace

std::string normalize(std::string_view identifier) {
  static const Table exact = tableOf(detail::kExactReplacements);
  static const Table regions = tableOf(detail::kRegionIdentifiers);
  std::string result;
  // The exact table is searched first and with the case as given; only the region search
  // upper-cases. That is why "gb" and "GB" give different results.
  if (auto it = exact.find(identifier); it != exact.end()) {
    result = it->second;
  } else if (auto region = regions.find(platform::text::uppercased(identifier));
             region != regions.end()) {
    result = region->second;
  } else {
    result = identifier;
  }
  // Runs on the outcome of all three branches, so table replacements are changed too. "no" is as
  // long as "nb", so the search can resume two characters on: "xnbnbx" becomes "xnonox".
  for (size_t at = result.find("nb"); at != std::string::npos; at = result.find("nb", at + 2))
    result.replace(at, 2, "no");
  return result;
}

}  // namespace locale

}  // namespace translationkit
