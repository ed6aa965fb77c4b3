/*
 * Checks the adaptation with small hand-made tables and with JSON files written to a temporary
 * bundle. The tests follow the path of a request: scores to steps, text to context, field type to
 * adjustments or none, and last the loading of the matrix behind them. Most run a list of cases in
 * a loop, where SCOPED_TRACE tells which case failed.
 */
#include "StiloraKeyboard/TapAreas/TapAreaAdaptation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/files/testing/TemporaryHome.h"

namespace stilora {
namespace {

namespace fs = std::filesystem;
using platform::host::KeyboardType;
using Adjustments = TapAreaAdaptation::Adjustments;

// The strength passed in every call here. Expected values are written as multiples of it and
// compared exactly, which works because small multiples of 2.0 have no rounding error.
constexpr double s = 2.0;

TEST(TapAreaAdaptationTest, ScoresBecomeStepsAroundTheMedian) {
  struct Case {
    const char* name;
    TapAreaAdaptation::Table probabilities;
    std::vector<std::string> keys;
    Adjustments expected;
  };
  // In the first case "shift" has no score and stays out of the median: of four sorted scores,
  // index 2 holds 0.3, so 0.2 falls below it. In the case with both letter cases, q scores 0.4 and
  // w 0.3; index 1 of two makes 0.4 the median and the top at once, so q gets the top step and w
  // the negative one.
  const std::vector<Case> cases{
      {"0.1, 0.2, 0.3 and 0.9: the upper middle is the median",
       {{"a", 0.1f}, {"b", 0.2f}, {"c", 0.3f}, {"d", 0.9f}},
       {"a", "b", "c", "d", "shift"},
       {{"a", -s}, {"b", -s}, {"c", 0}, {"d", 2 * s}, {"shift", 0}}},
      {"equal scores all get the top step",
       {{"a", 0.25f}, {"b", 0.25f}},
       {"a", "b", "c"},
       {{"a", 2 * s}, {"b", 2 * s}, {"c", 0}}},
      {"thirds between median and top",
       {{"a", 0.1f}, {"b", 0.1f}, {"c", 0.2f}, {"d", 0.35f}, {"e", 0.5f}},
       {"a", "b", "c", "d", "e"},
       // median 0.2, step 0.1: 0.35 lies in [0.3, 0.4).
       {{"a", -s}, {"b", -s}, {"c", 0}, {"d", s}, {"e", 2 * s}}},
      // 0.1 + 0.3 beats 0.3, which neither case alone does.
      {"both cases of a letter add up",
       {{"q", 0.1f}, {"Q", 0.3f}, {"w", 0.3f}},
       {"q", "w"},
       {{"q", 2 * s}, {"w", -s}}},
      {"a key whose cases are one string counts twice",
       {{"1", 0.2f}, {"a", 0.3f}},
       {"1", "a"},
       {{"1", 2 * s}, {"a", -s}}},
      {"nothing scores", {{"x", 0.5f}}, {"a", "b"}, {}},
      {"no table", {}, {"a", "b"}, {}},
  };
  // Whole maps are compared, so a key that is missing from the result, or one too many, fails like
  // a wrong value.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TapAreaAdaptation::adjustments(c.probabilities, c.keys, s), c.expected);
  }
}

TEST(TapAreaAdaptationTest, TheContextIsTheLongestKnownEndOfTheWord) {
  TapAreaAdaptation adaptation;
  adaptation.setMatrix({{"", {{"t", 1}}}, {"h", {{"e", 1}}}, {"th", {{"r", 1}}}});
  struct Case {
    const char* before;
    const char* context;
  };
  // "ah" has no table of its own and falls back to "h", while "ax" falls through to the word
  // start. A full stop or digit after "th" ends the word, so the context is empty again; before
  // "th" it just marks where the word begins.
  const Case cases[] = {
      {"I saw th", "th"}, {"I saw Th", "th"}, {"I saw ah", "h"},  {"I saw ax", ""},
      {"I saw h", "h"},   {"I saw ", ""},     {"", ""},           {"saw th.", ""},
      {"saw th3", ""},    {"saw #th", "th"},  {"line\nth", "th"}, {"2th", "th"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    // Comparing addresses shows that the very entry of the matrix is returned, not a copy or
    // another table with equal contents.
    EXPECT_EQ(&adaptation.contextTable(c.before), &adaptation.matrix().at(c.context));
  }
  // Without the word start, an unknown end gives no table.
  adaptation.setMatrix({{"th", {{"r", 1}}}});
  EXPECT_TRUE(adaptation.contextTable("I saw ax").empty());
  EXPECT_TRUE(adaptation.contextTable("").empty());
}

TEST(TapAreaAdaptationTest, PadsAndAddressFieldsGetNoAdjustment) {
  TapAreaAdaptation adaptation;
  // Just the word-start table is set, which is the one that the empty text in the calls below
  // leads to.
  adaptation.setMatrix({{"", {{"a", 0.9f}, {"b", 0.1f}}}});
  const std::vector<std::string> keys{"a", "b"};
  // With two scores, 0.9 is both median and top, so "a" gets the top step and "b", below the
  // median, the negative one.
  const Adjustments adapted{{"a", 2 * s}, {"b", -s}};
  for (const auto type :
       {KeyboardType::decimalPad, KeyboardType::emailAddress, KeyboardType::numbersAndPunctuation,
        KeyboardType::asciiCapableNumberPad, KeyboardType::URL, KeyboardType::numberPad,
        KeyboardType::namePhonePad, KeyboardType::phonePad}) {
    SCOPED_TRACE(int(type));
    EXPECT_TRUE(adaptation.adjustmentsFor("", type, keys, s).empty());
  }
  for (const auto type : {KeyboardType::defaultType, KeyboardType::asciiCapable,
                          KeyboardType::twitter, KeyboardType::webSearch}) {
    SCOPED_TRACE(int(type));
    EXPECT_EQ(adaptation.adjustmentsFor("", type, keys, s), adapted);
  }
  // A host that does not answer counts as the default type.
  EXPECT_EQ(adaptation.adjustmentsFor("", std::nullopt, keys, s), adapted);
}

TEST(TapAreaAdaptationTest, TheLoaderTakesWholeFilesOfSafeLanguagesOnly) {
  platform::files::testing::TemporaryHome home;
  const fs::path root = home.path() / "bundle";
  const platform::files::Bundle bundle({root}, nlohmann::json::object());
  // Creates the language folder when needed and replaces an existing file, so each case can write
  // its own matrix.
  const auto write = [&](const std::string& language, const std::string& text) {
    fs::create_directories(root / language);
    std::ofstream(root / language / "char_probability_matrix.json") << text;
  };
  write("en", R"({"": {"t": 0.5, "a": 0.5}, "q": {"u": 1}})");
  TapAreaAdaptation adaptation;
  ASSERT_TRUE(adaptation.load(bundle, "en"));
  EXPECT_EQ(adaptation.matrix().size(), 2u);
  EXPECT_FLOAT_EQ(adaptation.matrix().at("q").at("u"), 1.0f);
  // A copy of the good matrix, to show after each refusal that the old content is still there.
  const auto loaded = adaptation.matrix();

  struct Case {
    const char* name;
    const char* language;
    const char* text;  // null: no file
  };
  const Case refused[] = {
      {"missing file", "de", nullptr},
      {"not numeric", "xa", R"({"": {"t": "0.5"}})"},
      {"too large for a float", "xb", R"({"": {"t": 1e39}})"},
      {"negative", "xc", R"({"": {"t": -0.1}})"},
      {"not an object of objects", "xd", R"({"": [0.5]})"},
      {"not JSON", "xe", R"({"": {"t": 0.5})"},
      {"an unsafe code", "../en", nullptr},
      {"an empty code", "", nullptr},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    // Cases without a text write nothing, so the load must fail on the language code or the
    // missing file alone.
    if (c.text) write(c.language, c.text);
    EXPECT_FALSE(adaptation.load(bundle, c.language));
    EXPECT_EQ(adaptation.matrix(), loaded);
    // A second object that never loaded anything shows that a refused file leaves it empty, not
    // partly filled.
    TapAreaAdaptation fresh;
    EXPECT_FALSE(fresh.load(bundle, c.language));
    EXPECT_TRUE(fresh.matrix().empty());
  }
}

}  // namespace
}  // namespace stilora
