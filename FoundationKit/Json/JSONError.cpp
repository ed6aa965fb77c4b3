/*
 * Wraps each kind of JSON reading failure in a `platform::Error`, moving the key, type name and
 * offending value into it. The variant's index becomes the code: a missing attribute gives 0, an
 * invalid type 3.
 */
#include "FoundationKit/Json/JSONError.h"

namespace foundationkit {

platform::Error JSONError::missingAttribute(std::string key) {
  return platform::Error::from(JSONError{MissingAttribute{std::move(key)}});
}

platform::Error JSONError::invalidAttributeType(std::string key, std::string type,
                                                nlohmann::json value) {
  return platform::Error::from(
      JSONError{InvalidAttributeType{std::move(key), std::move(type), std::move(value)}});
}

platform::Error JSONError::invalidAttribute(std::string key) {
  return platform::Error::from(JSONError{InvalidAttribute{std::move(key)}});
}

platform::Error JSONError::invalidType(std::string type, nlohmann::json value) {
  return platform::Error::from(JSONError{InvalidType{std::move(type), std::move(value)}});
}

// nlohmann uses the one name "number" for signed, unsigned and floating values alike.
std::string jsonKindName(const nlohmann::json& value) { return value.type_name(); }

}  // namespace foundationkit
