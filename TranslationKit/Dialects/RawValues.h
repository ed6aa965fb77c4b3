#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace translationkit {

// The closed vocabularies of this module are enum classes whose raw value is
// the only form in which a case leaves memory. Each one specialises these two
// templates beside its own rawValue() overload:
//
//   fromString<E>(text)  the case whose raw value is exactly `text`
//                        (case-sensitive, no trimming, no aliases)
//   allCases<E>()        every case in declaration order
template <typename E>
std::optional<E> fromString(std::string_view text);

template <typename E>
std::span<const E> allCases();

// The number of cases of a vocabulary, for tables indexed by case.
template <typename E>
inline constexpr std::size_t caseCount = 0;

// A vocabulary hashes as its raw value text, so that equal raw values hash
// alike whatever the declaration order.
template <typename E>
struct RawValueHash {
  std::size_t operator()(E value) const noexcept {
    return std::hash<std::string_view>{}(rawValue(value));
  }
};

}  // namespace translationkit
