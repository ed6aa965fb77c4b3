/*
 * Checks JSON encoding and decoding of typed values, and the conversion of keys between camelCase
 * and snake_case. Two nested sample types go through JSONEncoder to bytes and back through
 * JSONDecoder, once with keys as named and once in snake_case. Their from_json functions read
 * members through decodeValue and decodeValueIfPresent, and those reads yield the error kinds and
 * key paths that the failure cases expect. The remaining tests cover very deep nesting, the empty
 * type and type-erased values.
 */
#include "FoundationKit/Api/Codable.h"

#include <gtest/gtest.h>

namespace foundationkit {
namespace {

struct Address {
  std::string streetName;
  std::optional<int> houseNumber;
  friend bool operator==(const Address&, const Address&) = default;
};
// An absent house number leaves its key out instead of writing null, so "Side Road" is encoded
// with a street name alone.
void to_json(nlohmann::json& out, const Address& a) {
  out = {{"streetName", a.streetName}};
  if (a.houseNumber) out["houseNumber"] = *a.houseNumber;
}
// decodeValue fails on a missing or null key, while decodeValueIfPresent turns both into nullopt.
// The key texts must match those in to_json, or the round trip breaks.
void from_json(const nlohmann::json& in, Address& a) {
  a.streetName = decodeValue<std::string>(in, "streetName");
  a.houseNumber = decodeValueIfPresent<int>(in, "houseNumber");
}

struct User {
  int64_t userId = 0;
  // The acronym is deliberate test data: "myURLValue" becomes "my_url_value", which comes back as
  // "myUrlValue", so this key does not survive snake_case both ways.
  std::string myURLValue;
  std::vector<Address> addresses;
  // Map keys are data rather than member names, yet they become JSON object keys, so the encoder's
  // key strategy rewrites them as well.
  std::map<std::string, int> scoreByGame;
  friend bool operator==(const User&, const User&) = default;
};
void to_json(nlohmann::json& out, const User& u) {
  out = {{"userId", u.userId},
         {"myURLValue", u.myURLValue},
         {"addresses", u.addresses},
         {"scoreByGame", u.scoreByGame}};
}
// Members are read in this order, and the first one that fails decides the reported path. A
// failure inside an address or a score extends that path with its index or key.
void from_json(const nlohmann::json& in, User& u) {
  u.userId = decodeValue<int64_t>(in, "userId");
  u.myURLValue = decodeValue<std::string>(in, "myURLValue");
  u.addresses = decodeValue<std::vector<Address>>(in, "addresses");
  u.scoreByGame = decodeValue<std::map<std::string, int>>(in, "scoreByGame");
}

std::vector<uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }
std::string text(const std::vector<uint8_t>& data) { return {data.begin(), data.end()}; }

TEST(KeyConversion, SnakeCaseBothWays) {
  struct Case {
    const char* camel;
    const char* snake;
    const char* backToCamel;
  };
  // The third column starts from the snake form, not the camel one, so it differs from the first
  // wherever the way back loses something: "userID" gives "user_id", then "userId".
  const Case cases[] = {
      {"userId", "user_id", "userId"},
      {"myURLValue", "my_url_value", "myUrlValue"},  // an acronym is one word
      {"URLValue", "url_value", "urlValue"},
      {"userID", "user_id", "userId"},
      {"value2Name", "value2_name", "value2Name"},
      {"plain", "plain", "plain"},
      {"already_snake", "already_snake", "alreadySnake"},
      {"_private", "_private", "_private"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(convertToSnakeCase(c.camel), c.snake) << c.camel;
    EXPECT_EQ(convertFromSnakeCase(c.snake), c.backToCamel) << c.snake;
  }
  // Underscores at either end are kept and only inner ones separate words, a run of them counting
  // as one. The first word keeps its case, so "MIXED" stays as it is.
  EXPECT_EQ(convertFromSnakeCase("__leading_and_trailing__"), "__leadingAndTrailing__");
  EXPECT_EQ(convertFromSnakeCase("double__underscore"), "doubleUnderscore");
  EXPECT_EQ(convertFromSnakeCase("MIXED_case"), "MIXEDCase");
}

const User kUser{
    42, "https://x.test", {{"Main Street", 5}, {"Side Road", std::nullopt}}, {{"chessGame", 3}}};

TEST(Codable, RoundTripsWithEachKeyStrategy) {
  JSONEncoder encoder;
  JSONDecoder decoder;
  auto plain = encoder.encode(kUser);
  ASSERT_TRUE(plain.isSuccess());
  // Both sides are parsed before comparing, so key order and whitespace in the encoded text do not
  // matter.
  EXPECT_EQ(nlohmann::json::parse(text(plain.successValue())),
            nlohmann::json::parse(R"({"userId": 42, "myURLValue": "https://x.test",
                "addresses": [{"streetName": "Main Street", "houseNumber": 5},
                              {"streetName": "Side Road"}],
                "scoreByGame": {"chessGame": 3}})"));
  EXPECT_EQ(decoder.decode<User>(std::span<const uint8_t>(plain.successValue())).successValue(),
            kUser);

  encoder.keyEncodingStrategy = KeyEncodingStrategy::convertToSnakeCase;
  auto snake = encoder.encode(kUser);
  ASSERT_TRUE(snake.isSuccess());
  // Dictionary keys are object keys too, and convert with the rest.
  EXPECT_EQ(nlohmann::json::parse(text(snake.successValue())),
            nlohmann::json::parse(R"({"user_id": 42, "my_url_value": "https://x.test",
                "addresses": [{"street_name": "Main Street", "house_number": 5},
                              {"street_name": "Side Road"}],
                "score_by_game": {"chess_game": 3}})"));

  // Decoding snake_case turns "my_url_value" into "myUrlValue", which is not
  // the type's key: that key must be written the way decoding makes it.
  decoder.keyDecodingStrategy = KeyDecodingStrategy::convertFromSnakeCase;
  // Address has no acronym in its keys: "street_name" turns into "streetName", exactly what
  // from_json looks up, so this direction succeeds.
  const auto snakeDecoded =
      decoder.decode<Address>(bytes(R"({"street_name": "A", "house_number": 1})"));
  EXPECT_EQ(snakeDecoded.successValue(), (Address{"A", 1}));
  const auto user = decoder.decode<User>(std::span<const uint8_t>(snake.successValue()));
  ASSERT_TRUE(user.isFailure());
  // "user_id" converts to "userId" and is found, so the first failure is the acronym key. The path
  // names the key the type asked for, not the "my_url_value" in the text.
  EXPECT_EQ(user.failureError().as<DecodingError>()->path(), "myURLValue");
}

TEST(Codable, DecodingErrorsNameTheKeyPath) {
  struct Case {
    const char* json;
    DecodingError::Kind kind;
    const char* path;
  };
  // Paths join keys with dots and put array indexes, counted from 0, in brackets: the second
  // address without a street gives "addresses[1].streetName". A fault of the whole document, such
  // as an array at the top or text that ends early, has an empty path. A fraction like 4.5 is a
  // mismatch for an integer, not rounded.
  const Case cases[] = {
      {R"({"myURLValue": "u", "addresses": [], "scoreByGame": {}})",
       DecodingError::Kind::keyNotFound, "userId"},
      {R"({"userId": "42", "myURLValue": "u", "addresses": [], "scoreByGame": {}})",
       DecodingError::Kind::typeMismatch, "userId"},
      {R"({"userId": 4.5, "myURLValue": "u", "addresses": [], "scoreByGame": {}})",
       DecodingError::Kind::typeMismatch, "userId"},
      {R"({"userId": null, "myURLValue": "u", "addresses": [], "scoreByGame": {}})",
       DecodingError::Kind::valueNotFound, "userId"},
      {R"({"userId": 1, "myURLValue": "u", "addresses": [{"streetName": "a"}, {"houseNumber": 1}],
           "scoreByGame": {}})",
       DecodingError::Kind::keyNotFound, "addresses[1].streetName"},
      {R"({"userId": 1, "myURLValue": "u", "addresses": [{"streetName": 7}], "scoreByGame": {}})",
       DecodingError::Kind::typeMismatch, "addresses[0].streetName"},
      {R"({"userId": 1, "myURLValue": "u", "addresses": [], "scoreByGame": {"go": "x"}})",
       DecodingError::Kind::typeMismatch, "scoreByGame.go"},
      {R"([1, 2])", DecodingError::Kind::typeMismatch, ""},
      {R"({"userId": )", DecodingError::Kind::dataCorrupted, ""},
  };
  const JSONDecoder decoder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const auto result = decoder.decode<User>(bytes(c.json));
    ASSERT_TRUE(result.isFailure());
    const platform::Error& error = result.failureError();
    EXPECT_EQ(error.domain(), DecodingError::errorDomain);
    const DecodingError* decoding = error.as<DecodingError>();
    // Stops the test before the pointer is used if the error holds some other type.
    ASSERT_TRUE(decoding);
    EXPECT_EQ(decoding->kind, c.kind);
    EXPECT_EQ(decoding->path(), c.path);
    // The generic error code is the kind's numeric value, so reordering the enumerators would
    // change the codes that callers see.
    EXPECT_EQ(error.code(), static_cast<int64_t>(c.kind));
  }
  // A null optional member is absent; a missing one too.
  const auto address =
      decoder.decode<Address>(bytes(R"({"streetName": "x", "houseNumber": null})"));
  EXPECT_EQ(address.successValue(), (Address{"x", std::nullopt}));
}

