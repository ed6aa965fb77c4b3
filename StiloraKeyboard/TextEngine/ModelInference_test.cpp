/*
 * Feeds modelOutputItems with interpreters whose output ids and scores are fixed by the test, and
 * a small vocabulary that gives those ids their text. The input side is checked by reading the
 * input tensor back after the run, the output side by comparing strings and scores. The escape,
 * masking, capitalisation and sentence-start helpers are also tested directly, without an
 * interpreter.
 */
#include "StiloraKeyboard/TextEngine/ModelInference.h"

#include <gtest/gtest.h>

#include <cmath>

#include "StiloraKeyboard/TextEngine/testing/FixtureModels.h"
#include "platform/tflite/TfLiteError.h"

namespace stilora {
namespace {

using testing::fixedOutputInterpreter;
using testing::FixedOutputs;
using Items = std::vector<ModelOutputItem>;

// The ids in the tables below are positions in this list, so moving or inserting an entry changes
// what they mean. An entry without the final "_" joins the next one: 5, 6, 7 decode to "caf\233;",
// which unescaping turns into "café".
const std::vector<std::string> kEntries = {
    "<EOS>_",                  // 0
    "the_",                    // 1
    "cat_",                    // 2
    "hello_",                  // 3
    "world_",                  // 4
    "caf",                     // 5
    "\\",                      // 6
    "233;_",                   // 7
    "0;_",                     // 8
    "8364;_",                  // 9
    "99999999999999999999;_",  // 10
    "mcDonald_",               // 11
    "a",                       // 12
    "128;_",                   // 13
    "h",                       // 14
    "b_",                      // 15
    "dam_",                    // 16
};

std::string vocabularyText() {
  std::string out;
  for (const auto& entry : kEntries) out += "|" + entry + "|\n";
  return out;
}

const SubwordsEncoder& encoder() {
  // Built once and shared by the tests, which only read it.
  static const SubwordsEncoder instance(vocabularyText());
  return instance;
}

// The mask symbol and the empty character set play no part in these tests, as modelOutputItems
// reads only the length and the padding direction.
ModelConfiguration configuration(int64_t inputLength, std::string padding = "left") {
  return {inputLength, "#", std::move(padding), ""};
}

// Copies the values out of the tensor, so the result does not depend on the interpreter's memory.
std::vector<int32_t> inputIds(platform::tflite::Interpreter& interpreter) {
  auto values = interpreter.inputTensor(0)->values<int32_t>();
  return {values.begin(), values.end()};
}

void expectItems(const Items& actual, const std::vector<std::pair<std::string, float>>& expected) {
  // Stops this helper before the loop can index past the shorter list; the calling test itself
  // goes on.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(actual[i].string, expected[i].first) << i;
    // The tables give the raw model scores, and the exponential is applied here as
    // modelOutputItems applies it.
    EXPECT_FLOAT_EQ(actual[i].score, std::exp(expected[i].second)) << i;
  }
}

TEST(ModelInference, PadsAndCutsTheInput) {
  struct Case {
    const char* name;
    std::string text;
    ModelConfiguration configuration;
    std::vector<int32_t> input;
  };
  // "the cat" encodes to 1, 2 and a closing 0, so a length of 5 leaves two zeros to add. "hello
  // the cat" gives 3, 1, 2, 0, of which a length of 2 keeps 2, 0. "Right" with a capital is not
  // "right", so it pads on the left.
  const Case cases[] = {
      {"padding left", "the cat", configuration(5, "left"), {0, 0, 1, 2, 0}},
      {"padding right", "the cat", configuration(5, "right"), {1, 2, 0, 0, 0}},
      {"any other value pads left", "the cat", configuration(5, "Right"), {0, 0, 1, 2, 0}},
      {"cut to the last ids", "hello the cat", configuration(2, "right"), {2, 0}},
      {"first character lower-cased", "Hello", configuration(3), {0, 3, 0}},
      {"empty text", "", configuration(2), {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The interpreter's input length has to equal the configured one, or the call fails before the
    // tensor is filled.
    auto interpreter =
        fixedOutputInterpreter({static_cast<int32_t>(c.configuration.inputLength), {1, 0}, {0.5f}});
    auto items = modelOutputItems(*interpreter, c.configuration, encoder(), c.text, nullptr);
    ASSERT_TRUE(items.isSuccess());
    EXPECT_EQ(inputIds(*interpreter), c.input);
  }
}

TEST(ModelInference, TurnsOutputsIntoCandidates) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<int32_t> ids;
    std::vector<float> scores;
    std::vector<std::pair<std::string, float>> items;
  };
  // Id 0 is the end marker, so 1, 0, 2, 0, 3, 4 splits into "the", "cat" and "hello world". An end
  // marker in last place adds an empty candidate, which is dropped. The ids -1 and 99 lie outside
  // the 17 entries. The later rows vary the input text, since only a single word with an
  // upper-case start has its candidates capitalised.
  const Case cases[] = {
      {"split at the end token",
       "the",
       {1, 0, 2, 0, 3, 4},
       {-1, -2, -3},
       {{"the", -1}, {"cat", -2}, {"hello world", -3}}},
      // An empty candidate keeps its score: "cat" pairs with the third.
      {"empty candidate keeps its place",
       "the",
       {1, 0, 0, 2, 0},
       {-1, -2, -3},
       {{"the", -1}, {"cat", -3}}},
      {"leading empty candidate", "the", {0, 2, 0, 1}, {-1, -2, -3}, {{"cat", -2}, {"the", -3}}},
      {"surplus scores ignored", "the", {1}, {-1, -2}, {{"the", -1}}},
      {"surplus candidates ignored", "the", {1, 0, 2}, {-1}, {{"the", -1}}},
      {"ids outside the vocabulary skipped", "the", {-1, 1, 99, 0, -1}, {0, 0}, {{"the", 0}}},
      {"one word starting upper case: capitalised",
       "Hello",
       {1, 0, 11, 0, 4, 2},
       {0, 0, 0},
       {{"The", 0}, {"Mcdonald", 0}, {"World cat", 0}}},
      {"a capital letter with a mark", "\xc3\x89t\xc3\xa9", {1}, {0}, {{"The", 0}}},
      {"with a space: as the model gave it", "Hello world", {11}, {0}, {{"mcDonald", 0}}},
      {"lower case: as the model gave it", "hello", {11}, {0}, {{"mcDonald", 0}}},
      {"a digit first: as the model gave it", "1abc", {11}, {0}, {{"mcDonald", 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto interpreter = fixedOutputInterpreter({8, c.ids, c.scores});
    auto items = modelOutputItems(*interpreter, configuration(8), encoder(), c.text, nullptr);
    ASSERT_TRUE(items.isSuccess()) << items.error()->message();
    expectItems(items.successValue(), c.items);
  }
}

TEST(ModelInference, UnescapesAndFiltersCandidates) {
  struct Case {
    const char* name;
    std::vector<int32_t> ids;
    std::vector<std::pair<std::string, float>> items;
  };
  // Each row has at most two candidates, so the three scores suffice. In the control rows, "\0;"
  // and "\128;" become U+0000 and U+0080 and remove the whole candidate, while the next one stays.
  // The number with twenty digits yields an empty replacement, which leaves "caf".
  const Case cases[] = {
      {"233 is U+00E9", {5, 6, 7}, {{"caf\xc3\xa9", 0}}},
      {"a value above 255", {5, 6, 9}, {{"caf\xe2\x82\xac", 0}}},
      {"too many digits give nothing", {5, 6, 10}, {{"caf", 0}}},
      {"a control character drops the candidate", {5, 6, 8, 0, 1}, {{"the", 0}}},
      {"so does a C1 control", {12, 6, 13, 0, 2}, {{"cat", 0}}},
      {"a backslash and a letter stay", {12, 6, 14, 15}, {{"a\\hb", 0}}},
      {"the filter's verdict", {16, 0, 1}, {{"the", 0}}},
  };
  const ModelOutputAcceptance noDam = [](const ModelOutputItem& item) {
    return item.string != "dam";
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto interpreter = fixedOutputInterpreter({8, c.ids, {0, 0, 0}});
    // The text "x" is lower case, so capitalisation does not touch the candidates.
    auto items = modelOutputItems(*interpreter, configuration(8), encoder(), "x", noDam);
    ASSERT_TRUE(items.isSuccess());
    expectItems(items.successValue(), c.items);
  }
}

TEST(ModelInference, FailsOnAWrongInputSizeAndYieldsNothingWithoutScores) {
  auto interpreter = fixedOutputInterpreter({8, {1}, {0}});
  // The tensor holds 8 ids: 7 and 9 miss it by one, and zero and negative lengths are refused
  // outright. A length of 2^40 would need 4 TiB of ids, so it has to fail before a buffer is made.
  for (int64_t length : {int64_t{7}, int64_t{9}, int64_t{0}, int64_t{-8}, int64_t{1} << 40}) {
    SCOPED_TRACE(length);
    auto items = modelOutputItems(*interpreter, configuration(length), encoder(), "the", nullptr);
    ASSERT_TRUE(items.isFailure());
    EXPECT_EQ(items.error()->as<platform::tflite::TfLiteError>()->code,
              platform::tflite::TfLiteError::Code::sizeMismatch);
  }
  // Without a score output the run still counts as a success, and the list is empty.
  FixedOutputs idsOnly{8, {1, 0, 2}, {}, true};
  auto oneOutput = fixedOutputInterpreter(idsOnly);
  auto items = modelOutputItems(*oneOutput, configuration(8), encoder(), "the", nullptr);
  ASSERT_TRUE(items.isSuccess());
  EXPECT_TRUE(items.successValue().empty());
}

TEST(ModelInference, NumericEscapes) {
  struct Case {
    std::string escape;
    std::string character;
  };
  // The rows sit at the edges of the valid range: 1114111 is U+10FFFF, the last scalar, and
  // 1114112 is one beyond it; 55296 is U+D800, the first surrogate. Leading zeros are allowed. The
  // row for 0 builds its string by length, because a literal would end at the NUL.
  const Case cases[] = {
      {"\\233;", "\xc3\xa9"},
      {"\\65;", "A"},
      {"\\0065;", "A"},
      {"\\0;", std::string(1, '\0')},
      {"\\8364;", "\xe2\x82\xac"},
      {"\\128077;", "\xf0\x9f\x91\x8d"},
      {"\\1114111;", "\xf4\x8f\xbf\xbf"},
      {"\\1114112;", ""},
      {"\\55296;", ""},
      {"\\99999999999999999999;", ""},
      {"\\;", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.escape);
    EXPECT_EQ(numericEscapeCharacter(c.escape), c.character);
  }
  EXPECT_EQ((ModelOutputItem{"\\65;\\66;\\65;", 2}.unescapingNumericEscapes()),
            (ModelOutputItem{"ABA", 2}));
  // No backslash here is directly followed by digits and a semicolon, so the string has to come
  // back unchanged.
  EXPECT_EQ((ModelOutputItem{"\\u\\\\ 65;", 1}.unescapingNumericEscapes()),
            (ModelOutputItem{"\\u\\\\ 65;", 1}));
}

TEST(ModelInference, MasksCapitalisesAndFindsSentenceStarts) {
  const auto set =
      platform::text::CharSet::alphanumerics().united(platform::text::CharSet::of(" '"));
  // The comma, the emoji and the exclamation mark give one "#" each, although the emoji takes four
  // bytes.
  EXPECT_EQ(masking("don't, caf\xc3\xa9 \xf0\x9f\x91\x8d!", set, "#"), "don't# caf\xc3\xa9 ##");
  EXPECT_EQ(masking("e\xcc\x81", platform::text::CharSet::of("e"), "#"), "#");
  EXPECT_EQ(masking("$x", platform::text::CharSet::of(""), "$"), "$$");

  struct Capitalised {
    std::string text, expected;
  };
  // Text that begins with a tab stays as it is, because the first piece has no letter to raise.
  const Capitalised capitalised[] = {
      {"hello world", "Hello world"},
      {"mcDonald's farm", "Mcdonald's farm"},
      {"\tindented  twice", "\tindented  twice"},
      {"", ""},
      {"\xc3\xa9t\xc3\xa9", "\xc3\x89t\xc3\xa9"},
  };
  for (const auto& c : capitalised) EXPECT_EQ(capitalizingFirstWord(c.text), c.expected) << c.text;

  struct Start {
    std::string text;
    bool starts;
  };
  // "Hi. " has an empty last word and still counts as a start. Line breaks are skipped like
  // spaces, so "a\n\nb" is judged by the "a" and gives false. A colon opens a sentence, a comma
  // does not.
  const Start starts[] = {
      {"", true},          {"Hello", true},       {"Hi. There", true}, {"Hi. ", true},
      {"Hi there", false}, {"Hi, there", false},  {"Hi ", false},      {"Wait: what", true},
      {"a\n\nb", false},   {"end!\n\nNew", true}, {"  lead", true},    {"x-y", false},
  };
  for (const auto& c : starts) EXPECT_EQ(lastWordStartsSentence(c.text), c.starts) << c.text;
}

}  // namespace
}  // namespace stilora
