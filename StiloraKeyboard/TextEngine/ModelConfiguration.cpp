/*
 * Converts the four model settings to and from JSON: to_json and from_json spell the keys exactly
 * as the fields are named, and decode and encode choose the key strategies that translate them
 * from and to snake case.
 */
#include "StiloraKeyboard/TextEngine/ModelConfiguration.h"

#include "FoundationKit/Api/Codable.h"

namespace stilora {

void to_json(nlohmann::json& out, const ModelConfiguration& value) {
  // A field added to the struct has to be listed both here and in from_json, or a configuration
  // that is encoded and decoded again no longer equals the one it came from.
  out = nlohmann::json{{"inputLength", value.inputLength},
                       {"maskSymbol", value.maskSymbol},
                       {"paddingDirection", value.paddingDirection},
                       {"allowedCharacters", value.allowedCharacters}};
}

void from_json(const nlohmann::json& in, ModelConfiguration& value) {
  using foundationkit::decodeValue;
  value.inputLength = decodeValue<int64_t>(in, "inputLength");
  value.maskSymbol = decodeValue<std::string>(in, "maskSymbol");
  value.paddingDirection = decodeValue<std::string>(in, "paddingDirection");
  value.allowedCharacters = decodeValue<std::string>(in, "allowedCharacters");
}

platform::Result<ModelConfiguration> ModelConfiguration::decode(std::span<const uint8_t> json) {
  foundationkit::JSONDecoder decoder;
  decoder.keyDecodingStrategy = foundationkit::KeyDecodingStrategy::convertFromSnakeCase;
  return decoder.decode<ModelConfiguration>(json);
}

std::vector<uint8_t> ModelConfiguration::encode() const {
  foundationkit::JSONEncoder encoder;
  encoder.keyEncodingStrategy = foundationkit::KeyEncodingStrategy::convertToSnakeCase;
  // Four plain members always encode.
  return encoder.encode(*this).successValue();
}

}  // namespace stilora
