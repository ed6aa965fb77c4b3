/*
 * Tests the distance, the threshold, the nearest-word search and the resulting suggestion, from
 * the lowest layer up. The first test compares seeded random pairs with the Python module
 * jellyfish, so it needs /usr/bin/python3 with that module installed. The others use hand-worked
 * expectations, with a FakeTextEngineContext whose current word is set directly wherever a context
 * is needed. The helpers distanceOf and failureOf unwrap results and record a failed expectation
 * without ending the test.
 */
#include "StiloraKeyboard/TextEngine/EditDistance.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "FoundationKit/Identity/testing/TestDeviceInfo.h"
#include "SharedAppKit/Environment/testing/ScopedTestEnvironment.h"
#include "StiloraKeyboard/TextEngine/UserDictionaryStore.h"
#include "StiloraKeyboard/TextEngine/testing/FakeTextEngineContext.h"
#include "platform/files/testing/Command.h"
#include "platform/files/testing/TemporaryHome.h"

namespace stilora {
namespace {

namespace fs = std::filesystem;

int distanceOf(std::string_view a, std::string_view b) {
  auto result = levenshteinDistance(a, b);
  EXPECT_TRUE(result.isSuccess());
  // A failed result becomes -1, which is no possible distance, so the caller's comparison fails as
  // well.
  return result.value().value_or(-1);
}

// jellyfish's damerau_levenshtein_distance is the unrestricted form with
// adjacent transpositions; it works on code points, so the pairs use only
// letters that are one code point each.
TEST(EditDistanceOracle, AgreesWithJellyfishOnSeededPairs) {
  // Thirteen letters for words of at most nine keep repeats and shared letters frequent, and a/A
  // and b/B check that case counts as a difference.
  const std::vector<std::string> alphabet = {"a", "b", "c", "d", "e", "A", "B",
                                             "é", "ü", "ñ", "ß", "Ω", "ж"};
  // The fixed seed and the plain remainders below give the same pairs on each run; the output of
  // std::mt19937 is fixed by the standard, while that of the library's distributions is not.
  std::mt19937 random(110);
  auto randomWord = [&](std::size_t maxLength) {
    // The remainder runs from 0 to maxLength inclusive, so empty words take part too.
    std::vector<std::string> letters(random() % (maxLength + 1));
    for (auto& l : letters) l = alphabet[random() % alphabet.size()];
    return letters;
  };
  auto join = [](const std::vector<std::string>& letters) {
    std::string out;
    for (const auto& l : letters) out += l;
    return out;
  };
  std::vector<std::pair<std::string, std::string>> pairs;
  while (pairs.size() < 10000) {
    std::vector<std::string> a = randomWord(9);
    std::vector<std::string> b;
    // Even turns draw two unrelated words and odd turns derive b from a. A word of fewer than two
    // letters would pass through the edit loop unchanged, so its partner is drawn afresh.
    if (pairs.size() % 2 == 0 || a.size() < 2) {
      b = randomWord(9);
    } else {
      // Nearby words: swaps, insertions and deletions make the transposition
      // paths matter.
      b = a;
      // Makes one to three edits. An erase can shrink b, so the size is checked before each round:
      // with one letter left, the remainder below would divide by zero.
      for (int edits = 1 + static_cast<int>(random() % 3); edits > 0 && b.size() >= 2; --edits) {
        // Stops at the second to last index so that b[at + 1] exists for the swap.
        std::size_t at = random() % (b.size() - 1);
        switch (random() % 3) {
          case 0:
            std::swap(b[at], b[at + 1]);
            break;
          case 1:
            b.insert(b.begin() + static_cast<long>(at), alphabet[random() % alphabet.size()]);
            break;
          default:
            b.erase(b.begin() + static_cast<long>(at));
        }
      }
    }
    pairs.emplace_back(join(a), join(b));
  }
  // The process id in the name keeps test processes running at the same time from overwriting each
  // other's files.
  const fs::path input = fs::temp_directory_path() / ("distances-" + std::to_string(::getpid()));
  {
    // The enclosing block closes the stream, and so flushes it, before Python opens the file.
    std::ofstream out(input, std::ios::binary);
    // Tab and newline can separate the fields because the alphabet contains neither.
    for (const auto& [a, b] : pairs) out << a << '\t' << b << '\n';
  }
  // Only the newline is stripped. A bare rstrip() would also remove the tab in front of an empty
  // second word, and the unpacking into a and b would fail.
  const std::string script =
      "import sys, jellyfish\n"
      "for line in open(sys.argv[1], encoding='utf-8'):\n"
      "    a, b = line.rstrip('\\n').split('\\t')\n"
      "    print(jellyfish.damerau_levenshtein_distance(a, b))\n";
  const fs::path scriptFile = input.string() + ".py";
  // The temporary stream is destroyed at the end of this statement, so the script is completely
  // written before it runs.
  std::ofstream(scriptFile) << script;
  auto result = platform::files::testing::runCommand("/usr/bin/python3 -W ignore " +
                                                     scriptFile.string() + " " + input.string());
  // Both files are removed before the assertion, which returns from the test when the command
  // failed.
  fs::remove(input);
  fs::remove(scriptFile);
  ASSERT_EQ(result.status, 0);
  std::istringstream lines(result.output);
  std::size_t mismatches = 0;
  for (const auto& [a, b] : pairs) {
    // If the output ends early, the extraction leaves -1 in place, and the missing line counts as
    // a mismatch.
    int expected = -1;
    lines >> expected;
    int ours = distanceOf(a, b);
    // The counter rises only on a mismatch, and the first nine are printed in full; the check
    // after the loop still covers the total.
    if (ours != expected && ++mismatches < 10) {
      ADD_FAILURE() << "\"" << a << "\" \"" << b << "\": ours " << ours << ", jellyfish "
                    << expected;
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

TEST(EditDistance, Characters) {
  struct Case {
    std::string a;
    std::string b;
    int expected;
  };
  // "kitten" takes two substitutions and an inserted "g" to become "sitting". The row with the
  // emoji between "a" and "b" costs 1 because the thumb and its skin tone move as one character in
  // a single swap.
  const std::vector<Case> cases = {
      {"", "", 0},
      {"", "abc", 3},
      {"abc", "", 3},
      {"ab", "ba", 1},
      {"ca", "abc", 2},  // the restricted form gives 3
      {"kitten", "sitting", 3},
      {"caf\u00e9", "cafe\u0301", 0},             // canonically equivalent characters
      {"cafe", "cafe\u0301", 1},                  // "e" + U+0301 is one character
      {"\U0001F44D\U0001F3FD", "\U0001F44D", 1},  // an emoji with its skin tone
      {"a\U0001F44D\U0001F3FDb", "ab\U0001F44D\U0001F3FD", 1},
      {"\U0001F1E9\U0001F1EA", "\U0001F1EA\U0001F1E9", 1},  // two flags are two characters
      {"Hello", "hello", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " / " + c.b);
    EXPECT_EQ(distanceOf(c.a, c.b), c.expected);
    // The distance is symmetric: an insertion one way is a deletion the other way at the same
    // cost.
    EXPECT_EQ(distanceOf(c.b, c.a), c.expected);
  }
}

TEST(EditDistance, ThresholdByLength) {
  // The lengths sit on both sides of each step: 2 and 3, 4 and 5, 10 and 11.
  const std::vector<std::pair<std::size_t, int>> cases = {{0, 0}, {1, 0},  {2, 0},  {3, 1}, {4, 1},
                                                          {5, 2}, {10, 2}, {11, 3}, {40, 3}};
  for (auto [length, threshold] : cases) {
    EXPECT_EQ(editDistanceThreshold(length), threshold) << length;
  }

  testing::FakeTextEngineContext context;
  context.allowedCharacters = "'-";
  EXPECT_EQ(editDistanceThreshold(context), 0);  // no current word
  context.word = CurrentWord{"caf\u00e9s", Range<CharacterPosition>(-5, 0)};
  EXPECT_EQ(editDistanceThreshold(context), 2);
  // In UTF-8 this word is ten bytes, which would give a threshold of 2, so the expected 1 shows
  // that characters are counted.
  context.word = CurrentWord{"\U0001F44D\U0001F3FDab", Range<CharacterPosition>(-3, 0)};
  EXPECT_EQ(editDistanceThreshold(context), 1);  // three characters
  // The word is delimited with the prediction configuration's characters.
  EXPECT_EQ(context.allowedCharactersAsked, (std::vector<std::string>(3, "'-")));
}

CalculateEditDistancesError::Code failureOf(const platform::Result<NearestWord>& result) {
  EXPECT_TRUE(result.isFailure());
  // An empty Code has the value 0, which matches no enumerator since they start at 1, so the
  // caller's comparison fails too.
  if (!result.isFailure()) return {};
  auto* kind = result.failureError().as<CalculateEditDistancesError>();
  EXPECT_NE(kind, nullptr);
  return kind ? kind->code : CalculateEditDistancesError::Code{};
}

TEST(EditDistance, NearestWordSearch) {
  using Words = std::vector<std::string>;
  struct Case {
    std::string name;
    std::string typed;
    Words words;
    int threshold;
    std::optional<NearestWord> expected;
  };
  // "hellooo" and "hel" are both two edits from "hello", inside the threshold of 3, so only the
  // length filter can reject them. "hxxxo" needs three substitutions against a threshold of 2. In
  // the tie row "jello" is also one edit away but drops out by its first letter.
  const std::vector<Case> cases = {
      {"swapped neighbours", "hlelo", {"hello"}, 2, NearestWord{"hello", 1}},
      {"first letter differs in case", "Hlelo", {"hello"}, 2, std::nullopt},
      {"two longer", "hello", {"hellooo"}, 3, std::nullopt},
      {"two shorter", "hello", {"hel"}, 3, std::nullopt},
      {"one longer", "hello", {"helloo"}, 1, NearestWord{"helloo", 1}},
      {"beyond threshold", "hello", {"hxxxo"}, 2, std::nullopt},
      {"at threshold", "hello", {"hxxlo"}, 2, NearestWord{"hxxlo", 2}},
      {"smallest wins", "hello", {"hxxlo", "hellp", "help"}, 2, NearestWord{"hellp", 1}},
      {"first of a tie wins", "hello", {"hellp", "hellq", "jello"}, 2, NearestWord{"hellp", 1}},
      {"typed word itself", "hello", {"help", "hello"}, 1, NearestWord{"hello", 0}},
      {"listed twice", "hello", {"hellp", "hellp"}, 1, NearestWord{"hellp", 1}},
      {"canonically equal first letter",
       "\u00e9cole",
       {"e\u0301cole"},
       1,
       NearestWord{"e\u0301cole", 0}},
      {"no words", "hello", {}, 2, std::nullopt},
      {"threshold zero", "hello", {"hello"}, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = nearestWord(c.typed, c.words, c.threshold);
    if (c.expected) {
      // Ends the test on a failure, since the next line reads the success value.
      ASSERT_TRUE(result.isSuccess());
      EXPECT_EQ(result.successValue(), *c.expected);
    } else {
      EXPECT_EQ(failureOf(result),
                CalculateEditDistancesError::Code::noWordsFoundWithinGivenThreshold);
    }
  }
  // The list and the threshold would allow a match, so the missing word is the only cause of the
  // failure.
  EXPECT_EQ(failureOf(nearestWord(std::nullopt, {"hello"}, 2)),
            CalculateEditDistancesError::Code::invalidCurrentWord);

  testing::FakeTextEngineContext context;
  EXPECT_EQ(failureOf(nearestWord(context, {"hello"}, 2)),
            CalculateEditDistancesError::Code::invalidCurrentWord);
  // Four characters give a threshold of 1. "test" is one swap away, while "text" needs two edits.
  context.word = CurrentWord{"tset", Range<CharacterPosition>(-4, 0)};
  auto found = nearestWord(context, {"test", "text"}, editDistanceThreshold(context));
  ASSERT_TRUE(found.isSuccess());
  EXPECT_EQ(found.successValue(), (NearestWord{"test", 1}));
}

TEST(UserDictionaryCorrection, EdgeCases) {
  using Words = std::vector<std::string>;
  struct Case {
    std::string name;
    Words userWords;
    Words lexiconWords;
    std::string typed;
    std::optional<std::string> offered;
  };
  // "ta" has two characters, so its threshold is 0 and no search takes place. "teh", "owm" and
  // "helo" get a threshold of 1 and are each one edit from the offered word. With "help" listed
  // first, "hello" still wins at distance 0 against 2, so a correctly typed word is offered back
  // unchanged.
  const std::vector<Case> cases = {
      {"a word of two characters never", {"at"}, {}, "ta", std::nullopt},
      {"swapped neighbours in three characters", {"the"}, {}, "teh", "the"},
      {"first letter differs in case", {"Hello"}, {}, "hello", std::nullopt},
      {"two characters longer", {"helloxx"}, {}, "hello", std::nullopt},
      {"the typed word itself", {"help", "hello"}, {}, "hello", "hello"},
      {"a word in both lists counts once", {"hello"}, {"hello"}, "helo", "hello"},
      {"lexicon words count", {}, {"omw"}, "owm", "omw"},
      {"a tie goes to the user word", {"hellp"}, {"hellq"}, "hello", "hellp"},
      {"nothing near", {"zebra"}, {}, "hello", std::nullopt},
  };
  // Differs on purpose from the context's range of -3 to 0, so the check on previousRange shows
  // that the record takes the argument.
  const Range<CharacterPosition> range(-4, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // No container: the store lives in memory only.
    UserDictionaryStore store("../none", foundationkit::testing::testDeviceInfo());
    for (const auto& word : c.userWords) store.addUserWord(word);
    store.setLexiconWords(c.lexiconWords);
    testing::FakeTextEngineContext context;
    context.word = CurrentWord{c.typed, Range<CharacterPosition>(-3, 0)};
    // The literal "typed" is not the context's word in any row, so previousString can only come
    // from this argument, while newString depends on the context's word.
    auto suggestion = userDictionaryCorrection(context, store, std::string("typed"), range);
    if (!c.offered) {
      EXPECT_FALSE(suggestion);
      // The checks below dereference the suggestion, so a row that expects none has to stop here.
      continue;
    }
    ASSERT_TRUE(suggestion);
    EXPECT_EQ(suggestion->previousRange, range);
    EXPECT_EQ(suggestion->replacementAnchor, TextReplacementAnchor::relativeToCursor);
    EXPECT_EQ(suggestion->previousString, "typed");
    EXPECT_EQ(suggestion->newString, *c.offered);
    EXPECT_EQ(suggestion->type, TextReplacementType::userDictionaryEntry());
    EXPECT_EQ(suggestion->score, 0.5f);
    EXPECT_EQ(suggestion->context, std::nullopt);
  }
}

TEST(UserDictionaryCorrection, NeedsTheCallersWordAndRange) {
  UserDictionaryStore store("../none", foundationkit::testing::testDeviceInfo());
  store.addUserWord("the");
  testing::FakeTextEngineContext context;
  // "teh" is one swap from the stored "the", so the search succeeds in all three calls below. The
  // two empty results therefore come from the missing argument alone, and the last call confirms
  // the match.
  context.word = CurrentWord{"teh", Range<CharacterPosition>(-3, 0)};
  const Range<CharacterPosition> range(-3, 0);
  EXPECT_FALSE(userDictionaryCorrection(context, store, std::nullopt, range));
  EXPECT_FALSE(userDictionaryCorrection(context, store, std::string("teh"), std::nullopt));
  EXPECT_TRUE(userDictionaryCorrection(context, store, std::string("teh"), range));
}

TEST(UserDictionaryCorrection, TheEnvironmentsDictionary) {
  // Declared before the environment, so it is destroyed after it.
  platform::files::testing::TemporaryHome home{"org.stilora.edit-distance-tests"};
  sharedappkit::testing::ScopedTestEnvironment environment;
  // The word is added through the test environment, while the call below finds its store through
  // Environment::current(), so a match shows that both reach the same dictionary.
  userDictionaryStore(environment.environment())->addUserWord("Zorblaxian");
  testing::FakeTextEngineContext context;
  // Ten characters give a threshold of 2, and swapping "l" and "b" is one edit.
  context.word = CurrentWord{"Zorlbaxian", Range<CharacterPosition>(-10, 0)};
  auto suggestion = userDictionaryCorrection(context, std::string("Zorlbaxian"),
                                             Range<CharacterPosition>(-10, 0));
  ASSERT_TRUE(suggestion);
  EXPECT_EQ(suggestion->newString, "Zorblaxian");
}

}  // namespace
}  // namespace stilora
