/*
 * Small readers that fetch one member of a JSON answer and check its kind. The required ones
 * throw, so a parser can read on without testing each step; the optional ones build on one shared
 * lookup and report a member of the wrong kind just like an absent one. Where a pointer or
 * reference is returned, it points into the JSON passed in, which must outlive it.
 */
#include "TranslationKit/Translation/Parsing/AnswerReading.h"

#include <cmath>
#include <limits>
#include <map>

#include "FoundationKit/Json/JSONError.h"
#include "FoundationKit/Json/JsonConversion.h"
#include "FoundationKit/Json/JsonDecoding.h"
#include "FoundationKit/Utilities/Dictionary.h"

namespace translationkit::answer {

const nlohmann::json* optionalMember(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

const nlohmann::json& requiredObject(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json& value = foundationkit::detail::member(object, key);
  // An absent member has already thrown above; a null one gets here and is reported as the wrong
  // type.
  if (!value.is_object()) {
    throw foundationkit::JSONError::invalidAttributeType(
        std::string(key), foundationkit::jsonTypeName<std::map<std::string, nlohmann::json>>(),
        value);
  }
  return value;
}

std::string requiredString(const nlohmann::json& object, std::string_view key) {
  return foundationkit::decode<std::string>(object, key);
}

std::optional<int64_t> integer(const nlohmann::json& value) {
  if (value.is_number_integer()) {
    // Unsigned numbers count as integers too. 9223372036854775808 is one more than int64_t holds
    // and would turn negative in the conversion below.
    if (value.is_number_unsigned() &&
        value.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      return std::nullopt;
    }
    return value.get<int64_t>();
  }
  if (!value.is_number_float()) return std::nullopt;
  // The range is tested before the cast, because casting a double that does not fit is undefined.
  // NaN fails both comparisons and is refused with the rest.
  const double d = value.get<double>();
  // 2^63 is exact as a double; every integral double below it fits.
  if (!(d >= -0x1p63 && d < 0x1p63) || d != std::trunc(d)) return std::nullopt;
  return static_cast<int64_t>(d);
}

const nlohmann::json* arrayOfObjects(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* value = optionalMember(object, key);
  if (value == nullptr || !value->is_array()) return nullptr;
  // One element of another kind rejects the whole array. An empty array passes and is returned, so
  // it stays distinct from a missing one.
  for (const auto& element : *value) {
    if (!element.is_object()) return nullptr;
  }
  return value;
}

const nlohmann::json* objectOfStrings(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* value = optionalMember(object, key);
  if (value == nullptr || !value->is_object()) return nullptr;
  // Iterating an object visits its values. {"a": "x", "b": 1} is rejected as a whole because of
  // "b"; an empty object passes.
  for (const auto& member : *value) {
    if (!member.is_string()) return nullptr;
  }
  return value;
}

std::optional<std::string> nonEmptyString(const nlohmann::json& object, std::string_view key) {
  return foundationkit::nonEmptyStringForKey(object, key);
}

}  // namespace translationkit::answer
