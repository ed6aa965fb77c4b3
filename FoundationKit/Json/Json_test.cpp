/*
 * Checks the JSON container type from text to value and back: which form a parsed text gets, which
 * error and position a bad one gives, how payloads and model types are taken out, and what is
 * written. Most tests walk a table of cases and trace the current one, so a failure names its
 * input. Errors from parsing and writing are compared by domain and code, those from forms and
 * models by the JSONError inside. The writer is also checked from outside by running python3,
 * which must therefore be installed where these tests run.
 */
#include "FoundationKit/Json/Json.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "FoundationKit/Archives/testing/ArchiveFixtures.h"
#include "FoundationKit/Json/JsonDecoding.h"
#include "FoundationKit/Json/testing/JsonTesting.h"
#include "platform/files/testing/Command.h"

namespace foundationkit {
namespace {

using nlohmann::json;

// Builds arrays nested to the given depth: nested(2) is "[[]]".
std::string nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(Json, ClassifiesParsedText) {
  struct Case {
    std::string text;
    Json::Form form;
  };
  // An empty array counts as objects, as no element speaks against it, while a single element that
  // is no object makes the form array. A leading byte order mark and outer white space are
  // accepted, and nested(maxDepth) is the deepest text that still parses.
  const Case cases[] = {
      {"[]", Json::Form::objects},
      {"[{}, {\"a\": 1}]", Json::Form::objects},
      {"[1, {}]", Json::Form::array},
      {"[[]]", Json::Form::array},
      {"[null]", Json::Form::array},
      {"{}", Json::Form::object},
      {" \n{\"a\": [1, 2]}\t", Json::Form::object},
      {"\xEF\xBB\xBF{}", Json::Form::object},
      {nested(Json::maxDepth), Json::Form::array},
  };
  for (const auto& c : cases) {
    // The trace is cut to 40 characters because the nested text would flood the output.
    SCOPED_TRACE(c.text.substr(0, 40));
    auto parsed = Json::withString(c.text);
    ASSERT_TRUE(parsed.isSuccess()) << parsed.failureError().message();
    EXPECT_EQ(parsed.successValue().form(), c.form);
    EXPECT_EQ(parsed.successValue().json(), json::parse(c.text));
  }
}

TEST(Json, RejectsWhatIsNotAnObjectOrArrayOfSoundJson) {
  struct Case {
    std::string text;
    int64_t code;
    std::optional<int64_t> position;
  };
  // Syntax positions count bytes from 1. In "[1,]" the fourth byte is the unexpected bracket; "{"
  // gives 2, one past its end; a lone \xC3 is noticed at the quote after it, byte 4. A scalar is
  // sound JSON but no container and has position 0, and excess depth has no position. The last
  // text is never closed yet must give tooDeep, so depth is judged before the end is reached.
  // Texts with a zero byte need their length spelled out, or the string would stop there.
  const Case cases[] = {
      {"5", Json::notContainer, 0},
      {"\"text\"", Json::notContainer, 0},
      {"true", Json::notContainer, 0},
      {"null", Json::notContainer, 0},
      {"", Json::syntaxError, 1},
      {"{", Json::syntaxError, 2},
      {"[1,]", Json::syntaxError, 4},
      {"{\"a\":1} x", Json::syntaxError, 9},
      {"{'a':1}", Json::syntaxError, 2},
      {"[\"\xFF\"]", Json::syntaxError, 3},
      {"[\"\xC3\"]", Json::syntaxError, 4},
      {"[\"\\uD800\"]", Json::syntaxError, 9},
      {"[1e400]", Json::syntaxError, 6},
      {"{\"a\" 1}", Json::syntaxError, 6},
      {std::string("[1]\0", 4), Json::syntaxError, 4},
      {std::string("{\"a\":1}\0{\"b\":2}", 15), Json::syntaxError, 8},
      {nested(Json::maxDepth + 1), Json::tooDeep, std::nullopt},
      {std::string(100000, '['), Json::tooDeep, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    auto parsed = Json::withString(c.text);
    ASSERT_TRUE(parsed.isFailure());
    const auto& error = parsed.failureError();
    EXPECT_EQ(error.domain(), Json::serializationErrorDomain);
    EXPECT_EQ(error.code(), c.code) << error.message();
    EXPECT_FALSE(error.message().empty());
    // The pointer is null when the error carries no position, so it is turned into an optional
    // that one comparison can cover.
    const int64_t* position = error.userInfoInteger(Json::positionKey);
    EXPECT_EQ(position ? std::optional<int64_t>(*position) : std::nullopt, c.position)
        << error.message();
  }
}

TEST(Json, ReadsBytesAndStreams) {
  const std::string text = R"([{"text": "Grüße"}])";
  const std::vector<uint8_t> bytes(text.begin(), text.end());
  auto fromData = Json::withData(bytes);
  ASSERT_TRUE(fromData.isSuccess());
  EXPECT_EQ(fromData.successValue().form(), Json::Form::objects);

  std::istringstream stream(text);
  auto fromStream = Json::withStream(stream);
  ASSERT_TRUE(fromStream.isSuccess());
  EXPECT_EQ(fromStream.successValue().json(), fromData.successValue().json());

  // The stream ends inside the array, which must be reported like any other syntax error.
  std::istringstream broken("[1, 2");
  EXPECT_EQ(Json::withStream(broken).failureError().code(), Json::syntaxError);
}

TEST(Json, ClassifiesValuesAndGivesPayloadsOfItsFormOnly) {
  using jsontest::Outcome;
  // Asking for a payload of another form gives this one error, which names the type "Json" and
  // holds null in place of the value.
  const JSONError wrongForm{JSONError::InvalidType{"Json", nullptr}};
  // Dereferences without a test, so it may be used only on results that failed with a JSONError.
  auto errorOf = [](const auto& result) { return *result.failureError().template as<JSONError>(); };

  // A braced list becomes an object only if each element is a pair starting with a string. The 1
  // is none, so this is an array, and its mixed elements give it the form array.
  auto array = Json::withJson(json{1, json::object()}).resolve();
  EXPECT_EQ(array.array().resolve(), (json::array_t{1, json::object()}));
  EXPECT_EQ(errorOf(array.object()), wrongForm);
  EXPECT_EQ(errorOf(array.objects()), wrongForm);

  auto object = Json::withJson(json{{"a", 1}}).resolve();
  EXPECT_EQ(object.object().resolve(), (json{{"a", 1}}));
  EXPECT_EQ(errorOf(object.array()), wrongForm);

  // Spelling out json::array makes sure of an array with one object in it, which has the form
  // objects.
  auto objects = Json::withJson(json::array({json{{"a", 1}}})).resolve();
  EXPECT_EQ(objects.objects().resolve(), (json::array_t{json{{"a", 1}}}));
  EXPECT_EQ(errorOf(objects.object()), wrongForm);

  // Unlike parsed text, a ready value that is a scalar is refused with a JSONError naming its type
  // and holding the value: 5 gives "number" and 5.
  for (const json& value : {json(5), json("x"), json(nullptr), json(true)}) {
    auto result = Json::withJson(value);
    ASSERT_TRUE(result.isFailure());
    EXPECT_EQ(errorOf(result), (JSONError{JSONError::InvalidType{value.type_name(), value}}));
  }
}

// Reads text before score, so when both are bad the error is about text. The second constructor
// builds expected values without JSON.
struct Sentence : JSONDeserializable {
  explicit Sentence(const json& object)
      : text(decode<std::string>(object, "text")), score(decode<double>(object, "score")) {}
  Sentence(std::string text, double score) : text(std::move(text)), score(score) {}
  std::string text;
  double score;
  friend bool operator==(const Sentence&, const Sentence&) = default;
};

TEST(Json, ParsesModelTypes) {
  auto one = Json::withString(R"({"text": "Hi", "score": 1})").resolve();
  EXPECT_EQ(one.parse<Sentence>().resolve(), (Sentence{"Hi", 1.0}));
  // An object is not taken as a list of one, nor a list as a single model below; both fail with
  // the alternative at index 3 of the reason, counted from zero.
  EXPECT_EQ(one.parse<std::vector<Sentence>>().failureError().as<JSONError>()->reason.index(), 3u);

  auto list =
      Json::withString(R"([{"text": "a", "score": 0.5}, {"text": "b", "score": 2}])").resolve();
  EXPECT_EQ(list.parse<std::vector<Sentence>>().resolve(),
            (std::vector<Sentence>{{"a", 0.5}, {"b", 2.0}}));
  EXPECT_EQ(list.parse<Sentence>().failureError().as<JSONError>()->reason.index(), 3u);

  // An empty list is a success with no models, not an error.
  auto empty = Json::withString("[]").resolve();
  EXPECT_EQ(empty.parse<std::vector<Sentence>>().resolve(), std::vector<Sentence>{});

  // Two elements are bad: the second lacks score and the third lacks text. The expected error is
  // about score, so the first failing element decides and no partial list comes back.
  auto failing =
      Json::withString(R"([{"text": "a", "score": 0.5}, {"text": "b"}, {"score": "x"}])").resolve();
  const auto error = failing.parse<std::vector<Sentence>>().failureError();
  EXPECT_EQ(*error.as<JSONError>(), (JSONError{JSONError::MissingAttribute{"score"}}));

  auto wrongMember = Json::withString(R"({"text": 5, "score": 1})").resolve();
  EXPECT_EQ(*wrongMember.parse<Sentence>().failureError().as<JSONError>(),
            (JSONError{JSONError::InvalidAttributeType{"text", "String", 5}}));
}

// Runs python3 on `script` with a file holding `input` as its argument and
// gives back what it printed.
std::string python(const std::string& script, const std::vector<uint8_t>& input) {
  namespace fs = std::filesystem;
  // The process id keeps test processes that run side by side apart. Calls within one process
  // share the folder, so they must not overlap.
  const fs::path dir = fs::temp_directory_path() / ("json-test-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // Both streams are temporaries that close at the end of their statement, so the files are
  // complete before python3 starts.
  std::ofstream(dir / "script.py") << script;
  std::ofstream(dir / "input.json", std::ios::binary)
      .write(reinterpret_cast<const char*>(input.data()),
             static_cast<std::streamsize>(input.size()));
  const auto result = platform::files::testing::runCommand(
      "python3 " + testing::shellQuote((dir / "script.py").string()) + " " +
      testing::shellQuote((dir / "input.json").string()));
  // The output is already held in result, so the folder can go.
  fs::remove_all(dir);
  return result.output;
}

TEST(Json, WritesCompactJsonThatPythonReadsBackEqual) {
  // The numbers sit at the edges: the largest unsigned and the smallest signed 64-bit integer, and
  // the smallest positive double. The escapes are part of the JSON text, as the literal is raw.
  const std::string source = R"({
    "text": "Grüße, \"quoted\"\n\t\u0001 \ud83d\ude00 ü",
    "numbers": [0, -1, 18446744073709551615, -9223372036854775808, 1.5, -0.25, 1e300, 5e-324],
    "nested": {"empty": {}, "list": [], "deep": [[[{"x": null}]]]},
    "flags": [true, false, null]
  })";
  auto parsed = Json::withString(source).resolve();
  auto data = parsed.data().resolve();
  const std::string written(data.begin(), data.end());

  // The source spans several lines, so it is dumped as one JSON string with its line breaks
  // escaped. The first raw line break then surely separates the two parts, and the script decodes
  // the source twice to undo the wrapping.
  const std::vector<uint8_t> both = [&] {
    std::string joined = written + "\n" + json(source).dump();
    return std::vector<uint8_t>(joined.begin(), joined.end());
  }();
  // The first line printed compares values. The second compares the exact text: no spaces, sorted
  // keys, and non-ASCII characters left unescaped.
  const std::string script = R"(import json, sys
written, source = open(sys.argv[1], encoding='utf-8').read().split('\n', 1)
print(json.loads(written) == json.loads(json.loads(source)))
print(json.dumps(json.loads(written), separators=(',', ':'), ensure_ascii=False, sort_keys=True) == written)
)";
  EXPECT_EQ(python(script, both), "True\nTrue\n");

