/*
 * Checks the spell checker in two ways: against the installed hunspell command on words sampled
 * from the system word lists, and against fixed cases with known answers. Sampled words go to the
 * command through a temporary file and to the checker one by one, and the two sets of verdicts or
 * suggestions are compared. Later cases cover range search, completions, use from several threads
 * and a private dictionary folder. The expected results depend on the dictionaries and word lists
 * under /usr/share. The folder setting is process-wide, so the case that changes it also resets
 * it.
 */
#include "platform/spellcheck/SpellChecker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "platform/files/testing/Command.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/text/CharClass.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Utf16.h"

namespace platform::spellcheck {
namespace {

namespace fs = std::filesystem;
using platform::files::testing::runCommand;

// Counts UTF-16 units, not bytes: "😀teh" gives a length of 5, though it holds 7 bytes.
Utf16Range whole(std::string_view text) { return {0, platform::text::utf16Length(text)}; }

// True when the search over the whole word finds nothing. Text without letters and a language
// without a dictionary end the same way, so a true result alone does not prove that a dictionary
// was read.
bool isKnown(const SpellChecker& checker, std::string_view word, std::string_view language) {
  return !checker.rangeOfMisspelledWord(word, whole(word), 0, false, language);
}

// `code` is the short form handed to the checker. `dictionary` is the name the hunspell command
// takes, and the checker accepts it as a language code too.
struct LanguageFiles {
  std::string code;
  std::string dictionary;
  std::string wordList;
};
const std::vector<LanguageFiles> kLanguages = {
    {"en", "en_US", "/usr/share/dict/american-english"},
    {"de", "de_DE", "/usr/share/dict/ngerman"},
    {"es", "es_ES", "/usr/share/dict/spanish"},
};

// A file that cannot be opened gives an empty list, not an error.
std::vector<std::string> readLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

bool allLetters(std::string_view word) {
  auto scalars = platform::text::scalars(word);
  // The empty check matters because `all_of` is true for no elements. Entries with an apostrophe,
  // such as "don't", are refused.
  return !scalars.empty() && std::all_of(scalars.begin(), scalars.end(),
                                         [](char32_t s) { return platform::text::isLetter(s); });
}

// Half words of the list, half the same words with one letter dropped, doubled
// or swapped with its neighbour: single tokens for both word breakers.
std::vector<std::string> sampleWords(const std::string& wordList, std::size_t count,
                                     unsigned seed) {
  std::vector<std::string> list = readLines(wordList);
  std::erase_if(list, [](const std::string& w) { return !allLetters(w); });
  // The engine's sequence is fixed by the C++ standard, so one seed and one word list give the
  // same sample on each run; the library's distributions could differ between implementations, a
  // plain modulo does not. The list must not be empty, as its size is the divisor.
  std::mt19937 random(seed);
  std::vector<std::string> words;
  while (words.size() < count) {
    std::string word = list[random() % list.size()];
    // Odd positions get the altered words. A word too short to alter is drawn again without adding
    // anything, so the alternation holds.
    if (words.size() % 2 == 1) {
      std::vector<std::string_view> chars = platform::text::characters(word);
      if (chars.size() < 3) continue;
      // Picks an inner character, from 1 to size - 2, so the first one stays and `at + 1` is a
      // valid index for the swap. For "house" `at` is 1 to 3; with 2 the three changes give
      // "hose", "houuse" and "hosue", the first of which is still a real word.
      std::size_t at = 1 + random() % (chars.size() - 2);
      switch (random() % 3) {
        case 0:
          chars.erase(chars.begin() + static_cast<long>(at));
          break;
        case 1:
          chars.insert(chars.begin() + static_cast<long>(at), chars[at]);
          break;
        default:
          std::swap(chars[at], chars[at + 1]);
      }
      // `chars` holds views into `word`, so the result is built apart before `word` is
      // overwritten.
      std::string mutated;
      for (auto c : chars) mutated += c;
      word = mutated;
    }
    words.push_back(word);
  }
  return words;
}

class TempFile {
 public:
  explicit TempFile(const std::string& contents) {
    // The process id keeps names apart between test processes, the counter within one.
    path_ = fs::temp_directory_path() / ("spellcheck-" + std::to_string(::getpid()) + "-" +
                                         std::to_string(counter_++) + ".txt");
    // The unnamed stream closes at the end of the statement, so the contents are written out
    // before a command reads the file.
    std::ofstream(path_, std::ios::binary) << contents;
  }
  ~TempFile() { fs::remove(path_); }
  const fs::path& path() const { return path_; }

