/*
 * Checks what a SynonymProvider answers from SQLite files that each fixture test writes into a
 * temporary bundle folder. The fixture points the STILORA_BUNDLE variable at that folder, and the
 * provider opens its file on construction, so the rows must be on disk before a provider is made.
 * Most tests then run a table of cases through fetchSynonyms and compare texts, order and length
 * bounds. Others cover random words, damaged files, switching the variant and proof that reading
 * leaves the folder as it was. The last test needs no database and checks equality and hashing of
 * the value types.
 */
#include "StiloraKeyboard/Synonyms/SynonymProvider.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <unordered_set>

#include "platform/crypto/Digest.h"
#include "platform/files/testing/ScopedEnvironment.h"
#include "platform/files/testing/TemporaryHome.h"

namespace stilora {
namespace {

namespace fs = std::filesystem;
using platform::files::testing::ScopedEnvironment;
using platform::files::testing::TemporaryHome;

// One table row to insert. A null `word`, `synonym` or `pos` is stored as SQL NULL, while `score`
// is always bound as a number.
struct Row {
  const char* word;
  const char* synonym;
  const char* pos;
  double score;
};

// A bundle folder of its own for each test, which Bundle::main() reads.
class SynonymProviderTest : public testing::Test {
 protected:
  // Must stay the same path that `bundleVariable_` exports, or the provider would look in a
  // different folder from the one the helpers write to.
  fs::path bundle() const { return home_.path() / "bundle"; }

  // Writes `rows` through the SQLite API into `relative` under the bundle,
  // with the shipped files' table.
  void writeDatabase(const std::string& relative, const std::vector<Row>& rows,
                     const char* schema =
                         "CREATE TABLE synonyms (word TEXT, synonym TEXT, "
                         "pos TEXT, score REAL)") {
    // The parent folder is made first because SQLite creates a missing file but not a missing
    // folder, as "de/synonyms.sqlite" would need.
    const fs::path path = bundle() / relative;
    fs::create_directories(path.parent_path());
    sqlite3* db = nullptr;
    // The ASSERT_ macros return from the function they stand in, so this helper has to return
    // void.
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, schema, nullptr, nullptr, nullptr), SQLITE_OK);
    // Without rows the INSERT is never prepared, because `schema` may lack a `synonyms` table with
    // four columns. Such a schema can still add data itself, since sqlite3_exec runs several
    // statements separated by semicolons.
    if (rows.empty()) {
      sqlite3_close(db);
      return;
    }
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(
        sqlite3_prepare_v2(db, "INSERT INTO synonyms VALUES (?, ?, ?, ?)", -1, &insert, nullptr),
        SQLITE_OK);
    for (const Row& row : rows) {
      const char* texts[] = {row.word, row.synonym, row.pos};
      for (int i = 0; i < 3; ++i) {
        // SQLite numbers parameters from 1, hence i + 1. SQLITE_STATIC makes SQLite keep the
        // pointer instead of copying the text, so the row's strings must stay valid until the step
        // below.
        if (texts[i])
          sqlite3_bind_text(insert, i + 1, texts[i], -1, SQLITE_STATIC);
        else
          sqlite3_bind_null(insert, i + 1);
      }
      sqlite3_bind_double(insert, 4, row.score);
      ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
      // A stepped statement must be reset before it can be bound again. A reset keeps the old
      // bindings, which is why every row binds all four parameters, nulls included.
      sqlite3_reset(insert);
    }
    // The statement goes before the connection: sqlite3_close refuses with SQLITE_BUSY and leaves
    // the database open while a statement is still alive.
    sqlite3_finalize(insert);
    sqlite3_close(db);
  }

  // Writes raw bytes, for files that are not databases. The temporary stream is flushed and closed
  // at the end of its statement, so a provider created afterwards sees the whole content.
  void writeFile(const std::string& relative, const std::string& bytes) {
    fs::create_directories((bundle() / relative).parent_path());
    std::ofstream(bundle() / relative, std::ios::binary) << bytes;
  }

  static std::vector<std::string> texts(const std::vector<Synonym>& synonyms) {
    std::vector<std::string> out;
    for (const Synonym& synonym : synonyms) out.push_back(synonym.synonym);
    return out;
  }

  // Declared before `bundleVariable_`, whose initialiser uses its path. Members are destroyed in
  // reverse order, so the variable's scope also ends before the folder's.
  TemporaryHome home_;
  ScopedEnvironment bundleVariable_{"STILORA_BUNDLE", (home_.path() / "bundle").string()};
};

