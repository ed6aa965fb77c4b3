// How often the word meant is the first guess and among the first three, for
// the guess index and for Hunspell's own suggestions, on misspellings that no
// generator read: for English codespell's held-out fifth, for German and
// Spanish everyday typos written for this check (missing umlauts, accents and
// "ñ", doubled and dropped letters, swapped letters, neighbouring keys,
// case).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/spellcheck/SpellChecker.h"
#include "platform/spellcheck/testing/HeldOut.h"
#include "platform/text/Utf16.h"

namespace platform::spellcheck {
namespace {

namespace fs = std::filesystem;

struct Pair {
  std::string typo;
  std::string meant;
};

bool isRealWord(const std::string& word, const std::string& language) {
  return !SpellChecker().rangeOfMisspelledWord(word, {0, platform::text::utf16Length(word)}, 0,
                                               false, language);
}

std::vector<Pair> readTsv(const fs::path& path) {
  std::vector<Pair> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    const auto tab = line.find('\t');
    if (tab != std::string::npos) out.push_back({line.substr(0, tab), line.substr(tab + 1)});
  }
  return out;
}

fs::path sourceDir() {
  const char* dir = std::getenv("STILORA_SOURCE_DIR");
  return dir ? fs::path(dir) : fs::path(".");
}

// codespell's held-out single-word pairs of letters whose misspelling
// Hunspell rejects and whose word it accepts; every `every`-th of them.
std::vector<Pair> heldOutEnglish(std::size_t every) {
  std::vector<Pair> out;
  std::ifstream in("/usr/lib/python3/dist-packages/codespell_lib/data/dictionary.txt");
  std::size_t seen = 0;
  for (std::string line; std::getline(in, line);) {
    const auto arrow = line.find("->");
    if (arrow == std::string::npos) continue;
    Pair pair{line.substr(0, arrow), line.substr(arrow + 2)};
    if (!testing::isHeldOutMisspelling(pair.typo)) continue;
    auto letters = [](const std::string& word) {
      return !word.empty() &&
             word.find_first_not_of("abcdefghijklmnopqrstuvwxyz'") == std::string::npos;
    };
    if (!letters(pair.typo) || !letters(pair.meant)) continue;
    if (seen++ % every != 0) continue;
    if (isRealWord(pair.typo, "en") || !isRealWord(pair.meant, "en")) continue;
    out.push_back(pair);
  }
  return out;
}

struct Score {
  std::size_t first = 0;
  std::size_t topThree = 0;
};

void add(Score& score, const std::vector<std::string>& guesses, const std::string& meant) {
  for (std::size_t i = 0; i < guesses.size() && i < 3; ++i) {
    if (guesses[i] != meant) continue;
    score.first += i == 0;
    ++score.topThree;
  }
}

TEST(GuessQuality, TheIndexMatchesOrBeatsHunspellInEveryLanguage) {
  struct Language {
    std::string code;
    std::vector<Pair> pairs;
  };
  const std::vector<Language> languages = {
      {"en", heldOutEnglish(25)},
      {"de", readTsv(sourceDir() / "platform/spellcheck/testing/typos_de.tsv")},
      {"es", readTsv(sourceDir() / "platform/spellcheck/testing/typos_es.tsv")},
  };
  SpellChecker checker;
  std::printf("language  pairs  index first  index top 3  hunspell first  hunspell top 3\n");
  for (const auto& language : languages) {
    SCOPED_TRACE(language.code);
    ASSERT_GE(language.pairs.size(), 60u);
    Score index;
    Score hunspell;
    for (const auto& pair : language.pairs) {
      // The list is honest: a typo the dictionary rejects, a word it accepts.
      EXPECT_FALSE(isRealWord(pair.typo, language.code)) << pair.typo;
      EXPECT_TRUE(isRealWord(pair.meant, language.code)) << pair.meant;
      auto guesses = checker.guessesForWordRange({0, platform::text::utf16Length(pair.typo)},
                                                 pair.typo, language.code);
      ASSERT_TRUE(guesses);
      add(index, *guesses, pair.meant);
      add(hunspell,
          hunspellSuggestions(pair.typo, language.code).value_or(std::vector<std::string>{}),
          pair.meant);
    }
    const double n = static_cast<double>(language.pairs.size());
    std::printf("%-8s  %5zu  %10.0f%%  %10.0f%%  %13.0f%%  %13.0f%%\n", language.code.c_str(),
                language.pairs.size(), 100.0 * index.first / n, 100.0 * index.topThree / n,
                100.0 * hunspell.first / n, 100.0 * hunspell.topThree / n);
    EXPECT_GE(index.topThree, hunspell.topThree);
  }
}

}  // namespace
}  // namespace platform::spellcheck
