#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

namespace foundationkit {

// The table of a key type: `storageStrings` and `caseNames`, one entry per
// case in declaration order. A specialisation may also declare `static std::vector<K> all()` to
// narrow what `all<K>()` lists (and so what a store's removeAll() clears).
template <typename K>
struct DefaultsKeyTable;

// A closed set of settings keys: an enum class whose cases are 0..N-1 in
// declaration order, each stored in the suite under its storage string.
template <typename K>
concept DefaultsKey = std::is_enum_v<K> && requires {
  { DefaultsKeyTable<K>::storageStrings.size() } -> std::convertible_to<size_t>;
};

// The exact string under which the key's value lives in the suite.
template <DefaultsKey K>
constexpr std::string_view toString(K key) {
  return DefaultsKeyTable<K>::storageStrings[static_cast<size_t>(key)];
}

// The key whose storage string is exactly `text` (case-sensitive); absent
// otherwise.
template <DefaultsKey K>
constexpr std::optional<K> fromString(std::string_view text) {
  const auto& strings = DefaultsKeyTable<K>::storageStrings;
  for (size_t i = 0; i < strings.size(); ++i)
    if (strings[i] == text) return static_cast<K>(i);
  return std::nullopt;
}

// Every case in declaration order.
template <DefaultsKey K>
std::vector<K> allCases() {
  std::vector<K> cases;
  cases.reserve(DefaultsKeyTable<K>::storageStrings.size());
  for (size_t i = 0; i < DefaultsKeyTable<K>::storageStrings.size(); ++i)
    cases.push_back(static_cast<K>(i));
  return cases;
}

// The key type's own list where it declares one, else every case.
template <DefaultsKey K>
std::vector<K> all() {
  if constexpr (requires { DefaultsKeyTable<K>::all(); }) {
    return DefaultsKeyTable<K>::all();
  } else {
    return allCases<K>();
  }
}

}  // namespace foundationkit

// Builds a key type from one X-macro list of (case name, storage string):
//   enum class K { LIST(STILORA_DEFAULTS_KEY_CASE) };
//   template <> struct DefaultsKeyTable<K> { STILORA_DEFAULTS_KEY_TABLE(LIST) };
#define STILORA_DEFAULTS_KEY_CASE(name, storage) name,
#define STILORA_DEFAULTS_KEY_STORAGE(name, storage) std::string_view(storage),
#define STILORA_DEFAULTS_KEY_NAME(name, storage) std::string_view(#name),
#define STILORA_DEFAULTS_KEY_TABLE(LIST)                                             \
  static constexpr std::array storageStrings = {LIST(STILORA_DEFAULTS_KEY_STORAGE)}; \
  static constexpr std::array caseNames = {LIST(STILORA_DEFAULTS_KEY_NAME)};
