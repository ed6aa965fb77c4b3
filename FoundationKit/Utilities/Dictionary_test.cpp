/*
 * Tests the JSON helpers with tables of named cases. The equality table concentrates on the places
 * where signed, unsigned and floating-point storage of a number could give a wrong answer, and on
 * differences buried inside containers.
 */
#include "FoundationKit/Utilities/Dictionary.h"

#include <gtest/gtest.h>

namespace foundationkit {
namespace {

using nlohmann::json;

TEST(Dictionary, NonEmptyStringForKey) {
  // Blanks, a newline and "0" are content and must come back unchanged; only a text of length zero
  // counts as absent.
  const json dictionary = {{"empty", ""},  {"number", 5},     {"blanks", "   "},
                           {"text", "hi"}, {"null", nullptr}, {"list", {"a"}},
                           {"zero", "0"},  {"newline", "\n"}};
  struct Case {
    const char* key;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"empty", std::nullopt}, {"number", std::nullopt}, {"blanks", "   "},
      {"text", "hi"},          {"null", std::nullopt},   {"list", std::nullopt},
      {"zero", "0"},           {"newline", "\n"},        {"missing", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(nonEmptyStringForKey(dictionary, c.key), c.expected) << c.key;
  // A receiver that is an array or a bare string gives nothing, even though it contains the very
  // text asked for.
  EXPECT_EQ(nonEmptyStringForKey(json::array({"text"}), "text"), std::nullopt);
  EXPECT_EQ(nonEmptyStringForKey(json("text"), "text"), std::nullopt);
}

TEST(Dictionary, EqualityComparesNumbersByValueAndContainersDeeply) {
  struct Case {
    const char* name;
    json a;
    json b;
    bool equal;
  };
  // Several rows fail under a plain conversion: 2^64 - 1 and -1 share the same 64 bits, and 2^53 +
  // 1 rounds to 2^53 as a double. The 2^63 row needs the unsigned path, as that value is beyond
  // int64_t, and 1e300 must be refused before any cast.
  const Case cases[] = {
      {"1 and 1.0", {{"n", 1}}, {{"n", 1.0}}, true},
      {"-1 and -1.0", {{"n", -1}}, {{"n", -1.0}}, true},
      {"1 and 1.5", {{"n", 1}}, {{"n", 1.5}}, false},
      {"nested arrays equal",
       {{"a", {1, {2, 3.0}, {{"k", "v"}}}}},
       {{"a", {1.0, {2, 3}, {{"k", "v"}}}}},
       true},
      {"nested arrays differ in order", {{"a", {1, {2, 3}}}}, {{"a", {1, {3, 2}}}}, false},
      {"nested arrays differ in length", {{"a", {1, 2}}}, {{"a", {1, 2, 3}}}, false},
      {"extra key", {{"a", 1}}, {{"a", 1}, {"b", 2}}, false},
      {"other key", {{"a", 1}}, {{"b", 1}}, false},
      {"text is not a number", {{"n", 1}}, {{"n", "1"}}, false},
      {"true is not 1", {{"n", true}}, {{"n", 1}}, false},
      {"null equals null", {{"n", nullptr}}, {{"n", nullptr}}, true},
      {"empty dictionaries", json::object(), json::object(), true},
      {"2^64-1 is not -1", {{"n", UINT64_MAX}}, {{"n", -1}}, false},
      {"2^53+1 is not 2^53 as a double",
       {{"n", (int64_t{1} << 53) + 1}},
       {{"n", 9007199254740992.0}},
       false},
      {"2^63 unsigned and as a double",
       {{"n", uint64_t{1} << 63}},
       {{"n", 9223372036854775808.0}},
       true},
      {"1e300 is no integer", {{"n", INT64_MAX}}, {{"n", 1e300}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dictionaryEquals(c.a, c.b), c.equal);
    // The swapped call matters because number comparison chooses its branch by which side holds
    // the float or the signed integer.
    EXPECT_EQ(dictionaryEquals(c.b, c.a), c.equal);
  }
}

TEST(Dictionary, ResolveJSON) {
  EXPECT_TRUE(resolveJSON(std::optional<std::string>()).is_null());
  EXPECT_EQ(resolveJSON(std::optional<std::string>("x")), json("x"));
  // Zero is a present value and must not turn into null.
  EXPECT_EQ(resolveJSON(std::optional<int>(0)), json(0));
  const json body = {{"text", "hi"}, {"source", resolveJSON(std::optional<std::string>())}};
  // The absent field stays in the body as an explicit null, and "source" precedes "text" because
  // members are sorted by key.
  EXPECT_EQ(body.dump(), R"({"source":null,"text":"hi"})");
}

}  // namespace
}  // namespace foundationkit
