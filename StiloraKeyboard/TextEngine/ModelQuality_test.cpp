// The generated models against text and misspellings no generator read:
// corrections of held-out misspellings better than the earlier lookup
// model's, no corrections of correct words, completions that keep the typed prefix, scores
// that are probabilities, and next words and keystroke savings better than
// the earlier lookup model's and than the most frequent words'.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "StiloraKeyboard/TextEngine/KeystrokeSavings.h"
#include "StiloraKeyboard/TextEngine/OnDeviceModels.h"
#include "StiloraKeyboard/TextEngine/testing/FakeTextEngineContext.h"
#include "platform/spellcheck/SpellChecker.h"
#include "platform/spellcheck/testing/HeldOut.h"
#include "platform/text/CaseMap.h"
#include "platform/text/CharClass.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Utf16.h"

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
  // Held-out misspellings corrected, in percent, at least: codespell's
  // list holds mostly technical words beyond everyday text.
  double correctedAtLeast;
  // Held-out next words in the top three and keystroke savings, in percent,
  // at least: what the models learnt from the fortunes alone reached (above
  // it where other sources were added to them).
  double topThreeAtLeast;
  double savingsAtLeast;
  std::vector<std::string> correctSentences;
  friend void PrintTo(const Language& language, std::ostream* out) { *out << language.code; }
};

class ModelQuality : public ::testing::TestWithParam<Language> {
 protected:
  testing::FakeTextEngineContext context_;
  OnDeviceModels models_{context_, [](const std::string& line) { ADD_FAILURE() << line; }};
};

struct Slip {
  std::string typo;
  std::string meant;
};

// Misspellings no generator read: for English codespell's held-out fifth
// (words of letters whose misspelling Hunspell rejects), every tenth; for
// German and Spanish the everyday typos written for the spell checker's
// guesses.
std::vector<Slip> heldOutSlips(const std::string& language) {
  std::vector<Slip> out;
  if (language != "en") {
    const char* source = std::getenv("STILORA_SOURCE_DIR");
    std::ifstream in(fs::path(source ? source : ".") / "platform/spellcheck/testing" /
                     ("typos_" + language + ".tsv"));
    for (std::string line; std::getline(in, line);)
      if (auto tab = line.find('\t'); tab != std::string::npos)
        out.push_back({line.substr(0, tab), line.substr(tab + 1)});
    return out;
  }
  std::ifstream in("/usr/lib/python3/dist-packages/codespell_lib/data/dictionary.txt");
  platform::spellcheck::SpellChecker checker;
  const auto real = [&](const std::string& word) {
    return !checker.rangeOfMisspelledWord(word, {0, platform::text::utf16Length(word)}, 0, false,
                                          "en");
  };
  size_t seen = 0;
  for (std::string line; std::getline(in, line);) {
    const auto arrow = line.find("->");
    if (arrow == std::string::npos) continue;
    Slip slip{line.substr(0, arrow), line.substr(arrow + 2)};
    if (!platform::spellcheck::testing::isHeldOutMisspelling(slip.typo)) continue;
    const auto letters = [](const std::string& word) {
      return !word.empty() &&
             word.find_first_not_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos;
    };
    if (!letters(slip.typo) || !letters(slip.meant) || seen++ % 10 != 0) continue;
    if (!real(slip.typo) && real(slip.meant)) out.push_back(slip);
  }
  return out;
}

// The first correction of the models for `word` typed after `sentence`
// (alone, starting a sentence, when `sentence` is empty), with its score;
// empty when they offer none.
struct Correction {
  std::string text;
  double score = 0;
};

Correction firstCorrection(OnDeviceModels& models, testing::FakeTextEngineContext& context,
                           const std::string& sentence, const std::string& word) {
  const std::string text = sentence.empty() ? word : sentence + " " + word;
  context.before = text;
  auto out = models.modelCorrections(text, word, before(word),
                                     TextReplacementAnchor::relativeToCursor, sentence.empty());
  if (out.empty()) return {};
  return {out.front().newString, out.front().score.value_or(0)};
}

