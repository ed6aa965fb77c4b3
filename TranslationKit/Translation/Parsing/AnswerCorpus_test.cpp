/*
 * Parses a directory of JSON answers and compares each outcome, success or error, with the
 * expected file lying next to it. The file name decides which of the three parsers reads an
 * answer. Further tests build their input in code: one nests meanings as deep as the JSON decoder
 * allows and one level deeper, another passes a decoding error through the multipart parser.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "FoundationKit/Json/Json.h"
#include "TranslationKit/Dialects/DialectDataSource.h"
#include "TranslationKit/Translation/Parsing/MultipartTranslationParser.h"
#include "TranslationKit/Translation/Parsing/TextTranslationResultParser.h"
#include "TranslationKit/Translation/Parsing/testing/ResultDump.h"

namespace translationkit {
namespace {

// Reads the bytes as they are, without line end conversion. A file that cannot be opened gives an
// empty string, not an error.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The locale is fixed, so the outcome does not depend on the settings of the machine.
std::shared_ptr<DialectProvider> usDialects() {
  return std::make_shared<DialectDataSource>(nullptr, platform::text::Locale{"en_US", "en", "US"});
}

// One answer of the corpus parsed by the parser its name prefix picks, as
// the expected files write it: {"result": dump} or {"error": …}. Checks on
// the way that a success keeps the answer object whole as `data`.
nlohmann::json parsedAs(const std::string& name, const nlohmann::json& answer,
                        const std::shared_ptr<DialectProvider>& dialects) {
  // Takes the dump as a function because the multipart parser yields a value while the two text
  // parsers yield something to dereference first.
  auto outcome = [&](const auto& result, const auto& dumpValue) -> nlohmann::json {
    if (result.isFailure()) return {{"error", testing::dump(result.failureError())}};
    return {{"result", dumpValue(result.successValue())}};
  };
  // The two prefixes exclude each other: after "multi" one goes on with "part-", the other with
  // "-". A name with neither is read as a text answer.
  if (name.starts_with("multipart-")) {
    const auto result = MultipartTranslationResultParser(dialects).parse(answer);
    if (result.isSuccess()) {
      EXPECT_EQ(result.successValue().data(), answer);
    }
    return outcome(result, [](const auto& value) { return testing::dump(value); });
  }
  if (name.starts_with("multi-")) {
    const auto result = MultiTargetTextTranslationResultParser(dialects).parse(answer);
    if (result.isSuccess()) {
      EXPECT_EQ(result.successValue()->data(), answer);
    }
    return outcome(result, [](const auto& value) { return testing::dump(*value); });
  }
  const auto result = TextTranslationResultParser(dialects).parse(answer);
  if (result.isSuccess()) {
    EXPECT_EQ(result.successValue()->data(), answer);
  }
  return outcome(result, [](const auto& value) { return testing::dump(*value); });
}

TEST(AnswerCorpusTest, EveryAnswerParsesAsExpected) {
  const auto dialects = usDialects();
  std::vector<std::filesystem::path> answers;
  for (const auto& entry : std::filesystem::directory_iterator(TRANSLATION_ANSWERS_DIR)) {
    const auto name = entry.path().filename().string();
    // Expected files end in ".json" too, so they have to be left out by their longer ending.
    if (name.ends_with(".json") && !name.ends_with(".expected.json"))
      answers.push_back(entry.path());
  }
  // Without this an empty directory would pass, as the loop below would check nothing.
  ASSERT_FALSE(answers.empty());
  for (const auto& path : answers) {
    const std::string name = path.stem().string();
    SCOPED_TRACE(name);
    const auto decoded = foundationkit::Json::withString(readFile(path));
    ASSERT_TRUE(decoded.isSuccess());
    auto expectedPath = path;
    // Swaps the last extension only: "multi-a.json" is compared with "multi-a.expected.json".
    expectedPath.replace_extension(".expected.json");
    const auto expected = nlohmann::json::parse(readFile(expectedPath));
    EXPECT_EQ(parsedAs(name, decoded.successValue().json(), dialects), expected);
  }
}

// Meanings whose entries carry meanings of their own, `levels` deep.
std::string nestedMeanings(std::size_t levels) {
  // Every level adds an opening piece to `head` and the matching closing piece to `tail`. With
  // `levels` 1 the target has one meaning whose single entry is the plain innermost side; with 0
  // the target is that side alone.
  std::string head;
  std::string tail;
  for (std::size_t i = 0; i < levels; ++i) {
    head += R"({"text":"t","dialect":"de","meanings":[{"context":"c","entries":[)";
    tail += "]}]}";
  }
  return R"({"source":{"text":"s","dialect":"en-US"},"target":)" + head +
         R"({"text":"t","dialect":"de"})" + tail + "}";
}

TEST(AnswerCorpusTest, MeaningsNestUpToTheDecodersCap) {
  // A level is four containers (side, meanings, meaning, entries); the
  // answer and the innermost side add two.
  const std::size_t deepest = (foundationkit::Json::maxDepth - 2) / 4;
  // The division rounds down. If the cap were 32, `deepest` would be 7, using 7 * 4 + 2 = 30
  // containers, and one more level would need 34.
  const auto fits = foundationkit::Json::withString(nestedMeanings(deepest));
  ASSERT_TRUE(fits.isSuccess());
  const auto parsed = TextTranslationResultParser(usDialects()).parse(fits.successValue().json());
  ASSERT_TRUE(parsed.isSuccess());
  std::size_t depth = 0;
  const TextTranslation* side = &parsed.successValue()->target();
  // Follows the first entry of the first meaning down to the innermost side, which has no
  // meanings. The count proves that the parser dropped no level on the way.
  while (side->meanings() && !side->meanings()->empty()) {
    side = &side->meanings()->front().entries.front();
    ++depth;
  }
  EXPECT_EQ(depth, deepest);

  // The text is refused while it is decoded, so the parser never gets to see an answer this deep.
  const auto tooDeep = foundationkit::Json::withString(nestedMeanings(deepest + 1));
  ASSERT_TRUE(tooDeep.isFailure());
  EXPECT_EQ(tooDeep.failureError().code(), foundationkit::Json::tooDeep);
}

}  // namespace
}  // namespace translationkit

namespace translationkit {
namespace {

TEST(AnswerCorpusTest, AMultipartDecodingErrorPassesThroughUnchanged) {
  const MultipartTranslationResultParser parser(usDialects());
  // Cut off after the colon, so decoding fails before there is any answer to parse.
  const auto decoded = foundationkit::Json::withString("{\"source\":");
  ASSERT_TRUE(decoded.isFailure());
  // `map` turns a decoded value into plain JSON and leaves a failure alone, which gives the
  // parser's overload for results the decoder's own error.
  const auto passed =
      parser.parse(decoded.map([](const foundationkit::Json& json) { return json.json(); }));
  ASSERT_TRUE(passed.isFailure());
  EXPECT_EQ(passed.failureError(), decoded.failureError());
  const auto answer = nlohmann::json::parse(
      R"({"source":{"dialect":"en-US","data":{"a":"x"}},"target":{"dialect":"de","data":{"a":"y"}}})");
  // The same overload with a success: the answer is unwrapped and parsed as usual.
  const auto parsed = parser.parse(platform::Result<nlohmann::json>::success(answer));
  ASSERT_TRUE(parsed.isSuccess());
  EXPECT_EQ(parsed.successValue()["a"], "y");
}

}  // namespace
}  // namespace translationkit
