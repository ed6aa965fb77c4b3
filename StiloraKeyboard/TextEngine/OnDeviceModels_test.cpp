/*
 * Runs the on-device models against tiny fixture models whose answers each test fixes in advance,
 * so the expected suggestions can be worked out by hand. A test writes a model, its vocabulary and
 * its configuration under a temporary directory that the fake context serves as its bundle, loads
 * them, and then asks for suggestions. Files must be written before the load that should see them.
 * Language, shift state, host text and profanity list are set on the fake context before the call
 * that depends on them. Reports of failed loads are collected in a vector instead of being
 * printed.
 */
#include "StiloraKeyboard/TextEngine/OnDeviceModels.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <set>
#include <thread>

#include "StiloraKeyboard/TextEngine/testing/FakeTextEngineContext.h"
#include "StiloraKeyboard/TextEngine/testing/FixtureModels.h"
#include "platform/files/Bundle.h"

namespace stilora {
namespace {

namespace fs = std::filesystem;
using keyboardkit::CharacterPosition;
using keyboardkit::Range;
using testing::FixtureResources;

// An entry's position is its id, and id 0 separates the candidates in a model's answer. With
// scores -1 and -2 the ids 1, 0, 3 give "the" at -1 and "ten" at -2, while 8, 4 with no 0 between
// them make the single candidate " cats". Reordering entries changes what the id lists in the
// tests mean.
const std::vector<std::string> kVocabulary = {
    "<EOS>_",  // 0
    "the_",    // 1
    "teh_",    // 2
    "ten_",    // 3
    "cats_",   // 4
    "like_",   // 5
    "DAMN_",   // 6
    "thier_",  // 7
    " _",      // 8
    "hello_",  // 9
    "world_",  // 10
    "t#e_",    // 11
};

// A model that always answers `ids` with `scores`.
FixtureResources fixture(std::vector<int32_t> ids, std::vector<float> scores) {
  // The configuration keeps the fixture's defaults; a test that needs other allowed characters or
  // another input length changes the returned copy before writing it.
  FixtureResources out;
  out.outputs = {8, std::move(ids), std::move(scores)};
  out.vocabulary = kVocabulary;
  return out;
}

// GoogleTest builds a new object for each test, so no loaded model, console line or context
// setting carries over from one test to the next.
class OnDeviceModelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run in parallel processes out of each
    // other's directories.
    root_ = fs::temp_directory_path() /
            ("ondevice-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(root_);
    context_.resources = platform::files::Bundle::atPath(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  void write(const std::string& kind, const FixtureResources& resources,
             const std::string& language = "en") {
    testing::writeFixtureResources(root_, language, kind, resources);
  }
  static Range<CharacterPosition> range(int64_t lower, int64_t upper) { return {lower, upper}; }

  fs::path root_;
  testing::FakeTextEngineContext context_;
  std::vector<std::string> console_;
  // Must stay declared after the context and the console: it refers to both, and members are built
  // in order and destroyed in reverse.
  OnDeviceModels models_{context_, [this](const std::string& line) { console_.push_back(line); }};
};

struct LoadCase {
  const char* name;
  FixtureResources resources;
  // Which of the model's three values must be present after the load.
  bool interpreter, encoder, configuration;
  std::string console;  // the start of the one line printed, if any
};

// Each case copies the good set and breaks one thing, so a wrong result points at that one cause.
// The kind is passed in because it is part of the expected console line.
std::vector<LoadCase> loadCases(const std::string& kind) {
  auto good = fixture({1}, {0});
  auto noModel = good;
  // The good set is written to the same directory just before this one, so a file left out here
  // also has to be gone from disk for the case to test a missing file.
  noModel.writeModel = false;
  auto noVocabulary = good;
  noVocabulary.writeVocabulary = false;
  auto noConfiguration = good;
  noConfiguration.writeConfiguration = false;
  auto flex = good;
  flex.outputs.flexOperator = true;
  auto garbled = good;
  // The one partial outcome: interpreter and configuration stay, only the encoder is absent, and
  // nothing is printed.
  garbled.garbledVocabulary = true;
  auto badConfiguration = good;
  // Valid JSON that lacks keys, whereas the next case does not parse at all; both must end in the
  // same kind of report.
  badConfiguration.configurationText = R"({"input_length": 8, "mask_symbol": "#"})";
  auto notJson = good;
  notJson.configurationText = "input_length: 8";
  return {
      {"all three files", good, true, true, true, ""},
      {"model missing", noModel, false, false, false, ""},
      {"vocabulary missing", noVocabulary, false, false, false, ""},
      {"configuration missing", noConfiguration, false, false, false, ""},
      {"a Flex operator", flex, false, false, false, "Cant initialize " + kind + " model: "},
      {"a vocabulary that cannot be deciphered", garbled, true, false, true, ""},
      {"a configuration without all keys", badConfiguration, false, false, false,
       "Cant read " + kind + " model configuration: "},
      {"a configuration that is no JSON", notJson, false, false, false,
       "Cant read " + kind + " model configuration: "},
  };
}

TEST_F(OnDeviceModelsTest, LoadsEachModelOrNothing) {
  for (std::string kind : {"correction", "prediction"}) {
    for (const auto& c : loadCases(kind)) {
      SCOPED_TRACE(kind + ": " + c.name);
      // Every case starts from a good load: what a failure leaves behind
      // shows.
      write(kind, fixture({1}, {0}));
      kind == "correction" ? models_.loadCorrectionModel() : models_.loadPredictionModel();
      write(kind, c.resources);
      // Only the second load may count towards the expected console output.
      console_.clear();
      kind == "correction" ? models_.loadCorrectionModel() : models_.loadPredictionModel();
      const auto& model =
          kind == "correction" ? models_.correctionModel() : models_.predictionModel();
      EXPECT_EQ(model.interpreter != nullptr, c.interpreter);
      EXPECT_EQ(model.encoder != nullptr, c.encoder);
      EXPECT_EQ(model.configuration.has_value(), c.configuration);
      if (c.console.empty()) {
        EXPECT_TRUE(console_.empty());
      } else {
        // Fatal on purpose of the index below: with no line printed, reading the first one would
        // be out of bounds.
        ASSERT_EQ(console_.size(), 1u);
        EXPECT_TRUE(console_[0].starts_with(c.console)) << console_[0];
      }
    }
  }
}

// A failed load clears only the model it was asked to load. The prediction model is replaced by
// one with a Flex operator, and the correction model loaded earlier must survive that.
TEST_F(OnDeviceModelsTest, ModelsOfOneKindLeaveTheOtherAlone) {
  write("correction", fixture({1}, {0}));
  write("prediction", fixture({1}, {0}));
  models_.loadCorrectionModel();
  models_.loadPredictionModel();
  auto flex = fixture({1}, {0});
  flex.outputs.flexOperator = true;
  write("prediction", flex);
  models_.loadPredictionModel();
  EXPECT_TRUE(models_.correctionModel().interpreter);
  EXPECT_FALSE(models_.predictionModel().interpreter);
}

TEST_F(OnDeviceModelsTest, ALanguageChangeLoadsThatLanguagesFiles) {
  auto english = fixture({1}, {0});
  english.configuration.allowedCharacters = "'";
  auto german = fixture({1}, {0});
  german.configuration.allowedCharacters = "-";
  write("prediction", english, "en");
  write("prediction", german, "de");
  models_.loadPredictionModel();
  EXPECT_EQ(models_.predictionAllowedCharacters(), "'");
  context_.languageCode = "de";
  models_.loadPredictionModel();
  EXPECT_EQ(models_.predictionAllowedCharacters(), "-");
  // A German configuration that cannot be read leaves nothing of English.
  german.configurationText = "{}";
  write("prediction", german, "de");
  // Loading English again puts its allowed characters back in place, so the failing German load
  // that follows has something of English to erase.
  context_.languageCode = "en";
  models_.loadPredictionModel();
  context_.languageCode = "de";
  models_.loadPredictionModel();
  // The published copy is checked along with the model, since a reader on another thread sees only
  // the copy.
  EXPECT_EQ(models_.predictionAllowedCharacters(), "");
  EXPECT_FALSE(models_.predictionModel().interpreter);
}

// The predictions queue switches languages while the main thread reads the
// allowed characters: each read is one language's whole value. Meant for the
// ThreadSanitizer tree too, where a race fails the run.
TEST_F(OnDeviceModelsTest, TheMainThreadReadsAPublishedConfiguration) {
  auto english = fixture({1}, {0});
  // Both values are two characters long and share none, so a mixture of the two languages would
  // equal neither.
  english.configuration.allowedCharacters = "'’";
  auto german = fixture({1}, {0});
  german.configuration.allowedCharacters = "-ß";
  write("prediction", english, "en");
  write("prediction", german, "de");
  // A first load before the thread starts means the reader never meets the empty value that stands
  // for no configuration.
  models_.loadPredictionModel();
  std::atomic<bool> done{false};
  std::thread loader([&] {
    for (int i = 0; i < 40; ++i) {
      // While the loader runs, only it may touch the context and load; the main thread keeps to
      // the published values. The last round has i = 39, which is odd, so English is the language
      // left at the end.
      context_.languageCode = i % 2 == 0 ? "de" : "en";
      models_.loadPredictionModel();
    }
    done = true;
  });
  std::set<std::string> seen;
  while (!done.load()) {
    seen.insert(models_.predictionAllowedCharacters());
    // The shared pointer keeps this configuration alive while it is read, even if the loader
    // publishes another one in the meantime.
    if (auto configuration = models_.publishedPredictionConfiguration()) {
      seen.insert(configuration->allowedCharacters);
    }
  }
  // Joining comes before the checks, so the final read below sees the last load completed.
  loader.join();
  for (const auto& value : seen) EXPECT_TRUE(value == "'’" || value == "-ß") << value;
  EXPECT_EQ(models_.predictionAllowedCharacters(), "'’");
}

TEST_F(OnDeviceModelsTest, Corrections) {
  struct Case {
    const char* name;
    std::vector<int32_t> ids;
    std::vector<float> scores;
    std::optional<std::string> context, word;
    std::optional<Range<CharacterPosition>> range;
    bool startsSentence = false;
    testing::FakeTextEngineContext::Shift shift = testing::FakeTextEngineContext::Shift::none;
    // The expected new strings with the raw model scores; suggestions carry the exponential of
    // these, so -1 is expected as about 0.368.
    std::vector<std::pair<std::string, float>> corrections;
  };
  using Shift = testing::FakeTextEngineContext::Shift;
  // The three characters before the cursor, which is where "teh" stands in the host text.
  const auto r = range(-3, 0);
  // The order of the ids matters in the tie cases: 3, 0, 1 with equal scores yields nothing
  // because "ten" comes first and equals the word, while taking the later candidate as best would
  // have let suggestions through. In the mask cases "t$e" reaches the model as "t#e", so that
  // answer counts as the word itself when it is best and is dropped when it is not. In "t#h" the
  // user typed the symbol, so a candidate containing it is kept.
  const Case cases[] = {
      {"candidates in model order",
       {1, 0, 3},
       {-1, -2},
       "I saw teh",
       "teh",
       r,
       false,
       Shift::none,
       {{"the", -1}, {"ten", -2}}},
      {"best equal to the word: nothing, whatever the others",
       {3, 0, 1},
       {0, -1},
       "I saw ten",
       "ten",
       r,
       false,
       Shift::none,
       {}},
      {"best equal to the context: nothing",
       {1, 0, 3},
       {0, -1},
       "the",
       "th",
       r,
       false,
       Shift::none,
       {}},
      {"tied best: the earlier one counts",
       {1, 0, 3},
       {-1, -1},
       "I saw teh",
       "teh",
       r,
       false,
       Shift::none,
       {{"the", -1}, {"ten", -1}}},
      {"tied best equal to the word",
       {3, 0, 1},
       {-1, -1},
       "I saw ten",
       "ten",
       r,
       false,
       Shift::none,
       {}},
      {"capitalised at a sentence start",
       {1},
       {0},
       "teh",
       "teh",
       r,
       true,
       Shift::none,
       {{"The", 0}}},
      {"the shift state applies",
       {1},
       {0},
       "I saw teh",
       "teh",
       r,
       false,
       Shift::caps,
       {{"THE", 0}}},
      {"profanity in any case is dropped",
       {6, 0, 1},
       {0, -1},
       "I saw teh",
       "teh",
       r,
       false,
       Shift::none,
       {{"the", -1}}},
      {"a misspelled candidate is dropped",
       {7, 0, 1},
       {0, -1},
       "I saw teh",
       "teh",
       r,
       false,
       Shift::none,
       {{"the", -1}}},
      {"best equal to the masked word: nothing",
       {11, 0, 1},
       {0, -1},
       "I saw t$e",
       "t$e",
       r,
       false,
       Shift::none,
       {}},
      {"a candidate with the mask symbol for a masked character is dropped",
       {1, 0, 11},
       {0, -1},
       "I saw t$e",
       "t$e",
       r,
       false,
       Shift::none,
       {{"the", 0}}},
      {"a mask symbol from the context is dropped too",
       {11, 0, 1},
       {0, -1},
       "I saw (teh",
       "teh",
       r,
       false,
       Shift::none,
       {{"the", -1}}},
      {"the symbol the user typed stays",
       {1, 0, 11},
       {0, -1},
       "I saw t#h",
       "t#h",
       r,
       false,
       Shift::none,
       {{"the", 0}, {"t#e", -1}}},
      {"no context", {1}, {0}, std::nullopt, "teh", r, false, Shift::none, {}},
      {"no word", {1}, {0}, "I saw teh", std::nullopt, r, false, Shift::none, {}},
      {"no range", {1}, {0}, "I saw teh", "teh", std::nullopt, false, Shift::none, {}},
  };
  // The host text stays the same for all cases, and the suggestions' context is built from it, not
  // from the sentence passed as an argument.
  context_.before = "I saw teh";
  context_.after = " there";
  // The list is in lower case while the vocabulary has "DAMN", so the case that drops it depends
  // on the candidate being lower-cased first.
  context_.profanity = {"damn"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write("correction", fixture(c.ids, c.scores));
    models_.loadCorrectionModel();
    // Set in every round, so the capitals of one case do not leak into the next.
    context_.shift = c.shift;
    const auto out = models_.modelCorrections(
        c.context, c.word, c.range, TextReplacementAnchor::relativeToCursor, c.startsSentence);
    ASSERT_EQ(out.size(), c.corrections.size());
    for (size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(out[i].newString, c.corrections[i].first);
      EXPECT_FLOAT_EQ(*out[i].score, std::exp(c.corrections[i].second));
      EXPECT_EQ(out[i].previousString, *c.word);
      EXPECT_EQ(out[i].previousRange, *c.range);
      EXPECT_EQ(out[i].replacementAnchor, TextReplacementAnchor::relativeToCursor);
      EXPECT_EQ(out[i].type, TextReplacementType::localCorrection());
      EXPECT_EQ(out[i].context, "I saw teh there");
      EXPECT_EQ(out[i].cursorInContext, keyboardkit::CursorPosition(9));
      EXPECT_EQ(out[i].rangeInContext(), range(6, 9));
    }
  }
}

TEST_F(OnDeviceModelsTest, ACorrectionOfTheSelectionKeepsNoCursor) {
  write("correction", fixture({1}, {0}));
  models_.loadCorrectionModel();
  context_.before = "I saw ";
  context_.selected = "teh";
  // With this anchor the range counts from the start of the selection, so 0 to 3 covers the whole
  // of "teh".
  const auto out = models_.modelCorrections("I saw teh", "teh", range(0, 3),
                                            TextReplacementAnchor::replaceSelection, false);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].newString, "the");
  EXPECT_EQ(out[0].context, "I saw teh");
  EXPECT_FALSE(out[0].cursorInContext);
}

TEST_F(OnDeviceModelsTest, NothingWithoutAWorkingModel) {
  write("correction", fixture({1}, {0}));
  auto garbled = fixture({1}, {0});
  garbled.garbledVocabulary = true;
  write("prediction", garbled);
  models_.loadCorrectionModel();
  models_.loadPredictionModel();
  context_.before = "I saw teh";
  EXPECT_FALSE(models_.predictionModel().encoder);
  EXPECT_TRUE(models_.modelPredictions("I saw", "saw", range(-3, 0), range(0, 0), false).empty());
  // A model whose input is not `inputLength` ids fails every run.
  auto wrongLength = fixture({1}, {0});
  // Only the configuration changes; the model itself still takes its old number of ids. Loading
  // therefore succeeds and the mismatch shows up when the model is run.
  wrongLength.configuration.inputLength = 9;
  write("correction", wrongLength);
  models_.loadCorrectionModel();
  // Makes sure the empty result below comes from the failed run and not from a failed load.
  EXPECT_TRUE(models_.correctionModel().interpreter);
  EXPECT_TRUE(models_
                  .modelCorrections("I saw teh", "teh", range(-3, 0),
                                    TextReplacementAnchor::relativeToCursor, false)
                  .empty());
}

TEST_F(OnDeviceModelsTest, Predictions) {
  struct Case {
    const char* name;
    std::vector<int32_t> ids;
    std::optional<std::string> input, word;
    std::optional<Range<CharacterPosition>> wordRange;
    bool startsSentence = false;
    // new string, inserting
    std::vector<std::pair<std::string, bool>> predictions;
  };
  // A trailing "$" is how an emoji appears in the input, so a typed dollar sign gets the same
  // treatment: the word is inserted with a leading space, which is not added after white space.
  // Where the word range is also 0 to 0, inserting and replacing give the same range; the cases
  // with -2 to 0 and -1 to 0 tell them apart.
  const Case cases[] = {
      {"after a space: inserted",
       {4, 0, 5},
       "I like ",
       "",
       range(0, 0),
       false,
       {{"cats", true}, {"like", true}}},
      {"inside a word: replacing it", {5}, "I li", "li", range(-2, 0), false, {{"like", false}}},
      {"a candidate starting with a space is inserted",
       {8, 4},
       "I li",
       "li",
       range(-2, 0),
       false,
       {{" cats", true}}},
      {"after an emoji: inserted with a space",
       {4},
       "Nice $",
       "",
       range(0, 0),
       false,
       {{" cats", true}}},
      {"after a typed dollar sign too",
       {4},
       "costs $",
       "$",
       range(-1, 0),
       false,
       {{" cats", true}}},
      {"a sentence start inside a word: capitalised",
       {5},
       "li",
       "li",
       range(-2, 0),
       true,
       {{"Like", false}}},
      {"a sentence start after a space: as it is",
       {4},
       "Hi. ",
       "",
       range(0, 0),
       true,
       {{"cats", true}}},
      {"no input", {4}, std::nullopt, "li", range(-2, 0), false, {}},
      {"no word range", {4}, "I li", "li", std::nullopt, false, {}},
  };
  context_.before = "I li";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // There may be more scores than candidates. Candidate i is expected to have the score -1 - i,
    // which the loop below relies on.
    auto resources = fixture(c.ids, {-1, -2, -3});
    resources.configuration.allowedCharacters = "abcdefghijklmnopqrstuvwxyzIN $'-";
    write("prediction", resources);
    models_.loadPredictionModel();
    // An empty range at the cursor: nothing is replaced there.
    const auto insertion = range(0, 0);
    const auto out =
        models_.modelPredictions(c.input, c.word, c.wordRange, insertion, c.startsSentence);
    ASSERT_EQ(out.size(), c.predictions.size());
    for (size_t i = 0; i < out.size(); ++i) {
      const bool inserting = c.predictions[i].second;
      EXPECT_EQ(out[i].newString, c.predictions[i].first);
      EXPECT_EQ(out[i].previousRange, inserting ? insertion : *c.wordRange);
      // An insertion has no previous string, so the current word, such as "li", stays in the text.
      EXPECT_EQ(out[i].previousString, inserting ? "" : *c.word);
      EXPECT_EQ(out[i].type, TextReplacementType::localPrediction());
      EXPECT_EQ(out[i].replacementAnchor, TextReplacementAnchor::relativeToCursor);
      EXPECT_FLOAT_EQ(*out[i].score, std::exp(-1.0f - static_cast<float>(i)));
      EXPECT_EQ(out[i].context, "I li");
      EXPECT_EQ(out[i].cursorInContext, keyboardkit::CursorPosition(4));
    }
  }
}

