// The spell checker against bare Hunspell and the hunspell command on the same
// words, completion look-ups, and the nearest user-dictionary word.
//
// Targets: isRealWord within 1.5x of Hunspell's spell; guesses per second at
// least those of `hunspell -a`; guesses p99 at most 1 ms a word in every
// language; 200,000 completion look-ups per second; the nearest of 1,000
// dictionary words in under 1 ms; a user-dictionary word added in at most
// 0.2 ms (p99) on the calling thread.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <hunspell.hxx>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "FoundationKit/Identity/testing/TestDeviceInfo.h"
#include "StiloraKeyboard/TextEngine/EditDistance.h"
#include "StiloraKeyboard/TextEngine/UserDictionaryStore.h"
#include "bench/BenchHome.h"
#include "bench/Percentiles.h"
#include "platform/spellcheck/SpellChecker.h"
#include "platform/text/Utf16.h"

namespace {

using platform::spellcheck::SpellChecker;
using platform::spellcheck::Utf16Range;

// Every seventh word of the list and the same words with two letters
// swapped: half known, half not.
const std::vector<std::string>& words() {
  static const std::vector<std::string> list = [] {
    std::vector<std::string> out;
    std::ifstream in("/usr/share/dict/american-english");
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);) {
      if (n++ % 7 != 0 || line.size() < 4 || line.find('\'') != std::string::npos) continue;
      out.push_back(line);
      std::string swapped = line;
      std::swap(swapped[1], swapped[2]);
      out.push_back(swapped);
      if (out.size() >= 4000) break;
    }
    return out;
  }();
  return list;
}

bool isRealWord(const SpellChecker& checker, const std::string& word) {
  return !checker.rangeOfMisspelledWord(word, {0, platform::text::utf16Length(word)}, 0, false,
                                        "en");
}

void BM_IsRealWord(benchmark::State& state) {
  SpellChecker checker;
  const auto& list = words();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(isRealWord(checker, list[i++ % list.size()]));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_IsRealWord);

void BM_BareHunspellSpell(benchmark::State& state) {
  Hunspell hunspell("/usr/share/hunspell/en_US.aff", "/usr/share/hunspell/en_US.dic");
  const auto& list = words();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(hunspell.spell(list[i++ % list.size()]));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_BareHunspellSpell);

// The swapped words among the first 400 that really are misspelled ("book"
// swapped is still "book"), for which the command asks for guesses too.
std::vector<std::string> misspelled() {
  SpellChecker checker;
  std::vector<std::string> out;
  for (std::size_t i = 1; i < 400 && i < words().size(); i += 2) {
    if (!isRealWord(checker, words()[i])) out.push_back(words()[i]);
  }
  return out;
}

void BM_Guesses(benchmark::State& state) {
  SpellChecker checker;
  const auto list = misspelled();
  for (auto _ : state) {
    for (const auto& word : list) {
      benchmark::DoNotOptimize(
          checker.guessesForWordRange({0, platform::text::utf16Length(word)}, word, "en_US"));
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * list.size()));
}
BENCHMARK(BM_Guesses)->Unit(benchmark::kMillisecond);

// The same words through `hunspell -a`, start-up included as a user of the
// command would pay it.
void BM_HunspellCommandGuesses(benchmark::State& state) {
  const auto list = misspelled();
  const auto input = std::filesystem::temp_directory_path() / "spellcheck-bench-words.txt";
  {
    std::ofstream out(input);
    for (const auto& word : list) out << word << "\n";
  }
  const std::string command =
      "hunspell -i utf-8 -d /usr/share/hunspell/en_US -a < " + input.string() + " > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("hunspell failed");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * list.size()));
  std::filesystem::remove(input);
}
BENCHMARK(BM_HunspellCommandGuesses)->Unit(benchmark::kMillisecond)->UseRealTime();

// Misspelled words of a language: every 37th word of its word list with the
// second and third letters swapped and, every third word, its last letter
// dropped too; the first 300 the dictionary rejects.
std::vector<std::string> misspelledOf(const std::string& list, const std::string& language) {
  SpellChecker checker;
  std::vector<std::string> out;
  std::ifstream in(list);
  std::size_t n = 0;
  for (std::string line; std::getline(in, line) && out.size() < 300;) {
    if (n++ % 37 != 0 || line.size() < 4) continue;
    std::swap(line[1], line[2]);
    if (n % 3 == 0 && static_cast<unsigned char>(line.back()) < 0x80) line.pop_back();
    if (!checker.rangeOfMisspelledWord(line, {0, platform::text::utf16Length(line)}, 0, false,
                                       language))
      continue;
    out.push_back(line);
  }
  return out;
}

