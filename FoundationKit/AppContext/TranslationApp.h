#pragma once

#include <concepts>
#include <optional>
#include <string_view>
#include <vector>

namespace foundationkit {

// The app or app extension of the maker's family that the code runs in. Its
// raw value keys settings and dialect selections stored per app.
enum class TranslationApp {
  main,
  keyboard,
  todayWidget,  // raw value "widget"
  message,
  stilora,  // this product: its keyboard extension and its container app
};

std::string_view toString(TranslationApp app);

// Exact, case-sensitive match of a raw value: fromString<TranslationApp>("widget").
template <typename E>
requires std::same_as<E, TranslationApp> std::optional<E> fromString(std::string_view rawValue);

template <>
std::optional<TranslationApp> fromString<TranslationApp>(std::string_view rawValue);

struct TranslationApps {
  // Every case in declaration order; `apps()` is the same list.
  static std::vector<TranslationApp> allCases();
  static std::vector<TranslationApp> apps() { return allCases(); }
};

}  // namespace foundationkit
