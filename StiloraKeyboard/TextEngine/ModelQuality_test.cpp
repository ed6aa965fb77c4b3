// The generated models against the data they were made from and the text
// held out of it: corrections of known misspellings, no corrections of
// frequent correct words, completions that keep the typed prefix, and next
// words better than always offering the most frequent ones.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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

bool isLetters(const std::string& word) {
  for (char32_t s : platform::text::scalars(word))
    if (!platform::text::isLetter(s)) return false;
  return !word.empty();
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

TEST_P(ModelQuality, CompletesTheTypedWordAndBeatsTheFrequentWords) {
  const auto& language = GetParam();
  context_.languageCode = language.code;
  models_.loadPredictionModel();
  std::vector<std::string> baseline;
  for (const auto& line : lines(language.code, "prediction_unigrams.txt")) {
    std::string word = line.substr(0, line.find('\t'));
    if (baseline.size() < 3 && isLetters(word)) baseline.push_back(word);
  }
  ASSERT_EQ(baseline.size(), 3u);

  const auto heldOut = lines(language.code, "prediction_heldout.txt");
  int positions = 0, modelHits = 0, baselineHits = 0, completions = 0;
  for (const auto& line : heldOut) {
    if (positions >= 3000) break;
    const auto ws = words(line);
    std::string typed;
    for (size_t i = 0; i < ws.size(); ++i) {
      const std::string& word = ws[i];
      if (i > 0) {
        // After a space: the next word.
        const std::string input = typed + " ";
        context_.before = input;
        auto out = models_.modelPredictions(input, "", Range<CharacterPosition>(0, 0),
                                            Range<CharacterPosition>(0, 0), false);
        ++positions;
        for (const auto& prediction : out) modelHits += prediction.newString == word ? 1 : 0;
        baselineHits += std::find(baseline.begin(), baseline.end(), word) != baseline.end();
      }
      // Inside the word: every candidate keeps the typed prefix.
      const auto boundaries = platform::text::characterBoundaries(word);
      for (size_t k = 1; k + 1 < boundaries.size() && i % 3 == 0; ++k) {
        const std::string prefix = word.substr(0, boundaries[k]);
        const std::string input = typed + (i > 0 ? " " : "") + prefix;
        context_.before = input;
        auto out = models_.modelPredictions(input, prefix, before(prefix),
                                            Range<CharacterPosition>(0, 0), false);
        for (const auto& prediction : out) {
          ++completions;
          EXPECT_TRUE(prediction.newString.starts_with(prefix))
              << prediction.newString << " for " << input;
        }
      }
      typed += (i > 0 ? " " : "") + word;
    }
  }
  EXPECT_GT(completions, 1000);
  ASSERT_GE(positions, 1000);
  EXPECT_GT(modelHits, baselineHits) << "of " << positions << " next words";
  std::cout << language.code << ": next word in the top 3 for " << modelHits << " of " << positions
            << " (the three most frequent words: " << baselineHits << ")\n";
}

INSTANTIATE_TEST_SUITE_P(EveryLanguage, ModelQuality,
                         ::testing::Values(Language{"en", "I think that we should"},
                                           Language{"de", "Ich glaube dass wir"},
                                           Language{"es", "Creo que ahora tenemos"}),
                         [](const auto& info) { return info.param.code; });

}  // namespace
}  // namespace stilora