 private:
  static inline int counter_ = 0;
  fs::path path_;
};

// The hunspell command is the outside check: the same dictionaries, its own
// reading of them.
TEST(SpellCheckerOracle, CorrectnessAgreesWithTheHunspellCommand) {
  SpellChecker checker;
  for (const auto& language : kLanguages) {
    SCOPED_TRACE(language.code);
    std::vector<std::string> words = sampleWords(language.wordList, 2000, 18);
    std::string input;
    for (const auto& w : words) input += w + "\n";
    TempFile file(input);
    // With `-l` the command prints only the words it rejects, one to a line.
    auto result = runCommand("hunspell -i utf-8 -d /usr/share/hunspell/" + language.dictionary +
                             " -l < " + file.path().string());
    ASSERT_EQ(result.status, 0);
    std::set<std::string> rejected;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) rejected.insert(line);

    std::size_t disagreements = 0;
    // Half of the 2000 words are altered and some of those are still real words, so the bounds on
    // this count are wide.
    std::size_t unknown = 0;
    for (const auto& word : words) {
      bool known = isKnown(checker, word, language.code);
      if (!known) ++unknown;
      // The two agree when a word is either known here or rejected there, so equal values are a
      // disagreement. The loop stops at the eleventh.
      if (known == rejected.contains(word)) {
        ++disagreements;
        ADD_FAILURE() << word << ": ours " << known << ", hunspell rejects "
                      << rejected.contains(word);
        if (disagreements > 10) break;
      }
    }
    // Both kinds are really there.
    EXPECT_GT(unknown, 300u);
    EXPECT_LT(unknown, 1700u);
  }
}

// "test, set" gives "test" and then "set": at the last item `comma` is npos and `substr` takes the
// rest. An empty list gives no items.
std::vector<std::string> splitGuesses(std::string_view list) {
  std::vector<std::string> out;
  while (!list.empty()) {
    std::size_t comma = list.find(", ");
    out.emplace_back(list.substr(0, comma));
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 2);
  }
  return out;
}

TEST(SpellCheckerOracle, HunspellSuggestionsComeInTheOrderOfHunspellA) {
  SpellChecker checker;
  for (const auto& language : kLanguages) {
    SCOPED_TRACE(language.code);
    std::vector<std::string> words;
    // Hunspell stops looking for n-gram guesses after a quarter second of
    // CPU time, which long compounds can reach; short words stay well clear.
    for (const auto& w : sampleWords(language.wordList, 200, 7)) {
      // Known words are left out because the command answers them with a kind of line that the
      // loop below skips, and the answers would no longer match `words` by index.
      if (platform::text::characterCount(w) <= 9 && !isKnown(checker, w, language.code)) {
        words.push_back(w);
      }
    }
    EXPECT_GT(words.size(), 15u);
    std::string input;
    for (const auto& w : words) input += w + "\n";
    TempFile file(input);
    auto result = runCommand("hunspell -i utf-8 -d /usr/share/hunspell/" + language.dictionary +
                             " -a < " + file.path().string());
    ASSERT_EQ(result.status, 0);
    // One answer per word after the banner: "& word n offset: a, b" or
    // "# word offset" when there is no guess, then an empty line.
    std::vector<std::vector<std::string>> expected;
    std::istringstream lines(result.output);
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
      if (line.starts_with("& ")) {
        // From "& tset 2 0: test, set" this keeps "test, set".
        expected.push_back(splitGuesses(line.substr(line.find(": ") + 2)));
      } else if (line.starts_with("# ")) {
        // An empty entry keeps the indexes in step for a word without suggestions.
        expected.emplace_back();
      }
    }
    // Must stop the test on failure, since the loop below uses the positions of `words` to index
    // `expected`.
    ASSERT_EQ(expected.size(), words.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
      // Asks Hunspell directly, because `guessesForWordRange` may answer from the guess index,
      // whose order need not be Hunspell's.
      auto guesses = hunspellSuggestions(words[i], language.dictionary);
      ASSERT_TRUE(guesses) << words[i];
      EXPECT_EQ(*guesses, expected[i]) << words[i];
    }
  }
}

