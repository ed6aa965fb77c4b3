#pragma once

// The one conversion table from an untyped JSON value to a C++ type, used by
// every reader of JSON (the key readers here, the HTTP and settings code).
//
// Plain conversion, `convertJson<T>`:
//   bool              a JSON true or false only
//   integer types     a JSON integer, or a float without fraction, that fits
//                     the type (7.0 gives 7; 3.9, 70000 as int16_t fail)
//   float, double     any JSON number (float: finite and within its range)
//   std::string       a JSON text; "5" is never a number nor the reverse
//   std::vector<U>    a JSON array whose every element converts to U
//   std::map<std::string, U>
//                     a JSON object whose every member converts to U
//   nlohmann::json    any value but null
// JSON null fails every conversion.
//
// Number-object conversion, `convertJsonNumber<T>` (the fixed-width
// readers): any JSON number or boolean (true 1, false 0); fractions are cut
// towards zero, then a value outside the target's range fails instead of
// wrapping.

#include <nlohmann/json.hpp>

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace foundationkit {

namespace detail {

// A readable name of any type, for error values.
std::string demangledTypeName(const std::type_info& type);

template <std::integral T>
std::optional<T> integerFromDouble(double d) {
  // The exclusive upper bound is 2^digits (exact as a double); comparing
  // against max() itself would round up and let 2^63 through for int64_t.
  const double upper = std::ldexp(1.0, std::numeric_limits<T>::digits);
  const double lower = static_cast<double>(std::numeric_limits<T>::min());
  if (!(d >= lower && d < upper)) return std::nullopt;  // NaN fails here too
  return static_cast<T>(d);
}

template <std::integral T>
std::optional<T> integerFromJson(const nlohmann::json& value, bool cutFraction) {
  switch (value.type()) {
    case nlohmann::json::value_t::number_integer: {
      const auto i = value.get<int64_t>();
      if (!std::in_range<T>(i)) return std::nullopt;
      return static_cast<T>(i);
    }
    case nlohmann::json::value_t::number_unsigned: {
      const auto u = value.get<uint64_t>();
      if (!std::in_range<T>(u)) return std::nullopt;
      return static_cast<T>(u);
    }
    case nlohmann::json::value_t::number_float: {
      double d = value.get<double>();
      if (cutFraction) {
        d = std::trunc(d);
      } else if (std::trunc(d) != d) {
        return std::nullopt;
      }
      return integerFromDouble<T>(d);
    }
    default:
      return std::nullopt;
  }
}

template <std::floating_point T>
std::optional<T> floatingFromJson(const nlohmann::json& value) {
  if (!value.is_number()) return std::nullopt;
  const double d = value.get<double>();
  if constexpr (sizeof(T) < sizeof(double)) {
    if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<T>::max())) {
      return std::nullopt;
    }
  }
  return static_cast<T>(d);
}

}  // namespace detail

// Primary template: a type with no row does not convert.
template <typename T, typename = void>
struct JsonConversion {
  static constexpr bool available = false;
};

template <>
struct JsonConversion<bool> {
  static constexpr bool available = true;
  static std::string name() { return "Bool"; }
  static std::optional<bool> convert(const nlohmann::json& v) {
    if (!v.is_boolean()) return std::nullopt;
    return v.get<bool>();
  }
};

template <typename T>
struct JsonConversion<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static constexpr bool available = true;
  static std::string name() {
    return std::string(std::is_signed_v<T> ? "Int" : "UInt") + std::to_string(sizeof(T) * 8);
  }
  static std::optional<T> convert(const nlohmann::json& v) {
    return detail::integerFromJson<T>(v, false);
  }
};

template <typename T>
struct JsonConversion<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static constexpr bool available = true;
  static std::string name() { return sizeof(T) == sizeof(float) ? "Float" : "Double"; }
  static std::optional<T> convert(const nlohmann::json& v) {
    return detail::floatingFromJson<T>(v);
  }
};

template <>
struct JsonConversion<std::string> {
  static constexpr bool available = true;
  static std::string name() { return "String"; }
  static std::optional<std::string> convert(const nlohmann::json& v) {
    if (!v.is_string()) return std::nullopt;
    return v.get_ref<const std::string&>();
  }
};

template <>
struct JsonConversion<nlohmann::json> {
  static constexpr bool available = true;
  static std::string name() { return "Any"; }
  static std::optional<nlohmann::json> convert(const nlohmann::json& v) {
    if (v.is_null()) return std::nullopt;
    return v;
  }
};

template <typename U>
struct JsonConversion<std::vector<U>, std::enable_if_t<JsonConversion<U>::available>> {
  static constexpr bool available = true;
  static std::string name() { return "Array<" + JsonConversion<U>::name() + ">"; }
  static std::optional<std::vector<U>> convert(const nlohmann::json& v) {
    if (!v.is_array()) return std::nullopt;
    std::vector<U> out;
    out.reserve(v.size());
    for (const auto& element : v) {
      auto converted = JsonConversion<U>::convert(element);
      if (!converted) return std::nullopt;
      out.push_back(std::move(*converted));
    }
    return out;
  }
};

template <typename U, typename Compare>
struct JsonConversion<std::map<std::string, U, Compare>,
                      std::enable_if_t<JsonConversion<U>::available>> {
  static constexpr bool available = true;
  static std::string name() { return "Dictionary<String, " + JsonConversion<U>::name() + ">"; }
  static std::optional<std::map<std::string, U, Compare>> convert(const nlohmann::json& v) {
    if (!v.is_object()) return std::nullopt;
    std::map<std::string, U, Compare> out;
    for (auto it = v.begin(); it != v.end(); ++it) {
      auto converted = JsonConversion<U>::convert(it.value());
      if (!converted) return std::nullopt;
      out.emplace_hint(out.end(), it.key(), std::move(*converted));
    }
    return out;
  }
};

template <typename T>
concept JsonConvertible = JsonConversion<T>::available;

template <typename T>
concept FixedWidthNumber = std::same_as<T, int16_t> || std::same_as<T, int32_t> ||
    std::same_as<T, int64_t> || std::same_as<T, float> || std::same_as<T, double>;

template <JsonConvertible T>
std::optional<T> convertJson(const nlohmann::json& value) {
  return JsonConversion<T>::convert(value);
}

template <FixedWidthNumber T>
std::optional<T> convertJsonNumber(const nlohmann::json& value) {
  if (value.is_boolean()) return static_cast<T>(value.get<bool>() ? 1 : 0);
  if constexpr (std::is_integral_v<T>) {
    return detail::integerFromJson<T>(value, true);
  } else {
    return detail::floatingFromJson<T>(value);
  }
}

// The name used for `T` in error values: the table's name where `T` has a
// row, otherwise the demangled C++ name (enumerations, model types).
template <typename T>
struct JsonTypeName {
  static std::string get() {
    if constexpr (JsonConvertible<T>) {
      return JsonConversion<T>::name();
    } else {
      return detail::demangledTypeName(typeid(T));
    }
  }
};
template <typename U>
struct JsonTypeName<std::vector<U>> {
  static std::string get() { return "Array<" + JsonTypeName<U>::get() + ">"; }
};

template <typename T>
std::string jsonTypeName() {
  return JsonTypeName<T>::get();
}

}  // namespace foundationkit
