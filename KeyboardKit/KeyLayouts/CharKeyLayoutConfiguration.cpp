/*
 * Turns the bytes of layout and titles files into structs, and a configuration back into JSON.
 * Both `decode` functions share one helper, whose decoder converts snake-case member names before
 * the `from_json` overloads run, so these look members up in camel case. `encode` goes the other
 * way: `to_json` writes camel case and the encoder converts it.
 */
#include "KeyboardKit/KeyLayouts/CharKeyLayoutConfiguration.h"

#include "FoundationKit/Api/Codable.h"

namespace keyboardkit {
namespace {

// Malformed text, a missing required member and a wrong type all end as the same empty result, so
// callers learn that decoding failed but not why.
template <typename T>
std::optional<T> decodeSnakeCase(std::span<const uint8_t> data) {
  foundationkit::JSONDecoder decoder;
  decoder.keyDecodingStrategy = foundationkit::KeyDecodingStrategy::convertFromSnakeCase;
  return decoder.decode<T>(data).resolveOrNull();
}

}  // namespace

std::optional<CharKeyLayoutConfiguration> CharKeyLayoutConfiguration::decode(
    std::span<const uint8_t> data) {
  return decodeSnakeCase<CharKeyLayoutConfiguration>(data);
}

nlohmann::json CharKeyLayoutConfiguration::encode() const {
  foundationkit::JSONEncoder encoder;
  encoder.keyEncodingStrategy = foundationkit::KeyEncodingStrategy::convertToSnakeCase;
  // Lists and maps of strings always encode.
  return *encoder.encodeToJson(*this).value();
}

// The names must stay the same as in `from_json` below, or a configuration would no longer survive
// encoding and decoding.
void to_json(nlohmann::json& out, const CharKeyLayoutConfiguration& value) {
  out = nlohmann::json{{"keyRows", value.keyRows}, {"options", value.options}};
}

// Both members are required, but either may be empty: `{"key_rows": [], "options": {}}` decodes,
// while leaving out `options` fails the whole configuration.
void from_json(const nlohmann::json& in, CharKeyLayoutConfiguration& value) {
  using foundationkit::decodeValue;
  value.keyRows = decodeValue<std::vector<std::vector<std::string>>>(in, "keyRows");
  value.options = decodeValue<std::map<std::string, std::vector<std::string>>>(in, "options");
}

std::optional<CharKeyLayoutTitles> CharKeyLayoutTitles::decode(std::span<const uint8_t> data) {
  return decodeSnakeCase<CharKeyLayoutTitles>(data);
}

// A missing or null member stays absent and does no harm, whereas a number or list in one member
// fails the whole decode, including the titles already read.
void from_json(const nlohmann::json& in, CharKeyLayoutTitles& value) {
  using foundationkit::decodeValueIfPresent;
  value.returnKey = decodeValueIfPresent<std::string>(in, "returnKey");
  value.spaceKey = decodeValueIfPresent<std::string>(in, "spaceKey");
  value.goKey = decodeValueIfPresent<std::string>(in, "goKey");
  value.joinKey = decodeValueIfPresent<std::string>(in, "joinKey");
  value.nextKey = decodeValueIfPresent<std::string>(in, "nextKey");
  value.routeKey = decodeValueIfPresent<std::string>(in, "routeKey");
  value.searchKey = decodeValueIfPresent<std::string>(in, "searchKey");
  value.sendKey = decodeValueIfPresent<std::string>(in, "sendKey");
  value.doneKey = decodeValueIfPresent<std::string>(in, "doneKey");
  value.emergencyCallKey = decodeValueIfPresent<std::string>(in, "emergencyCallKey");
  value.continueKey = decodeValueIfPresent<std::string>(in, "continueKey");
}

}  // namespace keyboardkit