TEST(SpellChecker, MisspelledRangeSearch) {
  SpellChecker checker;
  // "tset" starts at UTF-16 offset 0, "teh" at 11, "mispeled" at 18 (the emoji
  // takes two units).
  const std::string text = "tset, it's teh 😀 mispeled 42 words";
  struct Case {
    std::size_t startingAt;
    bool wrap;
    std::optional<Utf16Range> expected;
  };
  // A word begun before the start is skipped.
  const std::vector<Case> cases = {
      {0, false, Utf16Range{0, 4}}, {1, false, Utf16Range{11, 3}}, {12, false, Utf16Range{18, 8}},
      {19, false, std::nullopt},    {19, true, Utf16Range{0, 4}},  {200, true, Utf16Range{0, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.startingAt);
    EXPECT_EQ(checker.rangeOfMisspelledWord(text, whole(text), c.startingAt, c.wrap, "en"),
              c.expected);
  }
  // Only the range is looked at.
  EXPECT_EQ(checker.rangeOfMisspelledWord(text, {5, 9}, 0, false, "en_US"), (Utf16Range{11, 3}));
  // Units 5 to 9 hold only " it's", and wrapping stays inside the range, so "tset" before it is
  // not found.
  EXPECT_EQ(checker.rangeOfMisspelledWord(text, {5, 5}, 0, true, "en"), std::nullopt);
}

TEST(SpellChecker, WordsAndLanguages) {
  SpellChecker checker;
  struct Case {
    std::string text;
    std::string language;
    bool known;
  };
  const std::vector<Case> cases = {
      {"don't", "en", true},  // the apostrophe stays inside the word
      {"dont", "en", false},
      {"Hello, world.", "en", true},
      {"1234 5.6 😀👍🏽", "en", true},  // no letters, nothing to check
      {"Kühlschrank", "de", true},
      {"Kühlschrank", "de_DE", true},
      {"Kühlschrank", "en", false},
      {"mañana", "es", true},
      {"manana", "es_ES", false},
      {"xqzt", "fr", true},  // no dictionary finds nothing
      {"xqzt", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " " + c.language);
    EXPECT_EQ(isKnown(checker, c.text, c.language), c.known);
  }
  // Without a dictionary or list the answer is absent, which is not the same as an empty list.
  EXPECT_FALSE(checker.guessesForWordRange({0, 4}, "xqzt", "fr"));
  EXPECT_FALSE(checker.completionsForPartialWordRange({0, 2}, "th", "fr"));
  // Ranges that leave the text or split a surrogate pair find nothing.
  EXPECT_FALSE(checker.rangeOfMisspelledWord("teh", {0, 9}, 0, false, "en"));
  // Starts inside the text but ends at 7, past its 3 units.
  EXPECT_FALSE(checker.guessesForWordRange({2, 5}, "teh", "en"));
  // Unit 1 is the second half of the emoji's pair; the end, 5, would be valid.
  EXPECT_FALSE(checker.rangeOfMisspelledWord("😀teh", {1, 4}, 0, false, "en"));
}

TEST(SpellChecker, CompletionsFromTheGeneratedLists) {
  SpellChecker checker;
  struct Case {
    std::string prefix;
    std::string language;
    std::vector<std::string> expected;
  };
  // Lower-case entries follow the typed capitals: "than" becomes "Than" for "Tha" and "haue"
  // becomes "HAUE" for "HAU", while "Haus" keeps its own form. Equal lengths sort without regard
  // to case, as "haue", "Haus", "haut" show. A prefix without matches gives an empty list, not an
  // absent one.
  const std::vector<Case> cases = {
      {"th", "en_US", {"Th", "the", "tho", "thy", "Thad", "Thai", "than", "Thar", "that", "thaw"}},
      {"Tha",
       "en_US",
       {"Thad", "Thai", "Than", "Thar", "That", "Thaw", "Thais", "Thanh", "Thank", "Thant"}},
      {"hau",
       "de_DE",
       {"hau", "haue", "Haus", "haut", "Haube", "hauch", "hauen", "Hauer", "Hauff", "Haupt"}},
      {"HAU",
       "de",
       {"HAU", "HAUE", "Haus", "HAUT", "Haube", "HAUCH", "HAUEN", "Hauer", "Hauff", "Haupt"}},
      {"thankfuln", "en", {"thankfulness"}},
      {"qqq", "es_ES", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prefix);
    EXPECT_EQ(checker.completionsForPartialWordRange(whole(c.prefix), c.prefix, c.language),
              c.expected);
  }
  // The partial word is the range, not the whole text.
  auto inText = checker.completionsForPartialWordRange({4, 3}, "say Tha", "en");
  ASSERT_TRUE(inText);
  EXPECT_EQ(inText->front(), "Thad");
}

TEST(SpellChecker, DictionariesLoadOnceForAllHandles) {
  // Both codes name one dictionary. The count covers the whole process, so it must be 1 whether
  // the load happened here or in an earlier case.
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 20; ++i) {
        SpellChecker checker;
        EXPECT_TRUE(isKnown(checker, "house", "en"));
        EXPECT_TRUE(isKnown(checker, "house", "en_US"));
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(dictionaryLoadCount("en_US"), 1u);
}

TEST(SpellChecker, FourThreadsShareOneChecker) {
  const SpellChecker checker;
  const std::vector<std::string> words = {"house", "hoose", "Haus", "Hasu", "casa", "csaa"};
  const std::vector<std::string> languages = {"en", "de", "es"};
  // The answers are first taken on one thread, language by language: word `w` of language `l` sits
  // at `l * 6 + w`, so "Hasu" in "de" is at 9. The threads only read this vector.
  std::vector<bool> expected;
  for (const auto& language : languages) {
    for (const auto& word : words) expected.push_back(isKnown(checker, word, language));
  }
  std::vector<std::thread> threads;
  std::atomic<int> mismatches{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10000; ++i) {
        // The language changes at each step and the word at each third step, so 18 steps cover all
        // 18 pairs. Adding `t` gives neighbouring threads different languages at the same step.
        std::size_t l = static_cast<std::size_t>(i + t) % languages.size();
        std::size_t w = static_cast<std::size_t>(i / 3) % words.size();
        if (isKnown(checker, words[w], languages[l]) != expected[l * words.size() + w]) {
          ++mismatches;
        }
        // Mixes 20 guess requests per thread into the correctness tests; only the presence of an
        // answer is checked.
        if (i % 500 == 0) {
          auto guesses = checker.guessesForWordRange(whole(words[w]), words[w], languages[l]);
          if (!guesses) ++mismatches;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(mismatches.load(), 0);
}

// A dictionary of our own in a folder of our own: the folder is a setting.
TEST(SpellChecker, DictionaryFolderIsASetting) {
  platform::files::testing::TemporaryHome home;
  fs::path folder = home.path() / "hunspell";
  fs::create_directories(folder);
  std::ofstream(folder / "es_ES.aff") << "SET UTF-8\n";
  // The first line of a .dic file is its word count.
  std::ofstream(folder / "es_ES.dic") << "2\nzorblax\nquibble\n";
  // Has to take effect even when earlier cases have already used "es" from the system folder.
  setDictionaryFolder(folder);
  SpellChecker checker;
  EXPECT_TRUE(isKnown(checker, "zorblax", "es"));
  EXPECT_FALSE(isKnown(checker, "casa", "es"));
  EXPECT_EQ(checker.guessesForWordRange({0, 7}, "zorblux", "es_ES"),
            (std::vector<std::string>{"zorblax"}));
  // A folder without the files: the language has no dictionary.
  setDictionaryFolder(home.path() / "empty");
  EXPECT_TRUE(isKnown(checker, "casaaaa", "es"));
  EXPECT_FALSE(checker.guessesForWordRange({0, 4}, "casa", "es"));
  // Without this reset, later cases in the process would look in the temporary folder. The default
  // path expected below also needs STILORA_HUNSPELL_DIR to be unset.
  setDictionaryFolder(std::nullopt);
  EXPECT_EQ(dictionaryFolder(), "/usr/share/hunspell");
  EXPECT_TRUE(isKnown(checker, "casa", "es"));
}

}  // namespace
}  // namespace platform::spellcheck