const char* const kLists[] = {"/usr/share/dict/american-english", "/usr/share/dict/ngerman",
                              "/usr/share/dict/spanish"};
const char* const kLanguages[] = {"en", "de", "es"};

// Guesses per word from the guess index (range(1) 0) and from Hunspell's own
// suggestions (range(1) 1), by language (range(0): en, de, es).
// Target: the index's p99 at most 1 ms a word in every language.
void BM_GuessesPerWord(benchmark::State& state) {
  const std::string language = kLanguages[state.range(0)];
  const bool hunspell = state.range(1) != 0;
  const auto list = misspelledOf(kLists[state.range(0)], language);
  SpellChecker checker;
  // Loads, not timed.
  checker.guessesForWordRange({0, 4}, "abcd", language);
  platform::spellcheck::hunspellSuggestions("abcd", language);
  bench::Percentiles percentiles;
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& word = list[i++ % list.size()];
    percentiles.start();
    if (hunspell) {
      benchmark::DoNotOptimize(platform::spellcheck::hunspellSuggestions(word, language));
    } else {
      benchmark::DoNotOptimize(
          checker.guessesForWordRange({0, platform::text::utf16Length(word)}, word, language));
    }
    percentiles.stop();
  }
  percentiles.report(state);
}
BENCHMARK(BM_GuessesPerWord)
    ->ArgsProduct({{0, 1, 2}, {0}})
    ->Iterations(3000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GuessesPerWord)
    ->ArgsProduct({{0, 1, 2}, {1}})
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);

void BM_CompletionLookups(benchmark::State& state) {
  SpellChecker checker;
  const std::vector<std::string> prefixes = {"th", "Tha",  "wor", "comp",  "inter",
                                             "s",  "xylo", "Qu",  "unbel", "re"};
  checker.completionsForPartialWordRange({0, 2}, "th", "en");  // loads the list
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& prefix = prefixes[i++ % prefixes.size()];
    benchmark::DoNotOptimize(
        checker.completionsForPartialWordRange({0, prefix.size()}, prefix, "en_US"));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_CompletionLookups);

void BM_NearestWordOf1000(benchmark::State& state) {
  std::vector<std::string> dictionary;
  for (std::size_t i = 0; i < words().size() && dictionary.size() < 1000; i += 2) {
    dictionary.push_back(words()[i]);
  }
  std::mt19937 random(5);
  std::vector<std::string> typed;
  for (int i = 0; i < 64; ++i) typed.push_back(words()[(random() % 1000) * 2 + 1]);
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& word = typed[i++ % typed.size()];
    benchmark::DoNotOptimize(
        stilora::nearestWord(word, dictionary, stilora::editDistanceThreshold(word.size())));
  }
}
BENCHMARK(BM_NearestWordOf1000)->Unit(benchmark::kMicrosecond);

// A word added to the user dictionary, as the keyboard adds one at a tap:
// the time on the calling thread, with the files written behind it. With
// range(0) set, the container app holds the file lock throughout.
// Target: p99 at most 0.2 ms either way.
void BM_UserDictionaryAddWord(benchmark::State& state) {
  bench::home();
  const bool locked = state.range(0) != 0;
  const std::string group = locked ? "group.org.stilora.bench.locked" : "group.org.stilora.bench";
  stilora::UserDictionaryStore store(group, foundationkit::testing::testDeviceInfo());
  store.loadFromFile();
  int held = -1;
  if (auto folder = store.dictionaryFolderURL(); folder && locked) {
    held = ::open((*folder / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ::flock(held, LOCK_EX);
  }
  bench::Percentiles percentiles;
  std::size_t n = 0;
  for (auto _ : state) {
    const std::string word = "word" + std::to_string(n++);
    percentiles.start();
    store.addUserWord(word);
    percentiles.stop();
  }
  percentiles.report(state);
  if (held >= 0) ::close(held);
  store.flush();
}
BENCHMARK(BM_UserDictionaryAddWord)->Arg(0)->Arg(1)->Iterations(2000);

}  // namespace

BENCHMARK_MAIN();