// The call says that no sentence starts here, so the capital can come only from the shift state.
TEST_F(OnDeviceModelsTest, PredictionsFollowTheShiftState) {
  write("prediction", fixture({4}, {0}));
  models_.loadPredictionModel();
  context_.before = "I li";
  context_.shift = testing::FakeTextEngineContext::Shift::shift;
  auto out = models_.modelPredictions("I li", "li", range(-2, 0), range(0, 0), false);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].newString, "Cats");
}

TEST_F(OnDeviceModelsTest, ProfanityInAnyCase) {
  context_.profanity = {"damn", "heck"};
  struct Case {
    std::string text;
    bool profane;
  };
  // Whole words are compared, so "damnation" passes although it begins with a listed word. Tabs
  // and repeated spaces separate words too, and an empty text has no word to match.
  const Case cases[] = {
      {"damn", true}, {"DAMN it", true}, {"  oh\tHeck ", true}, {"damnation", false}, {"", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(models_.containsProfanity(c.text), c.profane) << c.text;
    // The texts without profanity must also pass the spelling check, the empty one included, for
    // the two answers to be opposites.
    EXPECT_EQ(models_.isAcceptableModelOutput({c.text, 1}), !c.profane) << c.text;
  }
}

TEST_F(OnDeviceModelsTest, SpellingInTheCurrentLanguage) {
  struct Case {
    std::string language, text;
    bool accepted;
  };
  // One misspelled word is enough to reject a text: "alot of" fails although "of" is correct.
  const Case cases[] = {
      {"en", "house", true}, {"en", "hosue", false},   {"de", "Haus", true},
      {"de", "Hasu", false}, {"es", "casa", true},     {"es", "csaa", false},
      {"en", "a lot", true}, {"en", "alot of", false},
  };
  for (const auto& c : cases) {
    // No model is loaded in this test; the check takes the language from the context at the time
    // of the call.
    context_.languageCode = c.language;
    EXPECT_EQ(models_.isAcceptableModelOutput({c.text, 1}), c.accepted) << c.language << c.text;
  }
}

}  // namespace
}  // namespace stilora
