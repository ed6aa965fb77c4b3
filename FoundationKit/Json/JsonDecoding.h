#pragma once

// Reading the members of a JSON object one key at a time. Every reader
// first requires its receiver to be a JSON object (else `invalidType`
// naming the receiver's kind) and throws a `platform::Error` carrying a
// `JSONError` when the member does not give the wanted value; model
// constructors call them and let the error out, and `Json::parse`,
// `decodeStrict` and the callers' `Result::catching` turn it into a failure.
// They throw nothing else.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "FoundationKit/Json/JSONDeserializable.h"
#include "FoundationKit/Json/JSONError.h"
#include "FoundationKit/Json/JsonConversion.h"
#include "platform/net/Url.h"
#include "platform/text/DateParsing.h"

namespace foundationkit {

namespace detail {

void requireObject(const nlohmann::json& receiver);

// The member under `key`, or `missingAttribute`.
const nlohmann::json& member(const nlohmann::json& object, std::string_view key);

// The member under `key`, absent when there is none.
const nlohmann::json* findMember(const nlohmann::json& object, std::string_view key);

// Raw values held as texts are read as std::string whatever text type the
// enumeration's maker takes; integer raw values as that integer type.
template <typename Raw>
using RawValueRead =
    std::conditional_t<std::is_integral_v<std::decay_t<Raw>>, std::decay_t<Raw>, std::string>;

template <typename E, typename Raw>
E enumerationCase(std::string_view key, const RawValueRead<Raw>& raw,
                  std::optional<E> (*fromRawValue)(Raw)) {
  if (auto value = fromRawValue(raw)) return *value;
  throw JSONError::invalidAttributeType(std::string(key), jsonTypeName<E>(), raw);
}

}  // namespace detail

// A model type built from the receiver itself.
template <IsJSONDeserializable T>
T decode(const nlohmann::json& object) {
  detail::requireObject(object);
  return T(object);
}

// The member under `key` converted by the conversion table: `missingAttribute`
// when absent; `invalidAttributeType` (key, type, member) when it does not
// convert, JSON null included.
template <JsonConvertible T>
T decode(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json& value = detail::member(object, key);
  if (auto converted = convertJson<T>(value)) return std::move(*converted);
  throw JSONError::invalidAttributeType(std::string(key), jsonTypeName<T>(), value);
}

// A 16-, 32- or 64-bit integer or a 32- or 64-bit float from any JSON number
// or boolean (true 1, false 0), the fraction cut off for integers. A value
// the type cannot hold fails with `invalidAttributeType` rather than wrap.
template <FixedWidthNumber T>
T decodeFixedWidth(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json& value = detail::member(object, key);
  if (!value.is_number() && !value.is_boolean()) {
    throw JSONError::invalidAttributeType(std::string(key), "Number", value);
  }
  if (auto converted = convertJsonNumber<T>(value)) return *converted;
  throw JSONError::invalidAttributeType(std::string(key), jsonTypeName<T>(), value);
}

// The pattern of date texts when the caller names none.
inline constexpr std::string_view defaultDateFormat = "yyyy-MM-dd'T'HH:mm:ssXXXXX";

// A date: a text member parsed with `format` (default `defaultDateFormat`)
// in the POSIX locale and GMT, strictly and whole, else `invalidAttribute`;
// a number member as seconds since 1970-01-01 00:00 UTC (fractions kept),
// failing with `invalidAttributeType` (key, "Date", number) outside the
// years `Date` holds; any other member `invalidAttributeType` (key,
// "String", member).
platform::text::Date decodeDate(const nlohmann::json& object, std::string_view key,
                                std::optional<std::string_view> format = std::nullopt);

// A text member as a URL. Characters a URL query may not hold are
// percent-encoded first; an escape already present ("%20") is kept as it is
// and only a lone "%" becomes "%25". A text that is still no absolute URL
// fails with `invalidAttributeType` (key, "URL", text).
platform::net::Url decodeUrl(const nlohmann::json& object, std::string_view key);

// A raw-value enumeration: the member read as the raw-value type (text, or
// the integer type `fromRawValue` takes), then made into a case by
// `fromRawValue`; a raw value without a case fails with
// `invalidAttributeType` (key, enumeration, raw value).
template <typename E, typename Raw>
E decodeRawValue(const nlohmann::json& object, std::string_view key,
                 std::optional<E> (*fromRawValue)(Raw)) {
  auto raw = decode<detail::RawValueRead<Raw>>(object, key);
  return detail::enumerationCase<E, Raw>(key, raw, fromRawValue);
}

// A list of raw values made into cases in order. A member that is absent or
// not a list of raw values fails with `invalidAttributeType` carrying the
// whole object.
template <typename E, typename Raw>
std::vector<E> decodeRawValues(const nlohmann::json& object, std::string_view key,
                               std::optional<E> (*fromRawValue)(Raw)) {
  using Read = detail::RawValueRead<Raw>;
  detail::requireObject(object);
  const nlohmann::json* value = detail::findMember(object, key);
  std::optional<std::vector<Read>> raws;
  if (value != nullptr) raws = convertJson<std::vector<Read>>(*value);
  if (!raws) {
    throw JSONError::invalidAttributeType(std::string(key), jsonTypeName<std::vector<E>>(), object);
  }
  std::vector<E> out;
  out.reserve(raws->size());
  for (const auto& raw : *raws)
    out.push_back(detail::enumerationCase<E, Raw>(key, raw, fromRawValue));
  return out;
}

// The lenient list: the model objects of the member that build; an absent
// member or one that is not a list of objects gives an empty list, and
// elements that fail are left out.
template <IsJSONDeserializable T>
std::vector<T> decodeList(const nlohmann::json& object, std::string_view key) {
  detail::requireObject(object);
  const nlohmann::json* value = detail::findMember(object, key);
  std::vector<T> out;
  if (value == nullptr || !value->is_array()) return out;
  for (const auto& element : *value) {
    if (!element.is_object()) return {};
  }
  for (const auto& element : *value) {
    try {
      out.emplace_back(element);
    } catch (const platform::Error&) {
    } catch (const std::exception&) {
    }
  }
  return out;
}

// The strict list: every element must build, and the first that fails is the
// error; an absent member or one that is not a list of objects fails with
// `invalidAttributeType` carrying the whole object.
template <IsJSONDeserializable T>
std::vector<T> decodeStrict(const nlohmann::json& object, std::string_view key) {
  detail::requireObject(object);
  const nlohmann::json* value = detail::findMember(object, key);
  const bool listOfObjects =
      value != nullptr && value->is_array() &&
      std::all_of(value->begin(), value->end(), [](const auto& e) { return e.is_object(); });
  if (!listOfObjects) {
    throw JSONError::invalidAttributeType(std::string(key), jsonTypeName<std::vector<T>>(), object);
  }
  std::vector<T> out;
  out.reserve(value->size());
  for (const auto& element : *value) out.emplace_back(element);
  return out;
}

}  // namespace foundationkit
