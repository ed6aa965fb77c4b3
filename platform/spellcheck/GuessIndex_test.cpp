#include "platform/spellcheck/GuessIndex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/files/testing/ResidentPages.h"
#include "platform/files/testing/TemporaryHome.h"

namespace platform::spellcheck {
namespace {

// A few words with corpus counts, part of a QWERTY layout, accents and a
// replacement pair: enough to tell each kind of slip apart.
GuessIndex::Sources fixtureSources() {
  GuessIndex::Sources sources;
  sources.words = {{"the", 1000}, {"then", 100}, {"ten", 50},   {"tan", 1},    {"tea", 20},
                   {"über", 30},  {"uber", 0},   {"niño", 5},   {"Straße", 8}, {"Berlin", 40},
                   {"don't", 60}, {"letter", 9}, {"litter", 9}, {"Polish", 3}, {"polish", 3},
                   {"", 100},     {"the", 1}};
  sources.neighbours = {{U'q', U'w'}, {U'w', U'e'}, {U'e', U'r'}, {U'r', U't'}, {U't', U'y'},
                        {U'g', U'h'}, {U'h', U'j'}, {U'b', U'n'}, {U'n', U'm'}, {U'a', U's'}};
  sources.options = {{U'u', U'ü'}, {U'n', U'ñ'}, {U'e', U'é'}};
  sources.replacements = {{"ss", "ß"}, {"f", "ph"}};
  return sources;
}

std::shared_ptr<const GuessIndex> fixture() {
  static const auto index = GuessIndex::fromBytes(GuessIndex::build(fixtureSources()));
  return index;
}

TEST(GuessIndex, EachKindOfSlipFindsTheWordMeant) {
  const struct {
    const char* kind;
    const char* typed;
    const char* first;
  } cases[] = {
      {"two letters swapped", "teh", "the"},
      {"a neighbouring key", "thw", "the"},
      {"a letter typed twice", "thhe", "the"},
      {"a doubled letter typed once", "leter", "letter"},
      {"a letter left out", "lettr", "letter"},
      {"a missing umlaut, though a word without it is listed", "ubr", "über"},
      {"a missing tilde", "nino", "niño"},
      {"a replacement pair of the dictionary", "strasse", "Straße"},
      {"a missing apostrophe", "dont", "don't"},
      {"a name typed in lower case", "berlin", "Berlin"},
      {"a capital first letter carries over", "Teh", "The"},
      {"all capitals carry over", "TEH", "THE"},
      {"at one distance the more frequent word", "tzn", "ten"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    auto guesses = fixture()->guesses(c.typed, 5);
    ASSERT_FALSE(guesses.empty()) << c.typed;
    EXPECT_EQ(guesses.front(), c.first) << c.typed;
  }
}

TEST(GuessIndex, AnswersAreBoundedAndNeverTheTypedWord) {
  auto index = fixture();
  // "uber" is listed, so it is not a guess for itself; "über" is.
  auto guesses = index->guesses("uber", 10);
  EXPECT_EQ(std::count(guesses.begin(), guesses.end(), "uber"), 0);
  EXPECT_NE(std::find(guesses.begin(), guesses.end(), "über"), guesses.end());
  EXPECT_LE(index->guesses("tea", 2).size(), 2u);
  EXPECT_TRUE(index->guesses("tea", 0).empty());
  EXPECT_TRUE(index->guesses("", 5).empty());
  EXPECT_TRUE(index->guesses("qqqqqqqq", 5).empty());  // nothing within reach
  EXPECT_TRUE(index->guesses(std::string(200, 't'), 5).empty());
  // Both spellings of one lower-case form are kept, each once.
  guesses = index->guesses("polosh", 10);
  EXPECT_EQ(std::count(guesses.begin(), guesses.end(), "polish"), 1);
  EXPECT_EQ(std::count(guesses.begin(), guesses.end(), "Polish"), 1);
  // Empty and repeated words are left out of the index.
  EXPECT_EQ(index->wordCount(), 15u);
  EXPECT_TRUE(index->contains("STRASSE") == false);
  EXPECT_TRUE(index->contains("STRAßE"));
}

// Bytes that are not a whole index are refused rather than walked.
TEST(GuessIndex, DamagedBytesAreRefusedOrTheirBadLinksLeadNowhere) {
  const std::string good = GuessIndex::build(fixtureSources());
  ASSERT_TRUE(GuessIndex::fromBytes(good));
  auto patched = [&](std::size_t at, std::uint32_t value) {
    std::string bytes = good;
    std::memcpy(bytes.data() + at, &value, sizeof value);
    return bytes;
  };
  constexpr std::size_t header = 32;  // magic and six counts
  constexpr std::size_t node = 16;
  std::uint32_t nodeCount;
  std::memcpy(&nodeCount, good.data() + 8, sizeof nodeCount);
  const std::size_t firstWordEntry = header + nodeCount * node;
  const struct {
    const char* name;
    std::string bytes;
  } refused[] = {
      {"empty", ""},
      {"the header only", good.substr(0, header)},
      {"one byte short", good.substr(0, good.size() - 1)},
      {"one byte more", good + "x"},
      {"another magic", "X" + good.substr(1)},
      {"a node count beyond the file", patched(8, nodeCount + 1)},
  };
  for (const auto& c : refused) {
    EXPECT_FALSE(GuessIndex::fromBytes(c.bytes)) << c.name;
  }
  // Links are checked as look-ups follow them: a bad one leads nowhere, and
  // what it cut off is not found.
  const struct {
    const char* name;
    std::string bytes;
  } cut[] = {
      {"the root's children pointing back at it", patched(header + 4, 0)},
      {"children running past the last node", patched(header + 8, nodeCount)},
  };
  for (const auto& c : cut) {
    const auto index = GuessIndex::fromBytes(c.bytes);
    ASSERT_TRUE(index) << c.name;
    EXPECT_FALSE(index->contains("the")) << c.name;
    EXPECT_EQ(index->guesses("teh", 5), std::vector<std::string>{}) << c.name;
  }
  // A word past the strings reads as empty; a chain that loops back ends.
  for (const auto& bytes : {patched(firstWordEntry, 1u << 30), patched(firstWordEntry + 12, 1)}) {
    const auto index = GuessIndex::fromBytes(bytes);
    ASSERT_TRUE(index);
    for (const char* typed : {"teh", "Strasse", "nino", "wrod"}) {
      const auto guesses = index->guesses(typed, 5);
      EXPECT_LE(guesses.size(), 5u);
      for (const auto& guess : guesses) EXPECT_NE(guess, typed);
    }
  }
}

TEST(GuessIndex, AMappedFileAnswersLikeItsBytes) {
  platform::files::testing::TemporaryHome home("org.stilora.guess-index-tests");
  const auto path = home.path() / "guesses.index";
  const std::string bytes = GuessIndex::build(fixtureSources());
  std::ofstream(path, std::ios::binary) << bytes;
  auto mapped = GuessIndex::open(path);
  ASSERT_TRUE(mapped);
  for (const char* typed : {"teh", "strasse", "nino", "Berlin"}) {
    EXPECT_EQ(mapped->guesses(typed, 5), fixture()->guesses(typed, 5)) << typed;
    // A walk keeps none of the file's pages resident.
    EXPECT_EQ(platform::files::testing::residentKiBOfMappedFile(path), 0u) << typed;
  }
  EXPECT_FALSE(GuessIndex::open(home.path() / "missing.index"));
  std::ofstream(home.path() / "short.index", std::ios::binary) << bytes.substr(0, 40);
  EXPECT_FALSE(GuessIndex::open(home.path() / "short.index"));
}

}  // namespace
}  // namespace platform::spellcheck
