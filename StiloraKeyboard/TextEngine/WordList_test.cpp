/*
 * Checks the word-list and corrections loaders, from single strings up to the resources that ship
 * with the program. Format and decoding cases run on literals in memory, the fixture tests write
 * small files into a temporary bundle, and the remaining tests read the program's own bundle.
 * Those last ones need the generated tables and lists of en, de and es to be in place, and they
 * compare each table with the text or JSON it stands for.
 */
#include "StiloraKeyboard/TextEngine/WordList.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "platform/files/testing/TemporaryHome.h"
#include "platform/spellcheck/CompletionIndex.h"
#include "platform/text/CaseMap.h"
#include "platform/text/Graphemes.h"

namespace stilora {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

TEST(WordList, Format) {
  struct Case {
    std::string name;
    std::string contents;
    Words expected;
  };
  // The literals carry two levels of escaping: in the backslash-n case the line holds a backslash
  // and an n, and the line feed after b is a real one that ends the line.
  const std::vector<Case> cases = {
      {"trailing line break", "one\ntwo\n", {"one", "two"}},
      {"CR LF line ends", "one\r\ntwo\r\n", {"one", "two"}},
      {"lone CR", "one\rtwo", {"one", "two"}},
      {"every newline character", "a\u2028b\u2029c\u0085d\ve\ff", {"a", "b", "c", "d", "e", "f"}},
      {"backslash-n is a line feed", "a\\nb\n", {"a\nb"}},
      {"backslash then backslash-n", "a\\\\nb", {"a\\\nb"}},
      {"backslash alone stays", "a\\b\\", {"a\\b\\"}},
      {"empty lines dropped", "\n\n a \n\n\t\n", {" a ", "\t"}},
      {"nothing trimmed or changed", "  Mixed Case  ", {"  Mixed Case  "}},
      {"empty", "", {}},
      {"duplicates stay", "x\nx\n", {"x", "x"}},
      {"not UTF-8", "good\n\xff\xfe", {}},
      {"emoji and marks",
       "\U0001F44D\U0001F3FD\ncafe\u0301",
       {"\U0001F44D\U0001F3FD", "cafe\u0301"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parseWordList(c.contents), c.expected);
  }
}

// Fields are initialised in the order declared, which matters here: root is derived from home, and
// bundle takes root.
class WordListBundleTest : public ::testing::Test {
 public:
  platform::files::testing::TemporaryHome home{"org.stilora.wordlist-tests"};
  fs::path root = home.path() / "bundle";
  platform::files::Bundle bundle{{root}, {}};

  void write(const std::string& name, const std::string& contents) {
    // A file stream does not create folders, so the language folder is made first.
    fs::create_directories((root / name).parent_path());
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // loader opens it. Binary mode keeps CR LF pairs as written.
    std::ofstream(root / name, std::ios::binary) << contents;
  }
};

TEST_F(WordListBundleTest, ListsOfALanguage) {
  write("es/profanity_list.txt", "mierda\n");
  write("es/abbreviations.txt", "Sr.\r\nDra.\r\n");
  write("en/known_words.txt", "Zürich\n");
  // A missing es/known_words empties only that list.
  EXPECT_EQ(getWordLists("es", bundle), (WordList{{"mierda"}, {"Sr.", "Dra."}, {}}));
  EXPECT_EQ(getWordLists("en", bundle), (WordList{{}, {}, {"Zürich"}}));
  // A language without a folder gives three empty lists, which equals a default WordList.
  EXPECT_EQ(getWordLists("fr", bundle), WordList{});
}

// Several refused names, such as top, en/sub/deep and en/with.dot, do have a file behind them, so
// an empty result comes from the name check and not from a missing file.
TEST_F(WordListBundleTest, OnlyWordListNamesAreLookedUp) {
  write("en/known_words.txt", "word\n");
  write("en/sub/deep.txt", "deep\n");
  write("top.txt", "top\n");
  write("en/with.dot.txt", "dot\n");
  write("en/abbreviations.extra.txt", "etc.\n");
  // A file outside the bundle that an escaping name would reach.
  fs::create_directories(home.path() / "outside");
  std::ofstream(home.path() / "outside" / "secret.txt") << "secret\n";
  EXPECT_EQ(loadWordList("en/known_words", bundle), Words{"word"});
  // A well-formed name without a file gives the empty list too, which is why the loop below also
  // asks isWordListName() directly.
  EXPECT_EQ(loadWordList("en/missing", bundle), Words{});
  for (const char* name :
       {"", "top", "en/", "/known_words", "en/sub/deep", "en/with.dot", "en/abbreviations.extra",
        "../outside/secret", "en/../top", "en/known_words.txt", "en\\known_words", "en/known words",
        "/etc/passwd", "en//known_words"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(isWordListName(name));
    EXPECT_EQ(loadWordList(name, bundle), Words{});
  }
  EXPECT_TRUE(isWordListName("de_DE/a-b_9"));
}

// A folder that bears the file name of a resource must not be read as a list.
TEST_F(WordListBundleTest, UnreadableFileGivesTheEmptyList) {
  fs::create_directories(root / "en" / "known_words.txt");  // a folder, not a file
  EXPECT_EQ(loadWordList("en/known_words", bundle), Words{});
}

// Works in stages on one bundle by overwriting its files: usable tables, then damaged ones or ones
// of another kind, then names with neither form. The table and text contents differ, so each
// result shows which form was read.
TEST_F(WordListBundleTest, TheTableFormIsReadWhenItIsUsable) {
  write("en/known_words.txt", "from\ntext\n");
  write("en/corrections.json", R"({"teh": "the"})");
  // A usable table is read instead of the text or JSON form.
  write("en/known_words.table", wordListTable({"from", "table", "a\nb"}));
  write("en/corrections.table", CorrectionTable::build({{"adn", "and"}, {"wiht", "with"}}));
  EXPECT_EQ(loadWordList("en/known_words", bundle), (Words{"from", "table", "a\nb"}));
  auto corrections = loadCorrectionTable("en", bundle);
  ASSERT_TRUE(corrections);
  EXPECT_EQ(corrections->size(), 2u);
  EXPECT_EQ(corrections->find("wiht"), "with");
  // teh stands only in the JSON, so finding nothing shows that the two forms are not merged.
  EXPECT_EQ(corrections->find("teh"), std::nullopt);
  // A damaged table, or a table of another kind, leaves the specified form.
  const std::string table = wordListTable({"x"});
  // One byte short, the file is no longer usable as a table.
  write("en/known_words.table", table.substr(0, table.size() - 1));
  // Well-formed, but it holds two tables, and CorrectionTable::open() accepts exactly one.
  write("en/corrections.table", platform::files::StringTable::build({{}, {}}));
  EXPECT_EQ(loadWordList("en/known_words", bundle), (Words{"from", "text"}));
  corrections = loadCorrectionTable("en", bundle);
  ASSERT_TRUE(corrections);
  EXPECT_EQ(corrections->find("teh"), "the");
  // Opens as a single table, but its value b is not empty, so wordListOf() refuses it and the text
  // is read.
  write("en/known_words.table", CorrectionTable::build({{"a", "b"}}));
  EXPECT_EQ(loadWordList("en/known_words", bundle), (Words{"from", "text"}));
  // Neither form: absent.
  EXPECT_FALSE(loadCorrectionTable("de", bundle));
  // The composed name starts with two dots before its first slash, so it is refused before the
  // bundle is asked.
  EXPECT_FALSE(loadCorrectionTable("../en", bundle));
}

// The tables the build wrote beside the generated lists answer every entry
// as the lists themselves do.
TEST(WordList, GeneratedTablesAnswerAsTheirLists) {
  const auto bundle = platform::files::Bundle::main();
  // A missing file is recorded as a failure, and the empty string lets the checks that follow
  // still run.
  auto textOf = [&](const std::string& name, const char* type) {
    auto path = bundle.pathForResource(name, type);
    EXPECT_TRUE(path) << name << "." << type;
    return path ? readFileContents(*path).value_or("") : std::string();
  };
  for (const std::string code : {"en", "de", "es"}) {
    SCOPED_TRACE(code);
    for (const std::string name : {"known_words", "abbreviations"}) {
      auto table = bundle.pathForResource(code + "/" + name, "table");
      // ASSERT leaves the whole test, so after a missing table the later names and languages are
      // not checked.
      ASSERT_TRUE(table) << name;
      auto opened = platform::files::StringTable::open(*table);
      ASSERT_TRUE(opened) << name;
      const auto fromText = parseWordList(textOf(code + "/" + name, "txt"));
      // Without this, an empty text and an empty table would agree and pass.
      EXPECT_FALSE(fromText.empty()) << name;
      // An absent optional is not equal to any vector, so a table of another kind fails here as
      // well.
      EXPECT_EQ(wordListOf(*opened), fromText) << name;
    }

    using platform::spellcheck::CompletionIndex;
    const std::string list = textOf(code + "/completions", "txt");
    const CompletionIndex parsed = CompletionIndex::parse(list);
    auto table = bundle.pathForResource(code + "/completions", "table");
    ASSERT_TRUE(table);
    const auto mapped = CompletionIndex::open(*table);
    ASSERT_TRUE(mapped);
    // Sets a floor, since two nearly empty indexes would agree without showing much.
    ASSERT_GT(parsed.size(), 1000u);
    EXPECT_EQ(mapped->size(), parsed.size());
    // Every word, and every prefix of one to three characters of it, in
    // lower case and as listed.
    std::set<std::string> prefixes;
    // For hello the set gains hello, then h, he and hel along with H, HE and HEL. The upper-cased
    // form is added only when the prefix is new to the set.
    for (const std::string& word : CompletionIndex::parseWords(list)) {
      prefixes.insert(word);
      std::string prefix;
      // Prefixes grow by whole characters, not bytes, so none ends inside a multi-byte letter such
      // as ü.
      const auto characters = platform::text::characters(word);
      for (std::size_t n = 0; n < 3 && n < characters.size(); ++n) {
        prefix += characters[n];
        if (prefixes.insert(prefix).second) prefixes.insert(platform::text::uppercased(prefix));
      }
    }
    // Every mismatch is counted but only the first five are printed, so a badly broken table does
    // not flood the log; the check after the loop fails on the total.
    std::size_t differing = 0;
    for (const std::string& prefix : prefixes)
      if (mapped->completions(prefix, 3) != parsed.completions(prefix, 3) && ++differing <= 5)
        ADD_FAILURE() << "completions of " << prefix << " differ";
    EXPECT_EQ(differing, 0u);
  }

  const auto json = decodeCorrections(textOf("en/corrections", "json"));
  // A missing file reaches the decoder as an empty string, which does not decode, so the test
  // stops here before json is dereferenced.
  ASSERT_TRUE(json);
  auto table = bundle.pathForResource("en/corrections", "table");
  ASSERT_TRUE(table);
  const auto mapped = CorrectionTable::open(*table);
  ASSERT_TRUE(mapped);
  EXPECT_GT(json->size(), 1000u);
  EXPECT_EQ(mapped->size(), json->size());
  std::size_t differing = 0;
  for (const auto& [typo, correction] : *json) {
    if (mapped->find(typo) != correction && ++differing <= 5)
      ADD_FAILURE() << typo << " corrects to " << correction << " in the JSON";
    // A neighbour that is no entry finds nothing in either.
    const std::string other = typo + "\x01";
    // The added byte makes a key that sorts close behind typo, so the search has to end beside a
    // real entry without taking it for a match. The expected answer comes from the JSON and is not
    // assumed to be no.
    if (mapped->find(other).has_value() != json->contains(other) && ++differing <= 5)
      ADD_FAILURE() << "an entry for " << other << " in only one form";
  }
  EXPECT_EQ(differing, 0u);
}

// Goes through the loaders' default bundle, so each list may come from its table or its text.
TEST(WordList, ShippedListsOfEveryLanguage) {
  for (const char* code : {"en", "de", "es"}) {
    SCOPED_TRACE(code);
    WordList lists = getWordLists(code);
    EXPECT_FALSE(lists.profanityList.empty());
    EXPECT_GT(lists.abbreviationsList.size(), 10u);
    EXPECT_FALSE(lists.knownWords.empty());
    // These two lists are not part of WordList and are loaded by name.
    EXPECT_FALSE(loadWordList(std::string(code) + "/initial_predictions").empty());
    EXPECT_FALSE(loadWordList(std::string(code) + "/prediction_placeholders").empty());
  }
}

TEST(WordList, CorrectionsDecoding) {
  struct Case {
    std::string name;
    std::string bytes;
    std::optional<CommonCorrections> expected;
  };
  // nullopt and an empty map are different answers: an empty object decodes to a table without
  // entries, while one value that is not a string voids the good members beside it.
  const std::vector<Case> cases = {
      {"object of strings", R"({"teh": "the", "adn": "and"})",
       CommonCorrections{{"teh", "the"}, {"adn", "and"}}},
      {"empty object", "{}", CommonCorrections{}},
      {"array", R"(["teh", "the"])", std::nullopt},
      {"a value that is not a string", R"({"teh": "the", "n": 1})", std::nullopt},
      {"null value", R"({"teh": null})", std::nullopt},
      {"nested object", R"({"teh": {"x": "y"}})", std::nullopt},
      {"not JSON", "teh=the", std::nullopt},
      {"truncated", R"({"teh": "th)", std::nullopt},
      {"empty", "", std::nullopt},
      {"keys are kept exactly", R"({"Teh ": "The"})", CommonCorrections{{"Teh ", "The"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeCorrections(c.bytes), c.expected);
  }
}

}  // namespace
}  // namespace stilora
