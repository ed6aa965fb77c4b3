/*
 * Checks decoding and encoding of layout configurations and titles, mostly through tables that
 * pair JSON text with the expected result. In these tables `std::nullopt` means the input must be
 * refused as a whole, which differs from a present but empty value.
 */
#include "KeyboardKit/KeyLayouts/CharKeyLayoutConfiguration.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace keyboardkit {
namespace {

// The span borrows the characters without copying, so the text must outlive it. A temporary such
// as `encoded.dump()` lasts until the end of the full expression, long enough for a decode call in
// the same statement.
std::span<const uint8_t> bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(CharKeyLayoutConfigurationTest, DecodesOnlyWithBothMembersOfTheRightTypes) {
  // One row with the keys "a" and "b", and two long-press alternatives for "a". The expected value
  // also pins their order, since the lists compare element by element.
  const CharKeyLayoutConfiguration ab{{{"a", "b"}}, {{"a", {"à", "á"}}}};
  struct Case {
    const char* json;
    std::optional<CharKeyLayoutConfiguration> expected;
  };
  // The last row is refused for its encoding, not its structure: its brackets balance, but the
  // byte FF can't occur in UTF-8 text. The first row under "Not JSON" lacks its closing brace
  // instead.
  const std::vector<Case> cases = {
      {R"({"key_rows": [["a", "b"]], "options": {"a": ["à", "á"]}})", ab},
      // Unknown members are ignored.
      {R"({"key_rows": [["a", "b"]], "options": {"a": ["à", "á"]}, "name": 3})", ab},
      // After the snake-case conversion the camel-case name matches as well.
      {R"({"keyRows": [["a", "b"]], "options": {"a": ["à", "á"]}})", ab},
      {R"({"key_rows": [], "options": {}})", CharKeyLayoutConfiguration{}},
      {R"({"key_rows": [[], ["x"]], "options": {}})", CharKeyLayoutConfiguration{{{}, {"x"}}, {}}},
      // Only "key_rows", only "options".
      {R"({"key_rows": [["a"]]})", std::nullopt},
      {R"({"options": {}})", std::nullopt},
      // Wrong types.
      {R"({"key_rows": ["a"], "options": {}})", std::nullopt},
      {R"({"key_rows": [["a", 1]], "options": {}})", std::nullopt},
      {R"({"key_rows": [["a"]], "options": []})", std::nullopt},
      {R"({"key_rows": [["a"]], "options": {"a": "à"}})", std::nullopt},
      {R"({"key_rows": null, "options": {}})", std::nullopt},
      {R"([["a"]])", std::nullopt},
      // Not JSON.
      {R"({"key_rows": [["a"]], "options": {})", std::nullopt},
      {"", std::nullopt},
      {"{\"key_rows\": [[\"\xFF\"]], \"options\": {}}", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(CharKeyLayoutConfiguration::decode(bytes(c.json)), c.expected);
  }
}

// The comparison with the literal JSON is needed beside the round trip. Decoding also accepts
// "keyRows", so the round trip alone would still pass if the encoder stopped converting names.
TEST(CharKeyLayoutConfigurationTest, EncodesUnderTheFileNames) {
  const CharKeyLayoutConfiguration configuration{{{"q", "w"}, {"a"}}, {{"a", {"ä"}}}};
  const nlohmann::json encoded = configuration.encode();
  EXPECT_EQ(encoded, nlohmann::json::parse(R"({"key_rows": [["q", "w"], ["a"]],
                                               "options": {"a": ["ä"]}})"));
  EXPECT_EQ(CharKeyLayoutConfiguration::decode(bytes(encoded.dump())), configuration);
}

TEST(CharKeyLayoutTitlesTest, NullMissingAndWrongTypes) {
  // Titles not set here stay absent. The first case therefore covers both ways to get there:
  // "go_key" is null and "join_key" is missing.
  CharKeyLayoutTitles german;
  german.returnKey = "Return";
  german.spaceKey = "Leerzeichen";
  german.emergencyCallKey = "Notruf";
  german.continueKey = "Fortfahren";
  struct Case {
    const char* json;
    std::optional<CharKeyLayoutTitles> expected;
  };
  const std::vector<Case> cases = {
      {R"({"return_key": "Return", "space_key": "Leerzeichen", "go_key": null,
           "emergency_call_key": "Notruf", "continue_key": "Fortfahren", "other": 1})",
       german},
      {"{}", CharKeyLayoutTitles{}},
      // One member of another type spoils the whole file.
      {R"({"return_key": "Return", "space_key": 7})", std::nullopt},
      {R"({"done_key": ["Fertig"]})", std::nullopt},
      {R"(["Return"])", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(CharKeyLayoutTitles::decode(bytes(c.json)), c.expected);
  }
}

}  // namespace
}  // namespace keyboardkit
