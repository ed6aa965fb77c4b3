#include "FoundationKit/Json/JsonDecoding.h"

#include "platform/net/PercentEncoding.h"

namespace foundationkit {
namespace detail {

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

platform::net::Url decodeUrl(const nlohmann::json& object, std::string_view key) {
  auto text = decode<std::string>(object, key);
  const auto encoded =
      platform::net::percentEncodeKeepingEscapes(text, platform::net::CharacterSet::queryAllowed());
  if (auto url = platform::net::Url::parse(encoded)) return *url;
  throw JSONError::invalidAttributeType(std::string(key), "URL", text);
}

}  // namespace foundationkit
