/*
 * Checks decoding with a table of JSON texts, and encoding by parsing the bytes and comparing keys
 * and values. The encoding test also decodes its bytes again, which ties both directions together.
 */
#include "StiloraKeyboard/TextEngine/ModelConfiguration.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "FoundationKit/Api/Codable.h"

namespace stilora {
namespace {

// Views the bytes of the text in place, so the text has to stay alive until the call returns.
platform::Result<ModelConfiguration> decodeText(std::string_view text) {
  return ModelConfiguration::decode(
      std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

TEST(ModelConfiguration, Decodes) {
  const ModelConfiguration expected{16, "#", "left", "'-"};
  struct Case {
    const char* name;
    std::string json;
    // Without a value the row expects decoding to fail with a DecodingError.
    std::optional<ModelConfiguration> configuration;
  };
  // The number rows mark the limit for integers: 16.0 decodes as 16, while 16.5 and the string
  // "16" are refused.
  const Case cases[] = {
      {"snake case",
       R"({"input_length":16,"mask_symbol":"#","padding_direction":"left","allowed_characters":"'-"})",
       expected},
      {"camel case",
       R"({"inputLength":16,"maskSymbol":"#","paddingDirection":"left","allowedCharacters":"'-"})",
       expected},
      {"unknown keys ignored",
       R"({"input_length":16,"mask_symbol":"#","padding_direction":"left","allowed_characters":"'-","vocab_size":9})",
       expected},
      {"a whole float is an integer",
       R"({"input_length":16.0,"mask_symbol":"#","padding_direction":"left","allowed_characters":"'-"})",
       expected},
      {"missing key", R"({"input_length":16,"mask_symbol":"#","padding_direction":"left"})",
       std::nullopt},
      {"wrong type",
       R"({"input_length":"16","mask_symbol":"#","padding_direction":"left","allowed_characters":"'-"})",
       std::nullopt},
      {"fraction",
       R"({"input_length":16.5,"mask_symbol":"#","padding_direction":"left","allowed_characters":"'-"})",
       std::nullopt},
      {"null",
       R"({"input_length":16,"mask_symbol":null,"padding_direction":"left","allowed_characters":"'-"})",
       std::nullopt},
      {"not an object", R"([16,"#","left","'-"])", std::nullopt},
      {"not JSON", "input_length = 16", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto decoded = decodeText(c.json);
    if (c.configuration) {
      // The message is formed only when the assertion fails, so error() is not dereferenced for a
      // successful result.
      ASSERT_TRUE(decoded.isSuccess()) << decoded.error()->message();
      EXPECT_EQ(decoded.successValue(), *c.configuration);
    } else {
      ASSERT_TRUE(decoded.isFailure());
      EXPECT_TRUE(decoded.error()->as<foundationkit::DecodingError>());
    }
  }
}

TEST(ModelConfiguration, EncodesTheFourSnakeCaseKeys) {
  const ModelConfiguration configuration{24, "$", "right", "abc \xc3\xa9$'-"};
  const auto bytes = configuration.encode();
  const auto json = nlohmann::json::parse(bytes.begin(), bytes.end());
  // Comparing parsed JSON leaves key order and spacing free, yet an additional or missing key
  // still fails. The bytes C3 A9 are é in UTF-8, so text beyond ASCII has to survive too.
  EXPECT_EQ(json, (nlohmann::json{{"input_length", 24},
                                  {"mask_symbol", "$"},
                                  {"padding_direction", "right"},
                                  {"allowed_characters", "abc \xc3\xa9$'-"}}));
  EXPECT_EQ(ModelConfiguration::decode(bytes).successValue(), configuration);
}

}  // namespace
}  // namespace stilora