  // The key b is given first but a is written first, since nlohmann's default object keeps its
  // keys sorted.
  EXPECT_EQ(Json::withJson(json{{"b", 1}, {"a", {1, 2.5, "x"}}}).resolve().data().resolve(),
            std::vector<uint8_t>({'{', '"', 'a', '"', ':', '[', '1', ',', '2', '.', '5', ',',
                                  '"', 'x', '"', ']', ',', '"', 'b', '"', ':', '1', '}'}));
}

TEST(Json, RefusesToWriteWhatJsonCannotHold) {
  // The loop puts maxDepth + 1 arrays inside the outer one, so the nesting is maxDepth + 2. The
  // inner pointer stays valid because each step adds only to the innermost array.
  json deep = json::array();
  json* inner = &deep;
  for (size_t i = 0; i < Json::maxDepth + 1; ++i) inner = &inner->emplace_back(json::array());
  struct Case {
    const char* name;
    json value;
    int64_t code;
  };
  // nlohmann's own dump would write NaN and infinity as null, silently changing the value, so
  // these have to be refused. Bad UTF-8 is tried both as a value and as a key.
  const Case cases[] = {
      {"NaN", json{{"n", std::nan("")}}, Json::unwritable},
      {"infinity", json{1, std::numeric_limits<double>::infinity()}, Json::unwritable},
      {"invalid UTF-8 text", json{{"t", "\xFF"}}, Json::unwritable},
      {"invalid UTF-8 key", json{{"\xC3", 1}}, Json::unwritable},
      {"too deep", deep, Json::tooDeep},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Wrapping the value succeeds in each case; it is the writing that must fail.
    auto written = Json::withJson(c.value).resolve().data();
    ASSERT_TRUE(written.isFailure());
    EXPECT_EQ(written.failureError().domain(), Json::serializationErrorDomain);
    EXPECT_EQ(written.failureError().code(), c.code);
  }
}

}  // namespace
}  // namespace foundationkit
