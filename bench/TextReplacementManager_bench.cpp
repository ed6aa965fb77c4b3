// The text-replacement manager on the main thread's keystroke path: the
// space prediction asked after every keystroke (three predictions, a user
// dictionary of 1,000 words, the en_US dictionary loaded), and taking note
// of an applied correction among 200 corrections of a 10,000-character text.
//
// Targets: space prediction p99 at most 100 µs; apply p99 at most 50 µs.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FoundationKit/Identity/DeviceInfo.h"
#include "FoundationKit/Settings/LocalSettings.h"
#include "SharedAppKit/Environment/Environment.h"
#include "StiloraKeyboard/TextEngine/TextCheckerSources.h"
#include "StiloraKeyboard/TextEngine/TextReplacementManager.h"
#include "StiloraKeyboard/TextEngine/UserDictionaryStore.h"
#include "StiloraKeyboard/TextEngine/testing/FakeTextEngineContext.h"
#include "bench/BenchHome.h"
#include "bench/Percentiles.h"
#include "platform/spellcheck/SpellChecker.h"

namespace {

using stilora::TextReplacement;
using stilora::TextReplacementAnchor;
using stilora::TextReplacementManager;
using stilora::TextReplacementType;
using Range = keyboardkit::Range<keyboardkit::CharacterPosition>;

// The environment of the run, with the user's words and the level set.
std::shared_ptr<sharedappkit::Environment> environment() {
  static const auto made = [] {
    bench::home();
    const std::string group = "group.com.quorvex.stilora.ios";
    auto env = sharedappkit::Environment::make(
        foundationkit::TranslationApp::stilora,
        foundationkit::DeviceInfo("id", std::nullopt, "model", "name", "os",
                                  foundationkit::ApplicationInfo("bundle", "1", "1")),
        group, group, std::nullopt);
    sharedappkit::Environment::set(env);
    env->settings().local().saveObject(int64_t{1},
                                       foundationkit::LocalSettingsKey::stiloraAutocompletionLevel);
    stilora::UserDictionaryStore::Words words;
    for (int i = 0; i < 1000; ++i) words.push_back("userword" + std::to_string(i));
    // One write of all the words: adding them one by one would write the
    // files a thousand times.
    stilora::userDictionaryStore(*env)->setLexiconWords(std::move(words));
    return env;
  }();
  return made;
}

void BM_SpacePrediction(benchmark::State& state) {
  environment();
  auto proxy = std::make_shared<stilora::testing::FakeTextEngineContext>();
  auto manager = std::make_shared<TextReplacementManager>(
      std::vector<std::string>{}, std::vector<std::string>{"etc", "e.g.", "i.e."},
      std::vector<std::string>{});
  manager->setScanningTextProxy(proxy);
  const std::vector<std::pair<std::string, std::string>> typed = {{"I saw teh", "the"},
                                                                  {"We went to berlin", "Berlin"},
                                                                  {"It was recieve", "receive"},
                                                                  {"She said hello", "hello!"}};
  // Warm the shared checker's dictionary so that its one load is not timed.
  stilora::isRealWord("house", "en");
  bench::Percentiles percentiles;
  std::size_t i = 0;
  std::size_t offered = 0;
  for (auto _ : state) {
    const auto& [before, next] = typed[i++ % typed.size()];
    const std::string word = before.substr(before.rfind(' ') + 1);
    proxy->before = before;
    const auto n = static_cast<int64_t>(word.size());
    proxy->word = stilora::CurrentWord{word, Range(-n, 0)};
    state.PauseTiming();
    manager->updatePredictions(std::vector<TextReplacement>{
        TextReplacement(Range(-n, 0), TextReplacementAnchor::relativeToCursor, word, next,
                        TextReplacementType::localCorrection(), 0.4f, before),
        TextReplacement(Range(0, 0), TextReplacementAnchor::relativeToCursor, "", " and",
                        TextReplacementType::localPrediction(), 0.3f, before),
        TextReplacement(Range(0, 0), TextReplacementAnchor::relativeToCursor, "", " the",
                        TextReplacementType::localPrediction(), 0.2f, before)});
    state.ResumeTiming();
    percentiles.start();
    auto answer = manager->spacePrediction(std::string("'-"), "en");
    percentiles.stop();
    offered += answer.has_value();
    benchmark::DoNotOptimize(answer);
  }
  percentiles.report(state);
  state.counters["offered"] = static_cast<double>(offered);
}
BENCHMARK(BM_SpacePrediction)->Iterations(20000);

// The same while the predictions queue asks for guesses and completions of
// misspelled words in a loop, as it does at every keystroke inside a word:
// range(0) picks the language, range(1) the guesser (0 the guess index, 1
// Hunspell's own suggestions, which take tens of milliseconds a word).
// Target: space prediction p99 at most 200 µs either way.
void BM_SpacePredictionWhileGuessing(benchmark::State& state) {
  environment();
  const std::string language = state.range(0) == 0 ? "en" : "de";
  const bool hunspell = state.range(1) != 0;
  const std::vector<std::string> typos =
      language == "en"
          ? std::vector<std::string>{"recieve",    "teh",      "becuase",  "wich",
                                     "definately", "tommorow", "seperate", "occured"}
          : std::vector<std::string>{"Strasse",   "nciht",         "vielleihct", "Famile",
                                     "Geschicte", "Entschuldiung", "Flughaffen"};
  auto proxy = std::make_shared<stilora::testing::FakeTextEngineContext>();
  auto manager = std::make_shared<TextReplacementManager>(
      std::vector<std::string>{}, std::vector<std::string>{"etc"}, std::vector<std::string>{});
  manager->setScanningTextProxy(proxy);
  stilora::isRealWord("house", language);
  std::atomic<bool> done{false};
  std::atomic<std::size_t> guessed{0};
  std::thread predictions([&] {
    const auto& checker = stilora::sharedTextChecker();
    for (std::size_t i = 0; !done.load(); ++i) {
      const std::string& word = typos[i % typos.size()];
      const platform::spellcheck::Utf16Range range{0, word.size()};
      if (hunspell) {
        benchmark::DoNotOptimize(platform::spellcheck::hunspellSuggestions(word, language));
      } else {
        benchmark::DoNotOptimize(checker.guessesForWordRange(range, word, language));
      }
      benchmark::DoNotOptimize(checker.completionsForPartialWordRange(
          {0, word.size() / 2}, word.substr(0, word.size() / 2), language));
      ++guessed;
    }
  });
  const std::string before = "It was " + typos[0];
  const auto n = static_cast<int64_t>(typos[0].size());
  proxy->before = before;
  proxy->word = stilora::CurrentWord{typos[0], Range(-n, 0)};
  manager->updatePredictions(std::vector<TextReplacement>{
      TextReplacement(Range(-n, 0), TextReplacementAnchor::relativeToCursor, typos[0], "receive",
                      TextReplacementType::localCorrection(), 0.4f, before)});
  bench::Percentiles percentiles;
  for (auto _ : state) {
    percentiles.start();
    benchmark::DoNotOptimize(manager->spacePrediction(std::string("'-"), language));
    percentiles.stop();
  }
  done = true;
  predictions.join();
  percentiles.report(state);
  state.counters["guesses"] = static_cast<double>(guessed.load());
}
BENCHMARK(BM_SpacePredictionWhileGuessing)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(20000);

void BM_ApplyAmong200Corrections(benchmark::State& state) {
  environment();
  auto manager = std::make_shared<TextReplacementManager>(
      std::vector<std::string>{}, std::vector<std::string>{}, std::vector<std::string>{});
  // 200 sentences of 50 characters, "teh" at character 20 of each.
  std::string text;
  for (int s = 0; s < 200; ++s) {
    text += "Sentence " + std::to_string(100000 + s) + " has teh typo in it, and not more! ";
  }
  const stilora::SharedText shared(text);
  std::vector<TextReplacement> corrections;
  for (int64_t s = 0; s < 200; ++s) {
    corrections.emplace_back(Range(s * 50 + 20, s * 50 + 23),
                             TextReplacementAnchor::relativeToKnownText, "teh", "the",
                             TextReplacementType::serverCorrection("R:SPELL"), 0.87f, shared);
  }
  bench::Percentiles percentiles;
  std::size_t i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    manager->updateCorrections(corrections, false);
    const TextReplacement applied = corrections[i++ % corrections.size()];
    state.ResumeTiming();
    percentiles.start();
    manager->apply(applied);
    percentiles.stop();
    benchmark::DoNotOptimize(manager->corrections().size());
  }
  percentiles.report(state);
}
BENCHMARK(BM_ApplyAmong200Corrections)->Iterations(20000);

}  // namespace

BENCHMARK_MAIN();