// With a bound of 6, "large" (5), "huge" (4) and "great" (5) remain, while "colossal" (8) and "TV
// screen" (9) drop out although "colossal" scores highest. The three words with score 5 show that
// ties are not reordered.
const std::vector<Row> kEverydayRows = {
    {"happy", "glad", "adj", 3},
    {"happy", "cheerful", "adj", 2},
    {"o'clock", "hour", "noun", 1},
    {"rock 'n' roll", "rock music", "noun", 1},
    {"big", "colossal", "adj", 9},  // seven characters, the best score
    {"big", "large", "adj", 5},
    {"big", "huge", "adj", 5},  // equal scores keep the file's order
    {"big", "great", "adj", 5},
    {"big", "TV screen", "adj", 1},
    {"strasse", "straße", "noun", 1},
};

TEST_F(SynonymProviderTest, LooksUpWordsAsTheRulesSay) {
  writeDatabase("synonyms.sqlite", kEverydayRows);
  SynonymProvider provider;
  ASSERT_NE(provider.pointer(), nullptr);
  // `maxLength` given as {} means no length bound. A `limit` of 0 gives nothing, whereas -1 gives
  // all five rows of "big".
  struct Case {
    const char* word;
    int64_t limit;
    std::optional<int64_t> maxLength;
    std::vector<std::string> expected;
  };
  // Only the first letter of the word decides about capitals, so "HAPPY" gives "Glad" and not
  // "GLAD". Capitalising also lowers the rest of the synonym, which turns "TV screen" into "Tv
  // screen".
  const Case cases[] = {
      {"happy", 10, {}, {"glad", "cheerful"}},
      {"Happy", 10, {}, {"Glad", "Cheerful"}},  // looked up lower-cased, answers capitalised
      {"HAPPY", 1, {}, {"Glad"}},
      {"o'clock", 5, {}, {"hour"}},  // an apostrophe is bound, never pasted into the SQL
      {"rock 'n' roll", 5, {}, {"rock music"}},
      {"sad", 5, {}, {}},
      {"", 5, {}, {}},
      {"big", 10, 6, {"large", "huge", "great"}},  // the seven-letter best is too long
      {"big", 0, {}, {}},
      {"big", -1, {}, {"colossal", "large", "huge", "great", "TV screen"}},
      {"Big", 10, {}, {"Colossal", "Large", "Huge", "Great", "Tv screen"}},
      {"Strasse", 5, {}, {"Straße"}},
      {"x' OR '1'='1", 5, {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(texts(provider.fetchSynonyms(c.word, c.limit, c.maxLength)), c.expected) << c.word;
  }
  // Only the synonym is case-adjusted; the row's other fields are as stored.
  EXPECT_EQ(provider.fetchSynonyms("Happy", 1).at(0), (Synonym{"happy", "Glad", "adj", 3}));
}

TEST_F(SynonymProviderTest, CapitalisesTheFirstCharacterWithFullCaseMapping) {
  // Full case mapping can lengthen a text: "ß" has the upper-case form "SS", so "ßweet" becomes
  // "SSweet". The two-byte "é" shows that the first character is taken as a code point and not as
  // a byte.
  writeDatabase(
      "synonyms.sqlite",
      {{"sweet", "ßweet", "adj", 2}, {"sweet", "édulcoré", "adj", 1}, {"Ölig", "ölig", "adj", 1}});
  SynonymProvider provider;
  EXPECT_EQ(texts(provider.fetchSynonyms("Sweet", 5)),
            (std::vector<std::string>{"SSweet", "Édulcoré"}));
  // The key is lower-cased; a stored headword in another case is not found.
  EXPECT_EQ(texts(provider.fetchSynonyms("Ölig", 5)), std::vector<std::string>{});
}

TEST_F(SynonymProviderTest, RandomWordRespectsItsBoundAndCountsUtf16) {
  // The literal is split after \xB6 because a hex escape takes in every hex digit that follows,
  // and "b" and "c" are hex digits. The text has 6 UTF-8 bytes, 3 code points and 4 UTF-16 units,
  // so each way of counting gives a different number. Both rows share the headword, which makes
  // the random choice predictable.
  writeDatabase("synonyms.sqlite", {{"\xF0\x9D\x92\xB6"
                                     "bc",
                                     "script", "noun", 2},
                                    {"\xF0\x9D\x92\xB6"
                                     "bc",
                                     "letters", "noun", 1}});
  SynonymProvider provider;
  EXPECT_EQ(provider.fetchRandomWord(2, 5), std::nullopt);  // "𝒶bc" is three characters
  const std::optional<Word> word = provider.fetchRandomWord(3, 5);
  ASSERT_TRUE(word);
  EXPECT_EQ(word->text,
            "\xF0\x9D\x92\xB6"
            "bc");
  // The tag is the `pos` value stored with the headword's rows.
  EXPECT_EQ(word->tag, "noun");
  EXPECT_EQ(word->range, (keyboardkit::Utf16Range{0, 4}));  // 𝒶 counts two units
  EXPECT_EQ(texts(word->synonyms), (std::vector<std::string>{"script", "letters"}));
  EXPECT_TRUE(provider.fetchRandomWord(std::nullopt, 1));
}

TEST_F(SynonymProviderTest, EachLanguageReadsOnlyItsOwnFile) {
  // "froh" is a headword in the English file but only a synonym in the German one. A lookup that
  // fell back to the English file would therefore show up as "english row".
  writeDatabase("synonyms.sqlite", {{"froh", "english row", "adj", 1}});
  writeDatabase("de/synonyms.sqlite", {{"glücklich", "froh", "any", 2}});
  writeDatabase("synonyms-filtered.sqlite", {{"glad", "happy", "adj", 1}});
  struct Case {
    bool filtered;
    const char* language;
    const char* word;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {false, "de", "glücklich", {"froh"}},
      {false, "de", "froh", {}},
      {false, "fr", "froh", {}},  // no French file: nothing, never the English one
      {false, "en", "froh", {"english row"}},
      {true, "en", "glad", {"happy"}},
      {true, "en", "froh", {}},
      {true, "de", "glücklich", {}},  // the filtered variant is English only
      {false, "../de", "glücklich", {}},
      {false, "", "froh", {}},
  };
  for (const Case& c : cases) {
    SynonymProvider provider(c.filtered, c.language);
    EXPECT_EQ(texts(provider.fetchSynonyms(c.word, 5)), c.expected)
        << c.language << (c.filtered ? " filtered " : " ") << c.word;
  }
}

TEST_F(SynonymProviderTest, HostileFilesGiveEmptyAnswers) {
  // `write` prepares the bundle for one case, and `expected` holds the answer to an unbounded
  // lookup of "w".
  struct Case {
    const char* name;
    std::function<void()> write;
    std::vector<std::string> expected;
    // With a length bound the NULL row fails the condition instead of
    // ending the read.
    std::size_t boundedCount = expected.size();
  };
  const Case cases[] = {
      {"no file", [] {}, {}},
      {"no synonyms table",
       [&] { writeDatabase("synonyms.sqlite", {}, "CREATE TABLE words (word TEXT)"); },
       {}},
      {"random bytes", [&] { writeFile("synonyms.sqlite", std::string(5000, '\x5a')); }, {}},
      {"a folder", [&] { fs::create_directories(bundle() / "synonyms.sqlite"); }, {}},
      {"a NULL synonym in the third of five rows",
       [&] {
         // Without a bound, reading stops at the NULL in the third row and keeps "a" and "b". With
         // a bound of 3 the query itself leaves that row out, so "a", "b", "d" and "e" arrive,
         // which makes 4.
         writeDatabase("synonyms.sqlite", {{"w", "a", "adj", 5},
                                           {"w", "b", "adj", 4},
                                           {"w", nullptr, "adj", 3},
                                           {"w", "d", "adj", 2},
                                           {"w", "e", "adj", 1}});
       },
       {"a", "b"},
       4},
      {"columns of the wrong types",
       [&] {
         // The row is inserted by the schema text because the helper's INSERT binds texts and a
         // number. The blob is expected back byte for byte, so the expected string needs its
         // explicit length of 2, as a plain literal would end at the zero byte.
         writeDatabase("synonyms.sqlite", {},
                       "CREATE TABLE synonyms (word TEXT, synonym BLOB, pos INTEGER, score TEXT);"
                       "INSERT INTO synonyms VALUES ('w', x'00ff', 7, 'high')");
       },
       {std::string("\0\xff", 2)}},
  };
  for (const Case& c : cases) {
    // Clears what the previous case left, such as the folder named synonyms.sqlite, which would
    // block the next case's file. The provider is made only after the new content is written.
    fs::remove_all(bundle());
    c.write();
    SynonymProvider provider;
    EXPECT_EQ(texts(provider.fetchSynonyms("w", 5)), c.expected) << c.name;
    // The upper-case "W" capitalises the answers, so only their number is compared here.
    EXPECT_EQ(provider.fetchSynonyms("W", 5, 3).size(), c.boundedCount) << c.name;
    // Cases with readable rows are left out, since "w" is then a headword that a random pick may
    // return.
    if (c.expected.empty()) {
      EXPECT_EQ(provider.fetchRandomWord(4, 5), std::nullopt) << c.name;
    }
  }
}

// Hashes the whole content, so a changed byte is noticed even when size and time stay the same.
// The empty braces make the end-of-stream iterator.
std::vector<uint8_t> sha256Of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  return *platform::crypto::digest(platform::crypto::DigestAlgorithm::sha256, bytes);
}

TEST_F(SynonymProviderTest, NeverChangesOrCreatesTheFile) {
  writeDatabase("synonyms.sqlite", kEverydayRows);
  const fs::path file = bundle() / "synonyms.sqlite";
  const auto before = sha256Of(file);
  {
    SynonymProvider provider;
    for (const char* word : {"happy", "Big", "o'clock", "nothing"}) {
      provider.fetchSynonyms(word, 3);
      provider.fetchSynonyms(word, -1, 4);
      // Hashed while the connection is still open. The check after the block repeats it once the
      // provider is gone, in case closing the database writes something.
      EXPECT_EQ(sha256Of(file), before) << word;
    }
    provider.fetchRandomWord(5, 3);
    // Runs a write directly on the provider's own connection, which shows that the connection
    // refuses it and not merely that the provider never tries.
    EXPECT_EQ(sqlite3_exec(provider.pointer(), "DELETE FROM synonyms", nullptr, nullptr, nullptr),
              SQLITE_READONLY);
  }
  EXPECT_EQ(sha256Of(file), before);
  // No journal or other file beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(bundle()), fs::directory_iterator()), 1);

  fs::remove_all(bundle());
  // The folder has to exist and be empty: fs::is_empty throws for a missing path, and a file
  // created by the failed open would be seen here.
  fs::create_directories(bundle());
  SynonymProvider missing;
  EXPECT_EQ(missing.pointer(), nullptr);
  EXPECT_TRUE(missing.fetchSynonyms("happy", 5).empty());
  EXPECT_TRUE(fs::is_empty(bundle()));
}

TEST_F(SynonymProviderTest, ReopeningSwitchesTheVariant) {
  writeDatabase("synonyms.sqlite", {{"glad", "full", "adj", 1}});
  writeDatabase("synonyms-filtered.sqlite", {{"glad", "filtered", "adj", 1}});
  SynonymProvider provider;
  // This lookup also leaves a prepared statement behind that belongs to the first database. The
  // same lookup after reopening must run on the new connection, or it would not answer "filtered".
  EXPECT_EQ(texts(provider.fetchSynonyms("glad", 5)), std::vector<std::string>{"full"});
  provider.openDatabase(true);
  EXPECT_TRUE(provider.filtered());
  EXPECT_EQ(texts(provider.fetchSynonyms("glad", 5)), std::vector<std::string>{"filtered"});
}

TEST(SynonymValues, EqualityAndHashingCoverEveryField) {
  const Synonym base{"big", "large", "adj", 2};
  // Each entry differs from `base` in exactly one field, so a comparison that skipped a field
  // would fail for that entry.
  const std::vector<Synonym> others = {{"bog", "large", "adj", 2},
                                       {"big", "Large", "adj", 2},
                                       {"big", "large", "noun", 2},
                                       {"big", "large", "adj", 2.5}};
  std::unordered_set<Synonym> set{base};
  for (const Synonym& other : others) {
    EXPECT_NE(other, base);
    EXPECT_FALSE(set.contains(other)) << other.word << other.synonym << other.pos << other.score;
  }
  // An equal value built separately must be found, which requires equal values to have equal
  // hashes.
  EXPECT_TRUE(set.contains(Synonym{"big", "large", "adj", 2}));

  const Word word{"big", "Adjective", {3, 3}, {base}};
  std::unordered_set<Word> words{word};
  // The differences reach into the nested values: the start of the range, the number of synonyms,
  // and a single field of one synonym.
  const std::vector<Word> otherWords = {{"bog", "Adjective", {3, 3}, {base}},
                                        {"big", "Adverb", {3, 3}, {base}},
                                        {"big", "Adjective", {4, 3}, {base}},
                                        {"big", "Adjective", {3, 3}, {base, base}},
                                        {"big", "Adjective", {3, 3}, {others[0]}}};
  for (const Word& other : otherWords) {
    EXPECT_NE(other, word);
    EXPECT_FALSE(words.contains(other));
  }
  EXPECT_TRUE(words.contains(Word{"big", "Adjective", {3, 3}, {base}}));
}

}  // namespace
}  // namespace stilora