TEST_P(ModelQuality, CorrectsHeldOutMisspellingsMoreOftenThanTheLookupModel) {
  const auto& language = GetParam();
  context_.languageCode = language.code;
  models_.loadCorrectionModel();
  ASSERT_TRUE(models_.correctionModel().interpreter);
  testing::FakeTextEngineContext earlierContext;
  earlierContext.languageCode = language.code;
  earlierContext.resources = platform::files::Bundle(
      {fs::path(STILORA_MODELS_TESTDATA) / "baseline"}, nlohmann::json::object());
  OnDeviceModels earlier{earlierContext, [](const std::string& line) { ADD_FAILURE() << line; }};
  earlier.loadCorrectionModel();
  ASSERT_TRUE(earlier.correctionModel().interpreter);

  const auto slips = heldOutSlips(language.code);
  ASSERT_GE(slips.size(), 60u);
  size_t corrected = 0, earlierCorrected = 0;
  double expected = 0;
  std::string missed;
  for (const auto& slip : slips) {
    const auto correction = firstCorrection(models_, context_, language.shortSentence, slip.typo);
    const bool right = correction.text == slip.meant;
    corrected += right;
    expected += correction.score;
    earlierCorrected +=
        firstCorrection(earlier, earlierContext, language.shortSentence, slip.typo).text ==
        slip.meant;
    if (!right && missed.size() < 300) missed += " " + slip.typo + "->" + slip.meant;
  }
  const auto percent = [&](size_t n) { return 100.0 * static_cast<double>(n) / slips.size(); };
  std::cout << language.code << ": of " << slips.size() << " held-out misspellings "
            << percent(corrected) << " % corrected (the scores expected " << expected
            << "), the lookup model " << percent(earlierCorrected) << " %; missed:" << missed
            << "\n";
  EXPECT_GT(corrected, earlierCorrected);
  EXPECT_GE(percent(corrected), language.correctedAtLeast);
}

// The slips the correction model knows fall anywhere in the word, as real
// slips do, not mostly at its start: of the misspellings of the same word
// that differ from it at one place or by one letter, each third of the
// word holds at least a fifth.
TEST_P(ModelQuality, KnowsSlipsAllOverTheWord) {
  const auto& language = GetParam();
  const auto sample = lines(language.code, "correction_typos.tsv");
  ASSERT_GE(sample.size(), 5000u);
  size_t thirds[3] = {0, 0, 0};
  for (const auto& line : sample) {
    // Where the slip is, whatever the case of the first letter.
    const std::string typoText = platform::text::lowercased(line.substr(0, line.find('\t')));
    const std::string meantText = platform::text::lowercased(line.substr(line.find('\t') + 1));
    const auto typo = platform::text::characters(typoText);
    const auto meant = platform::text::characters(meantText);
    const size_t shorter = std::min(typo.size(), meant.size());
    if (shorter < 3 || typo.size() + 1 < meant.size() || meant.size() + 1 < typo.size()) continue;
    size_t at = 0;
    while (at < shorter && typo[at] == meant[at]) ++at;
    if (typoText == meantText) continue;  // a capital left lower case
    ++thirds[std::min<size_t>(2, at * 3 / meant.size())];
  }
  const size_t all = thirds[0] + thirds[1] + thirds[2];
  ASSERT_GT(all, 1000u);
  for (size_t third : thirds)
    EXPECT_GE(third * 5, all) << thirds[0] << " " << thirds[1] << " " << thirds[2];
  std::cout << language.code
            << ": first difference in the first, middle and last third of the word: " << thirds[0]
            << ", " << thirds[1] << ", " << thirds[2] << "\n";
}

