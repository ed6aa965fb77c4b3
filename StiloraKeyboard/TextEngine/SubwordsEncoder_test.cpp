/*
 * Pins down how a vocabulary file becomes ids and how ids become text again. The first tests build
 * an encoder from text in memory and check parsing, ordering, splitting, encoding and decoding
 * against hand-worked results; a random test then holds the encoder to its linear scan. The last
 * two encipher vocabularies into a temporary folder with the openssl command, so they need that
 * program, and check which keys, files and configurations let a vocabulary load. An id is a
 * position in the vocabulary, so the expected numbers depend on the order of the entries.
 */
#include "StiloraKeyboard/TextEngine/SubwordsEncoder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "FoundationKit/Configuration/Configuration.h"
#include "platform/crypto/AesCbc.h"
#include "platform/files/testing/Command.h"

namespace stilora {
namespace {

// One entry per line, each enclosed by "|".
std::string vocabularyText(const std::vector<std::string>& entries, std::string newline = "\n") {
  std::string out;
  for (const auto& entry : entries) out += "|" + entry + "|" + newline;
  return out;
}

// The index is the id that the tests below expect, so a new entry belongs at the end: inserting
// one earlier shifts the ids after it. A final "_" marks the end of a word, which is why "cat_"
// can finish a word and "ca" cannot.
const std::vector<std::string> kEntries = {
    "<EOS>_",      // 0
    "the_",        // 1
    "cat_",        // 2
    "c",           // 3
    "a",           // 4
    "t",           // 5
    "_",           // 6
    " _",          // 7
    ",_",          // 8
    ", _",         // 9
    "\\",          // 10
    "u",           // 11
    "b_",          // 12
    "\\u_",        // 13
    "é_",          // 14  (U+00E9)
    "e\xcc\x81_",  // 15 (e + U+0301), canonically equal to 14
    "ca",          // 16
    "at",          // 17
};

// The first and last characters of a line are dropped whatever they are, so "<q>" gives "q" and
// "a|b|a" gives "|b|". Characters here are grapheme clusters: an e with a combining accent goes as
// one delimiter, and the accent on the d of "mid" stays with its letter.
TEST(SubwordsEncoder, BuildsTheVocabularyFromLines) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> vocabulary;
  };
  const Case cases[] = {
      {"line feeds", "|ab|\n|c|\n", {"ab", "c"}},
      {"carriage return and line feed", "|ab|\r\n|c|\r\n", {"ab", "c"}},
      {"other newline scalars",
       "|ab|\xc2\x85|c|\xe2\x80\xa8|d|\xe2\x80\xa9|e|\r|f|\v|g|",
       {"ab", "c", "d", "e", "f", "g"}},
      {"two characters give nothing, three give one", "||\nxy\n|z|\n<q>", {"z", "q"}},
      {"any delimiter, and only the outer ones", "a|b|a\n\"x\"\n", {"|b|", "x"}},
      {"a delimiter may be a whole cluster", "e\xcc\x81mid\xcc\x81x", {"mid\xcc\x81"}},
      {"no final newline", "|last|", {"last"}},
      {"empty", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SubwordsEncoder encoder(c.text);
    EXPECT_EQ(encoder.vocabulary(), c.vocabulary);
    EXPECT_EQ(encoder.vocabularySize(), c.vocabulary.size());
  }
}

// Length counts characters, not bytes. The last entry has three bytes but two characters, so it
// follows "ef"; counted in bytes it would stand right after "hij".
TEST(SubwordsEncoder, SortsLongestFirstKeepingFileOrder) {
  SubwordsEncoder encoder(vocabularyText({"a", "bcd", "ef", "g", "hij", "\xc3\xa9x"}));
  EXPECT_EQ(encoder.sortedVocabulary(),
            (std::vector<std::string>{"bcd", "hij", "ef", "\xc3\xa9x", "a", "g"}));
}

// A single space between two words leaves no piece, since decoding can put it back. Spaces that
// could not be restored that way are kept: two in a row, one at either end, or one after a comma,
// which joins it as ", ". The end token closes the list even for empty text.
TEST(SubwordsEncoder, SplitsTextIntoPieces) {
  struct Case {
    std::string text;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"", {"<EOS>"}},
      {"the cat", {"the", "cat", "<EOS>"}},
      {"word, word", {"word", ", ", "word", "<EOS>"}},
      {" lead", {" ", "lead", "<EOS>"}},
      {"a  b", {"a", "  ", "b", "<EOS>"}},
      {"hello ", {"hello", " ", "<EOS>"}},
      {"a_b", {"a", "_", "b", "<EOS>"}},
      {"caf\xc3\xa9 2x", {"caf\xc3\xa9", "2x", "<EOS>"}},
      {"e\xcc\x81t\xc3\xa9", {"e\xcc\x81t\xc3\xa9", "<EOS>"}},
      {"ok\xf0\x9f\x91\x8d!", {"ok", "\xf0\x9f\x91\x8d!", "<EOS>"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SubwordsEncoder::splitTokens(c.text), c.pieces);
  }
  EXPECT_EQ(SubwordsEncoder::escape("a_b\\c"), "a\\ub\\\\c_");
}

TEST(SubwordsEncoder, EncodesAndDecodes) {
  SubwordsEncoder encoder(vocabularyText(kEntries));
  struct Case {
    const char* name;
    std::string text;
    std::vector<int32_t> ids;
    std::string decoded;
  };
  const Case cases[] = {
      {"empty text", "", {0}, ""},
      {"one space between words is not encoded", "the cat", {1, 2, 0}, "the cat"},
      {"separator piece", "the, cat", {1, 9, 2, 0}, "the, cat"},
      {"uncovered character dropped", "cxt", {3, 5, 6, 0}, "ct"},
      {"longest entry first", "cat", {2, 0}, "cat"},
      {"escaped underscore", "b_b", {12, 13, 12, 0}, "b\\u b"},
      {"canonically equal text takes the first entry", "e\xcc\x81", {14, 0}, "\xc3\xa9"},
      {"canonically equal entry in the file", "\xc3\xa9", {14, 0}, "\xc3\xa9"},
      {"trailing space kept", "the ", {1, 7, 0}, "the "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(encoder.encode(c.text), c.ids);
    // Both ways of encoding must give the same ids, so each hand-worked case checks the linear
    // scan too, on which the random test relies.
    EXPECT_EQ(encoder.encodeByLinearScan(c.text), c.ids);
    EXPECT_EQ(encoder.decode(std::span<const int32_t>(c.ids)), c.decoded);
  }
}

// Ids 3 and 4 are "c" and "a", which have no "_" to finish them, so they vanish. The end token is
// removed just at the end of the list: in 1, 0, 2, 0 the first 0 stays as text.
TEST(SubwordsEncoder, DecodesOnlyFinishedWordsInsideTheVocabulary) {
  SubwordsEncoder encoder(vocabularyText(kEntries));
  struct Case {
    const char* name;
    std::vector<int64_t> ids;
    std::string text;
  };
  // One past the last valid id, the smallest positive id that must be skipped.
  const int64_t size = static_cast<int64_t>(kEntries.size());
  const Case cases[] = {
      {"ids out of range skipped", {1, size, -1, 2, 1LL << 40}, "the cat"},
      {"unfinished word dropped", {1, 3, 4}, "the"},
      {"end token removed", {1, 0}, "the"},
      {"end tokens between candidates stay", {1, 0, 2, 0}, "the<EOS>cat"},
      {"no space next to punctuation", {1, 8, 2}, "the,cat"},
      {"nothing", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(encoder.decode(std::span<const int64_t>(c.ids)), c.text);
  }
}

TEST(SubwordsEncoder, TiesGoToTheEarlierEntry) {
  // Two equal-length entries that both match: the one earlier in the file.
  SubwordsEncoder forwards(vocabularyText({"<EOS>_", "\xc3\xa9_", "e\xcc\x81_"}));
  // With the order swapped, the composed letter still gets id 1 although its exact bytes are entry
  // 2: canonical equality decides the match and file order breaks the tie.
  SubwordsEncoder backwards(vocabularyText({"<EOS>_", "e\xcc\x81_", "\xc3\xa9_"}));
  EXPECT_EQ(forwards.encode("\xc3\xa9"), (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(backwards.encode("\xc3\xa9"), (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(forwards.idOf("e\xcc\x81_"), 1);
  EXPECT_EQ(forwards.subwords("cat_"), (std::vector<std::string>{}));
  SubwordsEncoder encoder(vocabularyText(kEntries));
  // "cat_" needs the "_" right after the t, so it fails on "cats_". Taking "ca" leaves no a for
  // "at"; the s matches no entry and is dropped, and t and "_" are covered singly.
  EXPECT_EQ(encoder.subwords("cats_"), (std::vector<std::string>{"ca", "t", "_"}));
}

TEST(SubwordsEncoder, IndexedCoverGivesTheIdsOfTheLinearScan) {
  const std::vector<std::string> alphabet = {
      "a", "b", "c", " ", ",", "_", "\\", "\xc3\xa9", "e\xcc\x81", "\xf0\x9f\x91\x8d", "x", "\n"};
  // The fixed seed, and the use of remainders in place of a library distribution, give the same
  // entries and texts on each run and platform, so a failure can be repeated.
  std::mt19937 random(19);
  std::vector<std::string> entries = {"<EOS>_"};
  for (int i = 0; i < 300; ++i) {
    std::string entry;
    const int length = 1 + static_cast<int>(random() % 4);
    // Leaves out the last element, the line feed, which would break an entry into two lines and
    // shift the ids after it. It must therefore stay last in the alphabet. The texts further down
    // do draw it.
    for (int k = 0; k < length; ++k) entry += alphabet[random() % (alphabet.size() - 1)];
    if (random() % 2) entry += "_";
    entries.push_back(entry);
  }
  SubwordsEncoder encoder(vocabularyText(entries));
  for (int i = 0; i < 300; ++i) {
    std::string text;
    const int length = static_cast<int>(random() % 30);
    for (int k = 0; k < length; ++k) text += alphabet[random() % alphabet.size()];
    SCOPED_TRACE(text);
    ASSERT_EQ(encoder.encode(text), encoder.encodeByLinearScan(text));
  }
}

class EncipheredVocabulary : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder.
    folder_ =
        std::filesystem::temp_directory_path() / ("subwords-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Enciphered by the openssl command line, as a vocabulary could be made.
  std::filesystem::path encipher(const std::string& plain, const std::string& name) {
    const auto plainPath = folder_ / (name + ".txt");
    const auto cipherPath = folder_ / (name + ".vocab.encrypted");
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before openssl reads it. Binary mode keeps the newlines as given.
    std::ofstream(plainPath, std::ios::binary) << plain;
    // openssl takes the key and IV as bare hexadecimal digits, so the "0x" that the constants
    // carry is cut off.
    auto result = platform::files::testing::runCommand(
        "openssl enc -aes-256-cbc -nosalt -K " + std::string(kKeyHex).substr(2) + " -iv " +
        std::string(kIvHex).substr(2) + " -in " + plainPath.string() + " -out " +
        cipherPath.string());
    EXPECT_EQ(result.status, 0);
    return cipherPath;
  }

  static constexpr std::string_view kKeyHex =
      "0x000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
  static constexpr std::string_view kIvHex = "0xf0e0d0c0b0a090807060504030201000";
  std::filesystem::path folder_;
};

TEST_F(EncipheredVocabulary, LoadsWithTheRightKeyOnly) {
  const auto key = VocabularyCipherKey::fromHex(kKeyHex, kIvHex).value();
  const auto good = encipher(vocabularyText(kEntries), "good");
  auto encoder = SubwordsEncoder::load(good, key);
  ASSERT_TRUE(encoder);
  EXPECT_EQ(encoder->vocabulary(), kEntries);

  auto wrongKey = key;
  wrongKey.key[0] ^= 1;
  auto wrongIv = key;
  // In CBC the IV is combined with the first plain block alone, so this bit flips the same bit of
  // byte 2: the E of "<EOS>_" becomes D, and the padding at the end stays intact.
  wrongIv.iv[2] ^= 1;
  const auto truncatedPath = folder_ / "truncated.vocab.encrypted";
  std::filesystem::copy_file(good, truncatedPath);
  // Sixteen bytes are one AES block, so whole blocks remain, but the last of them now ends in text
  // where the padding should be.
  std::filesystem::resize_file(truncatedPath, std::filesystem::file_size(good) - 16);
  // The bytes FF and FE occur in no UTF-8 text. The file deciphers correctly with the right key,
  // so this case reaches the check of the text itself.
  const auto notUtf8 = encipher("|ab|\n|\xff\xfe|\n", "latin");

  struct Case {
    const char* name;
    std::filesystem::path path;
    VocabularyCipherKey key;
  };
  const Case cases[] = {
      {"wrong key", good, wrongKey},
      {"truncated file", truncatedPath, key},
      {"invalid UTF-8", notUtf8, key},
      {"missing file", folder_ / "missing.vocab.encrypted", key},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(SubwordsEncoder::load(c.path, c.key));
  }
  // A wrong IV garbles only the first block, which may still be UTF-8:
  // whatever it gives, it is never the vocabulary of the file.
  if (auto garbled = SubwordsEncoder::load(good, wrongIv)) {
    EXPECT_NE(garbled->vocabulary(), kEntries);
  }
}

TEST_F(EncipheredVocabulary, ReadsTheKeyFromTheConfiguration) {
  const auto path = encipher(vocabularyText(kEntries), "configured");
  struct Case {
    const char* name;
    nlohmann::json models;
    bool loads;
  };
  const Case cases[] = {
      {"both entries", {{"vocabularyKey", kKeyHex}, {"vocabularyIV", kIvHex}}, true},
      {"no IV", {{"vocabularyKey", kKeyHex}}, false},
      {"short key", {{"vocabularyKey", "0x0001"}, {"vocabularyIV", kIvHex}}, false},
      {"not hexadecimal", {{"vocabularyKey", kKeyHex}, {"vocabularyIV", "0xnothex"}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    foundationkit::Configuration configuration(nlohmann::json{{"models", c.models}});
    EXPECT_EQ(VocabularyCipherKey::fromConfiguration(configuration).has_value(), c.loads);
    // Loading without a key argument takes the key from the current configuration, so it must be
    // set before the load. The file is the same in each case, which leaves the configuration to
    // decide the result.
    foundationkit::Configuration::setCurrent(
        std::make_shared<const foundationkit::Configuration>(configuration));
    EXPECT_EQ(SubwordsEncoder::load(path) != nullptr, c.loads);
  }
  // The current configuration outlives the test, so it is cleared for whatever runs next in this
  // process.
  foundationkit::Configuration::setCurrent(nullptr);
}

}  // namespace
}  // namespace stilora
