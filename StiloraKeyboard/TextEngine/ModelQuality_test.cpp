// The generated models against the data they were made from and the text
// held out of it: corrections of known misspellings, no corrections of
// frequent correct words, completions that keep the typed prefix, scores
// that are probabilities, and next words and keystroke savings better than
// the earlier lookup model's and than the most frequent words'.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "StiloraKeyboard/TextEngine/KeystrokeSavings.h"
#include "StiloraKeyboard/TextEngine/OnDeviceModels.h"
#include "StiloraKeyboard/TextEngine/testing/FakeTextEngineContext.h"
#include "platform/text/CharClass.h"
#include "platform/text/Graphemes.h"

namespace stilora {
namespace {

namespace fs = std::filesystem;
using keyboardkit::CharacterPosition;
using keyboardkit::Range;

std::vector<std::string> lines(const std::string& language, const std::string& name) {
  std::ifstream in(fs::path(STILORA_MODELS_TESTDATA) / language / name);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

Range<CharacterPosition> before(const std::string& word) {
  return {-static_cast<int64_t>(platform::text::characterCount(word)), 0};
}

struct Language {
  std::string code;
  std::string shortSentence;
  friend void PrintTo(const Language& language, std::ostream* out) { *out << language.code; }
};

class ModelQuality : public ::testing::TestWithParam<Language> {
 protected:
  testing::FakeTextEngineContext context_;
  OnDeviceModels models_{context_, [](const std::string& line) { ADD_FAILURE() << line; }};
};

TEST_P(ModelQuality, CorrectsKnownMisspellingsAndLeavesFrequentWords) {
  const auto& language = GetParam();
  context_.languageCode = language.code;
  models_.loadCorrectionModel();
  const auto pairs = lines(language.code, "correction_pairs.tsv");
  ASSERT_GE(pairs.size(), 500u);
  int corrected = 0;
  for (size_t i = 0; i < 500; ++i) {
    const std::string& line = pairs[i * (pairs.size() / 500)];
    const std::string wrong = line.substr(0, line.find('\t'));
    const std::string right = line.substr(line.find('\t') + 1);
    const std::string text = language.shortSentence + " " + wrong;
    context_.before = text;
    auto out = models_.modelCorrections(text, wrong, before(wrong),
                                        TextReplacementAnchor::relativeToCursor, false);
    if (!out.empty() && out.front().newString == right) {
      ++corrected;
    } else if (i % 50 == 0) {
      ADD_FAILURE() << "not corrected: " << wrong << " -> " << right;
    }
  }
  EXPECT_GE(corrected, 475) << "of 500";

  const auto frequent = lines(language.code, "frequent_words.txt");
  ASSERT_EQ(frequent.size(), 1000u);
  int untouched = 0;
  for (const auto& word : frequent) {
    const std::string text = language.shortSentence + " " + word;
    context_.before = text;
    auto out = models_.modelCorrections(text, word, before(word),
                                        TextReplacementAnchor::relativeToCursor, false);
    if (out.empty()) ++untouched;
  }
  EXPECT_GE(untouched, 990) << "of 1000";
  std::cout << language.code << ": " << corrected << " of 500 misspellings corrected, " << untouched
            << " of 1000 frequent words left alone\n";
}

// Suggestions of one predictor for the text before the cursor.
using Predict =
    std::function<std::vector<std::string>(const std::string& text, const std::string& prefix)>;

// The most frequent training words with the typed prefix.
class UnigramBaseline {
 public:
  explicit UnigramBaseline(const std::string& language) {
    for (const auto& line : lines(language, "unigram_counts.tsv"))
      words_.push_back(line.substr(0, line.find('\t')));
  }
  std::vector<std::string> operator()(const std::string&, const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& word : words_) {
      if (out.size() == 3) break;
      if (word.starts_with(prefix)) out.push_back(word);
    }
    return out;
  }
  size_t size() const { return words_.size(); }

 private:
  std::vector<std::string> words_;
};

struct NextWordScore {
  int positions = 0;
  int topThree = 0;
  double percent() const { return 100.0 * topThree / std::max(1, positions); }
};

// Next words (after a space) of held-out lines in the top three.
NextWordScore nextWords(const std::vector<std::string>& heldOut, const Predict& predict) {
  NextWordScore score;
  for (const auto& line : heldOut) {
    const auto ws = words(line);
    std::string typed = ws.empty() ? "" : ws[0];
    for (size_t i = 1; i < ws.size(); ++i) {
      ++score.positions;
      for (const auto& candidate : predict(typed + " ", ""))
        if (candidate == ws[i]) ++score.topThree;
      typed += " " + ws[i];
    }
  }
  return score;
}

TEST_P(ModelQuality, PredictsHeldOutTextBetterThanTheLookupModelAndWordFrequencies) {
  const auto& language = GetParam();
  context_.languageCode = language.code;
  models_.loadPredictionModel();
  ASSERT_TRUE(models_.predictionModel().interpreter);

  testing::FakeTextEngineContext earlierContext;
  earlierContext.languageCode = language.code;
  earlierContext.resources = platform::files::Bundle(
      {fs::path(STILORA_MODELS_TESTDATA) / "baseline"}, nlohmann::json::object());
  OnDeviceModels earlier{earlierContext, [](const std::string& line) { ADD_FAILURE() << line; }};
  earlier.loadPredictionModel();
  ASSERT_TRUE(earlier.predictionModel().interpreter);
  const UnigramBaseline unigram(language.code);
  ASSERT_GE(unigram.size(), 1000u);

  auto heldOut = lines(language.code, "prediction_heldout.txt");
  heldOut.resize(std::min<size_t>(heldOut.size(), 400));
  ASSERT_GE(heldOut.size(), 400u);
  const Predict predictors[] = {modelSuggestions(models_, context_),
                                modelSuggestions(earlier, earlierContext), std::cref(unigram)};
  const char* names[] = {"trigram model", "lookup model", "word frequencies"};
  NextWordScore next[3];
  KeystrokeCount keys[3];
  for (int i = 0; i < 3; ++i) {
    next[i] = nextWords(heldOut, predictors[i]);
    keys[i] = countKeystrokes(heldOut, predictors[i]);
    std::cout << language.code << " " << names[i] << ": next word in the top three "
              << next[i].percent() << " % of " << next[i].positions << ", keystroke savings "
              << keys[i].savings() << " %, " << keys[i].predictedBeforeFirstLetter()
              << " % of words before their first letter, " << keys[i].keysPerWord()
              << " keys a word\n";
  }
  EXPECT_GT(next[0].topThree, next[1].topThree);
  EXPECT_GT(next[0].topThree, next[2].topThree);
  EXPECT_GT(keys[0].savings(), keys[1].savings());
  EXPECT_GT(keys[0].savings(), keys[2].savings());
}

// Inside a word every candidate keeps the typed prefix; the scores are
// probabilities of the next word: three of them never add up to more than
// one, and on held-out text the first candidate is right about as often as
// its score says.
TEST_P(ModelQuality, CompletionsKeepThePrefixAndScoresAreProbabilities) {
  const auto& language = GetParam();
  context_.languageCode = language.code;
  models_.loadPredictionModel();
  auto heldOut = lines(language.code, "prediction_heldout.txt");
  heldOut.resize(std::min<size_t>(heldOut.size(), 300));
  int completions = 0, firsts = 0;
  double expected = 0, right = 0;
  for (const auto& line : heldOut) {
    const auto ws = words(line);
    std::string typed;
    for (size_t i = 0; i < ws.size(); ++i) {
      const std::string& word = ws[i];
      if (i > 0) {
        const std::string input = typed + " ";
        context_.before = input;
        auto out = models_.modelPredictions(input, "", Range<CharacterPosition>(0, 0),
                                            Range<CharacterPosition>(0, 0), false);
        double sum = 0;
        for (const auto& p : out) sum += p.score.value_or(0);
        EXPECT_LE(sum, 1.0001) << "after " << input;
        if (!out.empty()) {
          ++firsts;
          expected += out.front().score.value_or(0);
          right += out.front().newString == word ? 1 : 0;
        }
      }
      const auto boundaries = platform::text::characterBoundaries(word);
      for (size_t k = 1; k + 1 < boundaries.size() && i % 3 == 0; ++k) {
        const std::string prefix = word.substr(0, boundaries[k]);
        const std::string input = typed + (i > 0 ? " " : "") + prefix;
        context_.before = input;
        for (const auto& prediction : models_.modelPredictions(
                 input, prefix, before(prefix), Range<CharacterPosition>(0, 0), false)) {
          ++completions;
          EXPECT_TRUE(prediction.newString.starts_with(prefix))
              << prediction.newString << " for " << input;
        }
      }
      typed += (i > 0 ? " " : "") + word;
    }
  }
  EXPECT_GT(completions, 500);
  ASSERT_GE(firsts, 500);
  // Calibrated: observed hits within a factor of 1.5 of the predicted ones.
  EXPECT_GT(right, expected / 1.5);
  EXPECT_LT(right, expected * 1.5);
  std::cout << language.code << ": first next-word candidate right " << right << " times of "
            << firsts << ", its scores expected " << expected << "\n";
}

INSTANTIATE_TEST_SUITE_P(EveryLanguage, ModelQuality,
                         ::testing::Values(Language{"en", "I think that we should"},
                                           Language{"de", "Ich glaube dass wir"},
                                           Language{"es", "Creo que ahora tenemos"}),
                         [](const auto& info) { return info.param.code; });

}  // namespace
}  // namespace stilora
