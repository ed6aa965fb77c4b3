#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

namespace sharedappkit {

// The one table of a string-valued name enumeration: `values`, one string per
// case in declaration order (the cases are 0..N-1).
template <typename E>
struct NameTable;

template <typename E>
concept NamedEnum = std::is_enum_v<E> && requires {
  { NameTable<E>::values.size() } -> std::convertible_to<size_t>;
};

// The wire string of a case.
template <NamedEnum E>
constexpr std::string_view toString(E value) {
  return NameTable<E>::values[static_cast<size_t>(value)];
}

// The case whose string is exactly `text` (case-sensitive); absent otherwise.
template <NamedEnum E>
constexpr std::optional<E> fromString(std::string_view text) {
  const auto& values = NameTable<E>::values;
  for (size_t i = 0; i < values.size(); ++i)
    if (values[i] == text) return static_cast<E>(i);
  return std::nullopt;
}

// Every case in declaration order.
template <NamedEnum E>
std::vector<E> allCases() {
  std::vector<E> cases;
  for (size_t i = 0; i < NameTable<E>::values.size(); ++i) cases.push_back(static_cast<E>(i));
  return cases;
}

}  // namespace sharedappkit

// Builds a name enumeration from one X-macro list of (case, string):
//   enum class E { LIST(SHAREDAPPKIT_NAME_CASE) };
//   template <> struct NameTable<E> { SHAREDAPPKIT_NAME_TABLE(LIST) };
#define SHAREDAPPKIT_NAME_CASE(name, value) name,
#define SHAREDAPPKIT_NAME_VALUE(name, value) std::string_view(value),
#define SHAREDAPPKIT_NAME_TABLE(LIST) \
  static constexpr std::array values = {LIST(SHAREDAPPKIT_NAME_VALUE)};
