/*
 * Checks the key readers by comparing whole outcomes, so a failing read must give the exact error,
 * with its key, type name and offending value, and not merely throw. Each read is passed as a
 * lambda to run, which hands back either the value or the JSONError as an Outcome. The tests go
 * from plain conversion and wrong receivers to fixed-width numbers, URLs, dates, enumerations and
 * lists of model objects. Most build their own JSON object, while the plain and fixed-width tests
 * share one constant object. The date tests take most of their expected seconds from the system's
 * date command, which therefore has to be present.
 */
#include "FoundationKit/Json/JsonDecoding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <variant>

#include "FoundationKit/Archives/testing/ArchiveFixtures.h"
#include "FoundationKit/Json/Json.h"
#include "FoundationKit/Json/testing/JsonTesting.h"
#include "platform/files/testing/Command.h"

namespace foundationkit {

namespace {

using nlohmann::json;
using E = JSONError;
using jsontest::Outcome;
using jsontest::run;

// These two helpers build the expected errors. The value given to badType must equal what the
// reader puts into the error, which is the member itself in some cases and the whole object in
// others.
JSONError missing(std::string key) { return {E::MissingAttribute{std::move(key)}}; }
JSONError badType(std::string key, std::string type, json value) {
  return {E::InvalidAttributeType{std::move(key), std::move(type), std::move(value)}};
}

// The C++ type of each initializer decides the JSON kind: 7.0 is stored as a float although it has
// no fraction, and the uint64_t 2^63 as an unsigned number one above INT64_MAX. A braced list
// becomes an object only when each of its elements is a pair starting with a text, so "map" is an
// object while "list" and "mixed" are arrays.
const json kObject = {
    {"text", "hello"},
    {"five", "5"},
    {"int", 42},
    {"negative", -3},
    {"seven", 7.0},
    {"fraction", 3.9},
    {"yes", true},
    {"null", nullptr},
    {"list", {"a", "b"}},
    {"mixed", {"a", 1}},
    {"map", {{"k", "v"}, {"n", 1}}},
    {"big", 70000},
    {"huge", 1e300},
    {"tiny", -1e19},
    {"two40", int64_t{1} << 40},
    {"max64", INT64_MAX},
    {"over64", uint64_t{1} << 63},
};

// Covers both sides of each rule in the conversion table. An absent key and a null member must
// stay distinct: the first is a missing attribute, the second a type error carrying null.
TEST(JsonDecoding, PlainMembersConvertThroughTheTable) {
  EXPECT_EQ(run<std::string>([] { return decode<std::string>(kObject, "text"); }),
            (Outcome<std::string>("hello")));
  EXPECT_EQ(run<std::string>([] { return decode<std::string>(kObject, "absent"); }),
            (Outcome<std::string>(missing("absent"))));
  EXPECT_EQ(run<std::string>([] { return decode<std::string>(kObject, "int"); }),
            (Outcome<std::string>(badType("int", "String", 42))));
  EXPECT_EQ(run<std::string>([] { return decode<std::string>(kObject, "null"); }),
            (Outcome<std::string>(badType("null", "String", nullptr))));

  EXPECT_EQ(run<int>([] { return decode<int>(kObject, "int"); }), Outcome<int>(42));
  // 7.0 passes because cutting its fraction changes nothing, whereas 3.9 would become 3, differs
  // from the original and is refused.
  EXPECT_EQ(run<int>([] { return decode<int>(kObject, "seven"); }), Outcome<int>(7));
  EXPECT_EQ(run<int>([] { return decode<int>(kObject, "fraction"); }),
            Outcome<int>(badType("fraction", "Int32", 3.9)));
  EXPECT_EQ(run<int>([] { return decode<int>(kObject, "five"); }),
            Outcome<int>(badType("five", "Int32", "5")));
  // Plain conversion keeps booleans and numbers apart in both directions; reading true as 1 is
  // left to decodeFixedWidth.
  EXPECT_EQ(run<int>([] { return decode<int>(kObject, "yes"); }),
            Outcome<int>(badType("yes", "Int32", true)));
  EXPECT_EQ(run<int>([] { return decode<int>(kObject, "null"); }),
            Outcome<int>(badType("null", "Int32", nullptr)));
  // 70000 is above the int16_t maximum of 32767 and must fail; wrapping would have given 4464.
  EXPECT_EQ(run<int16_t>([] { return decode<int16_t>(kObject, "big"); }),
            Outcome<int16_t>(badType("big", "Int16", 70000)));
  EXPECT_EQ(run<uint32_t>([] { return decode<uint32_t>(kObject, "negative"); }),
            Outcome<uint32_t>(badType("negative", "UInt32", -3)));
  // 2^63 is held as an unsigned number, so the range check has to compare across signedness to see
  // that it is one too large for int64_t.
  EXPECT_EQ(run<int64_t>([] { return decode<int64_t>(kObject, "over64"); }),
            Outcome<int64_t>(badType("over64", "Int64", uint64_t{1} << 63)));

  EXPECT_EQ(run<double>([] { return decode<double>(kObject, "int"); }), Outcome<double>(42.0));
  EXPECT_EQ(run<double>([] { return decode<double>(kObject, "fraction"); }), Outcome<double>(3.9));
  EXPECT_EQ(run<double>([] { return decode<double>(kObject, "five"); }),
            Outcome<double>(badType("five", "Double", "5")));
  EXPECT_EQ(run<bool>([] { return decode<bool>(kObject, "yes"); }), Outcome<bool>(true));
  EXPECT_EQ(run<bool>([] { return decode<bool>(kObject, "int"); }),
            Outcome<bool>(badType("int", "Bool", 42)));

  using Texts = std::vector<std::string>;
  EXPECT_EQ(run<Texts>([] { return decode<Texts>(kObject, "list"); }),
            (Outcome<Texts>(Texts{"a", "b"})));
  // One element that does not convert fails the whole list, and the error carries the complete
  // list under its key, not just the element 1.
  EXPECT_EQ(run<Texts>([] { return decode<Texts>(kObject, "mixed"); }),
            (Outcome<Texts>(badType("mixed", "Array<String>", {"a", 1}))));
  using Map = std::map<std::string, json>;
  // With json as the element type, members of different kinds can share one map; only a null among
  // them would make it fail.
  EXPECT_EQ(run<Map>([] { return decode<Map>(kObject, "map"); }),
            (Outcome<Map>(Map{{"k", "v"}, {"n", 1}})));
  EXPECT_EQ(run<Map>([] { return decode<Map>(kObject, "list"); }),
            (Outcome<Map>(badType("list", "Dictionary<String, Any>", {"a", "b"}))));
  EXPECT_EQ(run<json>([] { return decode<json>(kObject, "null"); }),
            (Outcome<json>(badType("null", "Any", nullptr))));
}

// The key "k" is in none of these receivers, so the expected InvalidType also proves that the
// receiver is checked before the key is looked up.
TEST(JsonDecoding, AReceiverThatIsNoObjectFailsFirst) {
  const JSONError notObject{E::InvalidType{"array", nullptr}};
  const json list = {1, 2};
  EXPECT_EQ(run<std::string>([&] { return decode<std::string>(list, "k"); }),
            (Outcome<std::string>(notObject)));
  EXPECT_EQ(run<int16_t>([&] { return decodeFixedWidth<int16_t>(list, "k"); }),
            (Outcome<int16_t>(notObject)));
  EXPECT_EQ(run<size_t>([&] { return decodeUrl(list, "k").text().size(); }),
            (Outcome<size_t>(notObject)));
  EXPECT_EQ(run<std::string>([] { return decode<std::string>(json("text"), "k"); }),
            (Outcome<std::string>(JSONError{E::InvalidType{"string", nullptr}})));
}

// In contrast to the plain test, 3.9 and true are accepted here. A member that is neither number
// nor boolean is reported with the type "Number", while a number out of range is reported with the
// name of the target type, such as "Int16".
TEST(JsonDecoding, FixedWidthNumbersCutFractionsAndRejectWhatDoesNotFit) {
  struct Case {
    const char* key;
    std::function<Outcome<double>()> read;
    Outcome<double> expected;
  };
  // Every reader's value is widened to double for one table.
  auto as = [](auto reader) {
    // The reader is captured by copy because the returned lambda is stored in the table and runs
    // after this call has ended. The cast sits inside run, so an error thrown by the reader still
    // becomes an Outcome.
    return [reader]() -> Outcome<double> {
      auto outcome = run<double>([&] { return static_cast<double>(reader()); });
      return outcome;
    };
  };
  // Widening is exact for these values except INT64_MAX, which rounds to 2^63 as a double; its
  // expected value goes through the same cast, so the two sides still match.
  const Case cases[] = {
      {"3.9 as Int16", as([] { return decodeFixedWidth<int16_t>(kObject, "fraction"); }), 3.0},
      {"-3 as Int16", as([] { return decodeFixedWidth<int16_t>(kObject, "negative"); }), -3.0},
      {"true as Int16", as([] { return decodeFixedWidth<int16_t>(kObject, "yes"); }), 1.0},
      {"true as Double", as([] { return decodeFixedWidth<double>(kObject, "yes"); }), 1.0},
      {"42 as Float", as([] { return decodeFixedWidth<float>(kObject, "int"); }), 42.0},
      {"2^40 as Int64", as([] { return decodeFixedWidth<int64_t>(kObject, "two40"); }),
       1099511627776.0},
      {"max as Int64", as([] { return decodeFixedWidth<int64_t>(kObject, "max64"); }),
       static_cast<double>(INT64_MAX)},
      {"1e300 as Double", as([] { return decodeFixedWidth<double>(kObject, "huge"); }), 1e300},
      {"text 5 as Int16", as([] { return decodeFixedWidth<int16_t>(kObject, "five"); }),
       badType("five", "Number", "5")},
      {"null as Int32", as([] { return decodeFixedWidth<int32_t>(kObject, "null"); }),
       badType("null", "Number", nullptr)},
      {"missing as Int32", as([] { return decodeFixedWidth<int32_t>(kObject, "absent"); }),
       missing("absent")},
      {"70000 as Int16", as([] { return decodeFixedWidth<int16_t>(kObject, "big"); }),
       badType("big", "Int16", 70000)},
      {"2^40 as Int32", as([] { return decodeFixedWidth<int32_t>(kObject, "two40"); }),
       badType("two40", "Int32", int64_t{1} << 40)},
      {"1e300 as Float", as([] { return decodeFixedWidth<float>(kObject, "huge"); }),
       badType("huge", "Float", 1e300)},
      {"-1e19 as Int64", as([] { return decodeFixedWidth<int64_t>(kObject, "tiny"); }),
       badType("tiny", "Int64", -1e19)},
      {"2^63 as Int64", as([] { return decodeFixedWidth<int64_t>(kObject, "over64"); }),
       badType("over64", "Int64", uint64_t{1} << 63)},
  };
  // Here key is a label for the failure message, not a member name; the member read is fixed
  // inside each lambda.
  for (const auto& c : cases) EXPECT_EQ(c.read(), c.expected) << c.key;

  // The edges of the 16-bit range, through the parser.
  auto edges =
      Json::withString(R"({"lo": -32768, "hi": 32767.99, "under": -32768.5, "over": 32768})");
  // Must come before successValue, since there is no document to read when parsing failed.
  ASSERT_TRUE(edges.isSuccess());
  const json& e = edges.successValue().json();
  EXPECT_EQ(decodeFixedWidth<int16_t>(e, "lo"), INT16_MIN);
  // The fraction is cut before the range is checked: 32767.99 becomes 32767 and -32768.5 becomes
  // -32768, and both fit. Checking first would refuse -32768.5. 32768 has nothing to cut and stays
  // one above the maximum.
  EXPECT_EQ(decodeFixedWidth<int16_t>(e, "hi"), INT16_MAX);
  EXPECT_EQ(decodeFixedWidth<int16_t>(e, "under"), INT16_MIN);
  EXPECT_THROW(decodeFixedWidth<int16_t>(e, "over"), platform::Error);
}

// "Once" means that an existing escape must not be encoded again: "%20" stays, instead of turning
// into "%2520".
TEST(JsonDecoding, UrlsArePercentEncodedForAQueryOnce) {
  struct Case {
    std::string text;
    std::optional<std::string> expected;  // absent: invalidAttributeType
  };
  // A percent sign counts as an escape only with two hex digits after it, so "%2g" and "%A" have
  // theirs turned into "%25". The "#" is encoded too, which makes it part of the path rather than
  // the start of a fragment. The last three texts have no scheme and so are not absolute URLs,
  // however they are encoded.
  const Case cases[] = {
      {"http://x.org/a b", "http://x.org/a%20b"},
      {"http://x.org/a%20b", "http://x.org/a%20b"},
      {"http://x.org/100%", "http://x.org/100%25"},
      {"http://x.org/%2g", "http://x.org/%252g"},
      {"http://x.org/%A", "http://x.org/%25A"},
      {"http://x.org/\xC3\xBC", "http://x.org/%C3%BC"},
      {"http://x.org/a#b", "http://x.org/a%23b"},
      {"http://x.org/p/:?q=1&r=/", "http://x.org/p/:?q=1&r=/"},
      {"https://x.org/~a-b_c.d!$'()*+,;@", "https://x.org/~a-b_c.d!$'()*+,;@"},
      {"http://x.org/[x]", "http://x.org/%5Bx%5D"},
      {"x.org/path", std::nullopt},
      {"a b", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const json object = {{"url", c.text}};
    auto outcome = run<std::string>([&] { return decodeUrl(object, "url").text(); });
    if (c.expected) {
      EXPECT_EQ(outcome, Outcome<std::string>(*c.expected));
    } else {
      // The error holds the text before encoding: for "a b" it is "a b", not "a%20b".
      EXPECT_EQ(outcome, Outcome<std::string>(badType("url", "URL", c.text)));
    }
  }
  // A number fails in the text read that comes before any URL work, which is why the type named is
  // "String" and not "URL".
  const json object = {{"url", 5}};
  EXPECT_EQ(run<std::string>([&] { return decodeUrl(object, "url").text(); }),
            Outcome<std::string>(badType("url", "String", 5)));
  EXPECT_EQ(run<std::string>([&] { return decodeUrl(object, "none").text(); }),
            Outcome<std::string>(missing("none")));
  // The parts come from the encoded text.
  const json link = {{"url", "https://x.org/a b?q=ü"}};
  // Encoding comes before parsing, so the parts come back escaped: the space as %20 and the two
  // UTF-8 bytes of ü as %C3%BC, while the "?" still separates path and query.
  auto url = decodeUrl(link, "url");
  EXPECT_EQ(url.host(), "x.org");
  EXPECT_EQ(url.path(), "/a%20b");
  EXPECT_EQ(url.query(), "q=%C3%BC");
}

// Seconds since 1970 for a date text, as `date -u -d` reads it.
int64_t dateCommandSeconds(const std::string& text) {
  // Quoting keeps a text with spaces as a single shell argument. stoll stops at the newline after
  // the digits, and throws if the output does not start with a number.
  return std::stoll(
      platform::files::testing::commandOutput("date -u -d " + testing::shellQuote(text) + " +%s"));
}

TEST(JsonDecoding, Dates) {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  // Each member leads to one branch of decodeDate: texts to the parser, 1.5 and 1e300 to the float
  // branch, 0, -86400 and INT64_MAX to the integer branch, and the boolean, list and null to the
  // "String" error.
  const json object = {
      {"z", "2021-03-04T05:06:07Z"},
      {"offset", "2021-03-04T05:06:07+02:00"},
      {"dayOnly", "2021-03-04"},
      {"trailing", "2021-03-04T05:06:07Z and more"},
      {"zero", 0},
      {"oneAndHalf", 1.5},
      {"negative", -86400},
      {"custom", "04/03/2021 05:06"},
      {"yes", true},
      {"list", {1}},
      {"null", nullptr},
      {"huge", 1e300},
      {"hugeInteger", INT64_MAX},
  };
  // Counting in milliseconds keeps the half second of 1.5 visible as 1500; whole seconds would
  // lose it. An empty format makes decodeDate use its default pattern.
  auto millis = [&](const std::string& key, std::optional<std::string_view> format = {}) {
    return run<int64_t>([&] {
      return duration_cast<milliseconds>(decodeDate(object, key, format).time_since_epoch())
          .count();
    });
  };
  EXPECT_EQ(millis("z"), Outcome<int64_t>(dateCommandSeconds("2021-03-04T05:06:07Z") * 1000));
  // Checked twice: once against the UTC time worked out by hand, 05:06:07 less two hours being
  // 03:06:07, and once with the date command applying the offset itself.
  EXPECT_EQ(millis("offset"),
            Outcome<int64_t>(dateCommandSeconds("2021-03-04 03:06:07 UTC") * 1000));
  EXPECT_EQ(millis("offset"),
            Outcome<int64_t>(dateCommandSeconds("2021-03-04T05:06:07+02:00") * 1000));
  // A text that does not match the pattern from start to end gives InvalidAttribute, which names
  // only the key, unlike the type errors further down.
  EXPECT_EQ(millis("dayOnly"), Outcome<int64_t>(JSONError{E::InvalidAttribute{"dayOnly"}}));
  EXPECT_EQ(millis("trailing"), Outcome<int64_t>(JSONError{E::InvalidAttribute{"trailing"}}));
  EXPECT_EQ(millis("zero"), Outcome<int64_t>(dateCommandSeconds("1970-01-01 00:00 UTC") * 1000));
  EXPECT_EQ(millis("oneAndHalf"), Outcome<int64_t>(1500));
  EXPECT_EQ(millis("negative"),
            Outcome<int64_t>(dateCommandSeconds("1969-12-31 00:00 UTC") * 1000));
  // The pattern puts the day first, so 04/03 is 4 March. The same text read without a pattern
  // fails, as the next check shows.
  EXPECT_EQ(millis("custom", "dd/MM/yyyy HH:mm"),
            Outcome<int64_t>(dateCommandSeconds("2021-03-04 05:06 UTC") * 1000));
  EXPECT_EQ(millis("custom"), Outcome<int64_t>(JSONError{E::InvalidAttribute{"custom"}}));
  EXPECT_EQ(millis("yes"), Outcome<int64_t>(badType("yes", "String", true)));
  EXPECT_EQ(millis("list"), Outcome<int64_t>(badType("list", "String", {1})));
  EXPECT_EQ(millis("null"), Outcome<int64_t>(badType("null", "String", nullptr)));
  // 1e300 is finite, and INT64_MAX converts to int64_t without trouble, so in both cases it is the
  // limit of 9.2e9 seconds that refuses the value.
  EXPECT_EQ(millis("huge"), Outcome<int64_t>(badType("huge", "Date", 1e300)));
  EXPECT_EQ(millis("hugeInteger"), Outcome<int64_t>(badType("hugeInteger", "Date", INT64_MAX)));
  EXPECT_EQ(millis("absent"), Outcome<int64_t>(missing("absent")));
}

enum class Mood { happy, sad };
// The parameter type of a maker decides how the member is read: string_view makes decodeRawValue
// read a std::string, and the int of levelFromRawValue makes it read an int.
std::optional<Mood> moodFromString(std::string_view text) {
  if (text == "happy") return Mood::happy;
  if (text == "sad") return Mood::sad;
  return std::nullopt;
}
enum class Level { low = 1, high = 3 };
// 2 lies between the two cases but has none of its own, so it gives nothing; casting the number to
// the enumeration would have let it through.
std::optional<Level> levelFromRawValue(int raw) {
  if (raw == 1) return Level::low;
  if (raw == 3) return Level::high;
  return std::nullopt;
}

TEST(JsonDecoding, RawValueEnumerations) {
  const json object = {{"mood", "sad"},
                       {"badMood", "angry"},
                       {"level", 3},
                       {"levelFloat", 1.0},
                       {"badLevel", 2},
                       {"moods", {"happy", "sad"}},
                       {"badMoods", {"happy", "x"}},
                       {"mixed", {"happy", 1}},
                       {"levels", {1, 3, 1}}};
  // Enumerations have no row in the conversion table, so errors name them by their demangled C++
  // name. These strings depend on the namespace and on how the demangler writes an unnamed one.
  const std::string mood = "foundationkit::(anonymous namespace)::Mood";
  const std::string level = "foundationkit::(anonymous namespace)::Level";

  EXPECT_EQ(run<Mood>([&] { return decodeRawValue(object, "mood", moodFromString); }),
            Outcome<Mood>(Mood::sad));
  EXPECT_EQ(run<Mood>([&] { return decodeRawValue(object, "badMood", moodFromString); }),
            Outcome<Mood>(badType("badMood", mood, "angry")));
  // A member of the wrong kind fails before the maker is called, so the error names the raw type
  // "String". Only a raw value without a case names the enumeration.
  EXPECT_EQ(run<Mood>([&] { return decodeRawValue(object, "level", moodFromString); }),
            Outcome<Mood>(badType("level", "String", 3)));
  EXPECT_EQ(run<Mood>([&] { return decodeRawValue(object, "absent", moodFromString); }),
            Outcome<Mood>(missing("absent")));
  EXPECT_EQ(run<Level>([&] { return decodeRawValue(object, "level", levelFromRawValue); }),
            Outcome<Level>(Level::high));
  // Integer raw values follow the plain conversion rules, so 1.0 counts as 1; a value such as 1.5
  // would fail.
  EXPECT_EQ(run<Level>([&] { return decodeRawValue(object, "levelFloat", levelFromRawValue); }),
            Outcome<Level>(Level::low));
  EXPECT_EQ(run<Level>([&] { return decodeRawValue(object, "badLevel", levelFromRawValue); }),
            Outcome<Level>(badType("badLevel", level, 2)));
  EXPECT_EQ(run<Level>([&] { return decodeRawValue(object, "mood", levelFromRawValue); }),
            Outcome<Level>(badType("mood", "Int32", "sad")));

  using Moods = std::vector<Mood>;
  const std::string moods = "Array<" + mood + ">";
  EXPECT_EQ(run<Moods>([&] { return decodeRawValues(object, "moods", moodFromString); }),
            (Outcome<Moods>(Moods{Mood::happy, Mood::sad})));
  // Both elements are texts, so the list itself converts and the failure comes from the single
  // value "x". The error then carries that value and the element type, but still the key of the
  // list.
  EXPECT_EQ(run<Moods>([&] { return decodeRawValues(object, "badMoods", moodFromString); }),
            (Outcome<Moods>(badType("badMoods", mood, "x"))));
  // Unlike a single raw value, an absent list is not a missing attribute. It is treated like a
  // list of the wrong kind, with the list type and the whole object in the error.
  EXPECT_EQ(run<Moods>([&] { return decodeRawValues(object, "absent", moodFromString); }),
            (Outcome<Moods>(badType("absent", moods, object))));
  EXPECT_EQ(run<Moods>([&] { return decodeRawValues(object, "mixed", moodFromString); }),
            (Outcome<Moods>(badType("mixed", moods, object))));
  EXPECT_EQ(run<Moods>([&] { return decodeRawValues(object, "mood", moodFromString); }),
            (Outcome<Moods>(badType("mood", moods, object))));
  using Levels = std::vector<Level>;
  // Order and repeats are kept: 1, 3, 1 gives low, high, low.
  EXPECT_EQ(run<Levels>([&] { return decodeRawValues(object, "levels", levelFromRawValue); }),
            (Outcome<Levels>(Levels{Level::low, Level::high, Level::low})));
}

// A model type as the translation parsers write them.
struct Entry : JSONDeserializable {
  // Members are initialized in the order of their declaration, so text is read before count, and
  // an object lacking both reports "text". An error thrown here leaves the constructor, and no
  // Entry comes into being.
  explicit Entry(const json& object)
      : text(decode<std::string>(object, "text")),
        count(decodeFixedWidth<int32_t>(object, "count")) {}
  // Lets the tests write expected entries directly, without going through JSON.
  Entry(std::string text, int32_t count) : text(std::move(text)), count(count) {}
  std::string text;
  int32_t count;
  friend bool operator==(const Entry&, const Entry&) = default;
};

TEST(JsonDecoding, LenientAndStrictListsOfModelObjects) {
  // Of the three entries the second lacks "text" and cannot build, while the third has the count
  // 3.5, which the fixed-width read cuts to 3.
  const json object = {
      {"entries", {{{"text", "a"}, {"count", 1}}, {{"count", 2}}, {{"text", "c"}, {"count", 3.5}}}},
      {"good", {{{"text", "a"}, {"count", 1}}}},
      {"notObjects", {{{"text", "a"}, {"count", 1}}, 5}},
      {"empty", json::array()},
      {"text", "t"},
  };
  using Entries = std::vector<Entry>;
  const std::string entries = "Array<foundationkit::(anonymous namespace)::Entry>";

  // The lenient list drops the second entry and keeps the others in order. The strict list stops
  // at it and passes on the error of the constructor unchanged, so the key is "text" and not
  // "entries".
  EXPECT_EQ(decodeList<Entry>(object, "entries"), (Entries{{"a", 1}, {"c", 3}}));
  EXPECT_EQ(run<Entries>([&] { return decodeStrict<Entry>(object, "entries"); }),
            Outcome<Entries>(missing("text")));

  EXPECT_EQ(decodeList<Entry>(object, "good"), (Entries{{"a", 1}}));
  EXPECT_EQ(run<Entries>([&] { return decodeStrict<Entry>(object, "good"); }),
            Outcome<Entries>(Entries{{"a", 1}}));
  // An empty array counts as a list of objects, so the strict reader succeeds with no elements
  // instead of failing as it does for an absent member.
  EXPECT_EQ(decodeList<Entry>(object, "empty"), Entries{});
  EXPECT_EQ(run<Entries>([&] { return decodeStrict<Entry>(object, "empty"); }),
            Outcome<Entries>(Entries{}));

  // In "notObjects" the first element would build, yet the 5 beside it disqualifies the whole
  // member, so even the lenient reader gives nothing. Leaving out single elements applies only to
  // objects that fail to build.
  for (const char* key : {"absent", "notObjects", "text"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(decodeList<Entry>(object, key), Entries{});
    EXPECT_EQ(run<Entries>([&] { return decodeStrict<Entry>(object, key); }),
              Outcome<Entries>(badType(key, entries, object)));
  }

  // The receiver itself as a model object.
  EXPECT_EQ(run<Entry>([] {
              // The count true becomes 1 because Entry reads it with decodeFixedWidth; the plain
              // integer read would refuse a boolean.
              return decode<Entry>(json{{"text", "x"}, {"count", true}});
            }),
            Outcome<Entry>(Entry{"x", 1}));
  // Braces around a single number make an array of one element, so the receiver check fails before
  // the Entry constructor runs.
  EXPECT_EQ(run<Entry>([] { return decode<Entry>(json{1}); }),
            Outcome<Entry>(JSONError{E::InvalidType{"array", nullptr}}));
}

}  // namespace
}  // namespace foundationkit