TEST(Codable, DeepNestingIsRefusedNotRecursed) {
  // The 100000 opening brackets are all closed again, so the text is well-formed and depth is the
  // only reason to refuse it. Decoding to plain JSON also rules out a type mismatch as the cause.
  std::string deep(100000, '[');
  deep += std::string(100000, ']');
  const JSONDecoder decoder;
  const auto result = decoder.decode<nlohmann::json>(bytes(deep));
  ASSERT_TRUE(result.isFailure());
  EXPECT_EQ(result.failureError().as<DecodingError>()->kind, DecodingError::Kind::dataCorrupted);
}

TEST(Codable, EmptyAndAnyEncodable) {
  const JSONDecoder decoder;
  // Empty accepts every shape of JSON value, null included, but encodes as an empty object.
  for (const char* json : {"{}", R"({"a": 1})", "[1, 2]", "5", "\"text\"", "null"}) {
    EXPECT_TRUE(decoder.decode<Empty>(bytes(json)).isSuccess()) << json;
  }
  EXPECT_EQ(text(JSONEncoder().encode(Empty{}).successValue()), "{}");

  const AnyEncodable wrapped(Address{"Main Street", 5});
  // The wrapper adds no level of its own: the wrapped address encodes just like the bare one.
  EXPECT_EQ(JSONEncoder().encodeToJson(wrapped).successValue(),
            JSONEncoder().encodeToJson(Address{"Main Street", 5}).successValue());
  const std::vector<AnyEncodable> mixed{AnyEncodable(1), AnyEncodable(std::string("a")),
                                        AnyEncodable(Empty{})};
  EXPECT_EQ(text(JSONEncoder().encode(mixed).successValue()), R"([1,"a",{}])");
  JSONEncoder snake;
  snake.keyEncodingStrategy = KeyEncodingStrategy::convertToSnakeCase;
  // The key strategy reaches through the wrapper. The text can be compared directly because
  // nlohmann::json keeps object keys sorted, which puts "house_number" first although to_json
  // writes the street first.
  EXPECT_EQ(text(snake.encode(wrapped).successValue()),
            R"({"house_number":5,"street_name":"Main Street"})");
}

}  // namespace
}  // namespace foundationkit