// Frequent words of the corpus and everyday sentences, word by word, get no
// correction at all.
TEST_P(ModelQuality, LeavesCorrectWordsAlone) {
  const auto& language = GetParam();
  context_.languageCode = language.code;
  models_.loadCorrectionModel();
  ASSERT_TRUE(models_.correctionModel().interpreter);
  const auto frequent = lines(language.code, "frequent_words.txt");
  ASSERT_EQ(frequent.size(), 1000u);
  std::string changed;
  for (const auto& word : frequent) {
    const auto out = firstCorrection(models_, context_, language.shortSentence, word).text;
    if (!out.empty()) changed += " " + word + "->" + out;
  }
  for (const auto& sentence : language.correctSentences) {
    const auto ws = words(sentence);
    std::string typed;
    for (const auto& word : ws) {
      const auto out = firstCorrection(models_, context_, typed, word).text;
      if (!out.empty()) changed += " " + word + "->" + out + " (" + sentence + ")";
      typed += (typed.empty() ? "" : " ") + word;
    }
  }
  EXPECT_EQ(changed, "");
}

// The slips a user meets first: a capital carried over, a noun at a
// sentence start, contractions and words run together, letters swapped or
// dropped anywhere in the word, a slip of two words told apart by the word
// before it.
TEST(ModelCorrections, FixEverydaySlipsInTheirCase) {
  struct Case {
    std::string language, sentence, typed, meant;
  };
  const Case cases[] = {
      {"en", "I saw", "Teh", "The"},
      {"en", "", "teh", "The"},
      {"en", "I", "dont", "don't"},
      {"en", "", "im", "I'm"},
      {"en", "I think", "im", "I'm"},
      {"en", "Thank you", "alot", "a lot"},
      {"en", "I", "cant", "can't"},
      {"en", "I would like", "somthing", "something"},
      // The word before decides between the words a slip may come from.
      {"en", "It is better", "thn", "than"},
      {"en", "We ate and", "thn", "then"},
      {"de", "", "Madchen", "Mädchen"},
      {"de", "Die", "Strasse", "Straße"},
      {"de", "Das ist", "vieleicht", "vielleicht"},
      {"de", "Das ist", "garnicht", "gar nicht"},
      {"es", "No sé", "porqe", "porque"},
      {"es", "Muchas", "gracais", "gracias"},
      {"es", "", "porfavor", "Por favor"},
  };
  for (const auto& c : cases) {
    testing::FakeTextEngineContext context;
    context.languageCode = c.language;
    OnDeviceModels models{context, [](const std::string& line) { ADD_FAILURE() << line; }};
    models.loadCorrectionModel();
    EXPECT_EQ(firstCorrection(models, context, c.sentence, c.typed).text, c.meant)
        << c.language << ": \"" << c.sentence << " " << c.typed << "\"";
  }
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
  EXPECT_GE(next[0].percent(), language.topThreeAtLeast);
  EXPECT_GE(keys[0].savings(), language.savingsAtLeast);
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

INSTANTIATE_TEST_SUITE_P(
    EveryLanguage, ModelQuality,
    ::testing::Values(
        Language{"en",
                 "I think that we should",
                 16,
                 21.95,
                 38.5,
                 {"Thank you for your help yesterday", "I will call you when I get home tonight",
                  "Could you send me the address of the restaurant",
                  "We are going to the beach this weekend",
                  "She said that the meeting was moved to Monday"}},
        Language{"de",
                 "Ich glaube dass wir",
                 85,
                 15.3,
                 37.0,
                 {"Vielen Dank für deine Hilfe", "Ich komme heute etwas später nach Hause",
                  "Kannst du mir bitte die Adresse schicken", "Wir fahren am Wochenende an den See",
                  "Das Mädchen hat ihren Schlüssel vergessen"}},
        Language{
            "es",
            "Creo que ahora tenemos",
            75,
            24.0,
            38.0,
            {"Muchas gracias por tu ayuda", "Te llamo cuando llegue a casa esta noche",
             "Puedes enviarme la dirección del restaurante", "Vamos a la playa este fin de semana",
             "Mi hermano trabaja en un hospital pequeño"}}),
    [](const auto& info) { return info.param.code; });

}  // namespace
}  // namespace stilora
