/*
 * Looks up one member of a JSON object and turns it into a date or a URL, throwing a JSONError
 * when that cannot be done. Both readers reach the member through detail::member, which checks the
 * receiver before the key, so a wrong receiver is reported ahead of a missing key. No state is
 * kept between calls.
 */
#include "FoundationKit/Json/JsonDecoding.h"

#include <chrono>
#include <cmath>

#include "platform/net/PercentEncoding.h"

namespace foundationkit {
namespace detail {

// The library's find gives end() on a value that is no object, so without this check an array
// receiver would be reported as a missing key.
void requireObject(const nlohmann::json& receiver) {
  if (!receiver.is_object()) throw JSONError::invalidType(jsonKindName(receiver));
}

const nlohmann::json* findMember(const nlohmann::json& object, std::string_view key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

const nlohmann::json& member(const nlohmann::json& object, std::string_view key) {
  requireObject(object);
  const nlohmann::json* value = findMember(object, key);
  if (value == nullptr) throw JSONError::missingAttribute(std::string(key));
  return *value;
}

}  // namespace detail

platform::text::Date decodeDate(const nlohmann::json& object, std::string_view key,
                                std::optional<std::string_view> format) {
  using platform::text::Date;
  const nlohmann::json& value = detail::member(object, key);
  if (value.is_string()) {
    auto date = platform::text::parseDate(value.get_ref<const std::string&>(),
                                          format.value_or(defaultDateFormat), "en_US_POSIX", "GMT");
    if (!date) throw JSONError::invalidAttribute(std::string(key));
    return *date;
  }
  // Date counts nanoseconds in 64 bits: about 292 years either side of 1970.
  constexpr double limitSeconds = 9.2e9;
  if (value.is_number_float()) {
    const double seconds = value.get<double>();
    // Tested before the cast, since a double too large for 64-bit nanoseconds has no defined
    // conversion; 9.2e9 s lies just under 2^63 ns, about 9.22e9 s.
    if (std::isfinite(seconds) && std::fabs(seconds) < limitSeconds) {
      return Date(
          std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds)));
    }
  } else if (value.is_number()) {
    // An unsigned value above INT64_MAX converts to nothing and falls through to the "Date" error.
    const auto seconds = convertJson<int64_t>(value);
    if (seconds && *seconds > -limitSeconds && *seconds < limitSeconds) {
      return Date(std::chrono::seconds(*seconds));
    }
  } else {
    throw JSONError::invalidAttributeType(std::string(key), "String", value);
  }
  throw JSONError::invalidAttributeType(std::string(key), "Date", value);
}

platform::net::Url decodeUrl(const nlohmann::json& object, std::string_view key) {
  auto text = decode<std::string>(object, key);
  // The encoded form goes into a second variable so that the error below can carry the text as it
  // was received.
  const auto encoded =
      platform::net::percentEncodeKeepingEscapes(text, platform::net::CharacterSet::queryAllowed());
  if (auto url = platform::net::Url::parse(encoded)) return *url;
  throw JSONError::invalidAttributeType(std::string(key), "URL", text);
}

}  // namespace foundationkit
