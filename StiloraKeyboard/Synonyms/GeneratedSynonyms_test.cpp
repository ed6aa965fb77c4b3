// The provider over the databases the build generated, against outside
// answers: the sqlite3 command for the same SQL, Python's capitalisation,
// and libmythes reading Debian's thesaurus files.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <mythes.hxx>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>

#include "StiloraKeyboard/Synonyms/SynonymProvider.h"
#include "StiloraKeyboard/Synonyms/testing/SeededHeadwords.h"
#include "platform/files/Bundle.h"
#include "platform/files/testing/Command.h"
#include "platform/files/testing/ScopedEnvironment.h"
#include "platform/text/CaseMap.h"
#include "platform/text/Charset.h"

namespace stilora {
namespace {

namespace fs = std::filesystem;

// A non-zero exit status is recorded as a failure but does not stop the test; the output so far is
// still returned and compared.
std::string runChecked(const std::string& command) {
  const auto result = platform::files::testing::runCommand(command);
  EXPECT_EQ(result.status, 0) << command;
  return result.output;
}

// Gives the tests the bundled databases and a scratch directory that is made before each test and
// removed after it.
class GeneratedSynonyms : public ::testing::Test {
 protected:
  // English lies at the top level, hence the empty default; other languages pass their folder. If
  // nothing is found the failure is recorded and an empty path returned.
  static fs::path database(const char* subdirectory = "") {
    const auto path =
        platform::files::Bundle::main().pathForResource("synonyms", "sqlite", subdirectory);
    EXPECT_TRUE(path) << "the build writes the synonym databases into the bundle";
    return path.value_or(fs::path());
  }

  static std::vector<std::string> headwords(const fs::path& path, std::size_t count,
                                            unsigned seed) {
    return stilora::testing::seededHeadwords(path, count, seed);
  }

  // The process id keeps test processes that run side by side out of each other's files.
  fs::path scratch_ = fs::temp_directory_path() / ("synonyms-test-" + std::to_string(::getpid()));
  // With nullopt the variable is left unset while a test runs, so a value from the developer's
  // shell cannot point the tests at another bundle.
  platform::files::testing::ScopedEnvironment noOverride_{"STILORA_BUNDLE", std::nullopt};

  void SetUp() override { fs::create_directories(scratch_); }
  void TearDown() override { fs::remove_all(scratch_); }
};

// A value for the sqlite3 shell's ".param set": an SQL string literal inside
// the shell's double quotes.
std::string shellLiteral(const std::string& text) {
  std::string sql = "'";
  // First layer, for SQL: a quote inside the literal is doubled, so it's becomes 'it''s'.
  for (char c : text) sql += c == '\'' ? std::string("''") : std::string(1, c);
  sql += "'";
  std::string quoted = "\"";
  for (char c : sql) {
    // Second layer, for the shell's own parser, applied to the finished SQL literal. A word a"b is
    // 'a"b' after the first pass and "'a\"b'" after this one. Swapping the passes would escape the
    // wrong characters.
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

TEST_F(GeneratedSynonyms, AnswersWhatTheSqliteCommandAnswers) {
  const fs::path english = database();
  const std::vector<std::string> words = headwords(english, 1000, 1101);
  // Only the score is ordered by, so the order among equal scores is left to SQLite. The results
  // are compared as ordered vectors, which makes ties matter too.
  const char* kPlain =
      "SELECT word, synonym, pos, score FROM synonyms WHERE word = ?1 ORDER BY score DESC LIMIT "
      "?2;";
  // LENGTH counts characters of a text, not bytes, so an accented letter counts once towards the
  // limit in ?3.
  const char* kShort =
      "SELECT word, synonym, pos, score FROM synonyms WHERE word = ?1 AND LENGTH(synonym) <= ?3 "
      "ORDER BY score DESC LIMIT ?2;";
  std::ofstream script(scratch_ / "queries.sql");
  for (std::size_t i = 0; i < words.size(); ++i) {
    script << ".param set ?1 " << shellLiteral(words[i]) << "\n.param set ?2 5\n.param set ?3 8\n";
    // Word i owns the two result numbers 2i and 2i + 1: the word at index 3 prints ==6 before its
    // plain query and ==7 before the length-limited one.
    script << ".print ==" << 2 * i << "\n" << kPlain << "\n";
    script << ".print ==" << 2 * i + 1 << "\n" << kShort << "\n";
  }
  // Closing writes out what is still buffered; the command below would otherwise read a cut-off
  // script.
  script.close();
  const std::string output = runChecked("sqlite3 -json -readonly '" + english.string() + "' < '" +
                                        (scratch_ / "queries.sql").string() + "'");

  // Each query's rows, by its number; a query without rows prints nothing.
  std::vector<std::vector<Synonym>> expected(2 * words.size());
  std::istringstream lines(output);
  std::string line, json;
  // Stays -1 until the first marker is read, so flush has no slot to write to before then.
  long current = -1;
  // Parses the text gathered since the last marker into that query's slot. Without text the slot
  // stays an empty vector, which is the expected answer for a query without rows.
  auto flush = [&] {
    if (current >= 0 && !json.empty()) {
      for (const auto& row : nlohmann::json::parse(json))
        expected[current].push_back({row["word"], row["synonym"], row["pos"], row["score"]});
    }
    json.clear();
  };
  while (std::getline(lines, line)) {
    // A line of JSON output starts with a bracket or a brace, so it cannot be taken for a marker.
    // The other lines are joined, as one array may span several.
    if (line.rfind("==", 0) == 0) {
      flush();
      current = std::stol(line.substr(2));
    } else {
      json += line;
    }
  }
  // No marker follows the last query, so its rows are stored here.
  flush();

  SynonymProvider provider;
  std::vector<std::string> toCapitalise;
  std::vector<std::string> capitalised;
  std::size_t nonEmpty = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    EXPECT_EQ(provider.fetchSynonyms(words[i], 5), expected[2 * i]) << words[i];
    EXPECT_EQ(provider.fetchSynonyms(words[i], 5, 8), expected[2 * i + 1]) << words[i];
    nonEmpty += !expected[2 * i].empty();
    // The capital is made below by arithmetic on one byte, which is right only for a to z. Words
    // with other letters are left out of the capitalisation check.
    const bool ascii = std::all_of(words[i].begin(), words[i].end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii && !words[i].empty() && words[i][0] >= 'a' && words[i][0] <= 'z') {
      std::string upper = words[i];
      upper[0] = static_cast<char>(upper[0] - 'a' + 'A');
      for (const Synonym& synonym : provider.fetchSynonyms(upper, 5)) {
        capitalised.push_back(synonym.synonym);
      }
      // Same word order and same limit as the provider's answers above, so the two lists line up
      // entry by entry once Python has capitalised this one.
      for (const Synonym& synonym : expected[2 * i]) toCapitalise.push_back(synonym.synonym);
    }
  }
  EXPECT_EQ(nonEmpty, words.size());  // every headword drawn has synonyms

  std::ofstream pythonInput(scratch_ / "capitalise.txt");
  for (const std::string& synonym : toCapitalise) pythonInput << synonym << "\n";
  pythonInput.close();
  // Python's capitalize raises the first letter and lowers all the rest, so "new York" becomes
  // "New york"; the provider is held to that same rule.
  std::istringstream pythonLines(
      runChecked("/usr/bin/python3 -c 'import sys\nfor l in open(sys.argv[1], encoding=\"utf-8\"): "
                 "print(l.rstrip(\"\\n\").capitalize())' '" +
                 (scratch_ / "capitalise.txt").string() + "'"));
  std::vector<std::string> pythonCapitalised;
  for (std::string l; std::getline(pythonLines, l);) pythonCapitalised.push_back(l);
  // Two empty lists would compare equal, so the check below means something only if at least one
  // synonym was collected.
  ASSERT_FALSE(capitalised.empty());
  EXPECT_EQ(capitalised, pythonCapitalised);
}

TEST_F(GeneratedSynonyms, RandomWordsAreShortAndVaried) {
  SynonymProvider provider;
  std::set<std::string> distinct;
  for (int i = 0; i < 200; ++i) {
    const std::optional<Word> word = provider.fetchRandomWord(6, 5);
    ASSERT_TRUE(word);
    EXPECT_LE(word->range.length, 6);
    EXPECT_FALSE(word->synonyms.empty()) << word->text;
    distinct.insert(word->text);
  }
  // Repeats are allowed, but 200 draws must give at least 50 different words, which a fixed or
  // barely varying choice would not.
  EXPECT_GE(distinct.size(), 50u);
}

TEST_F(GeneratedSynonyms, HeadwordsAreTheirOwnLowerCase) {
  for (const char* folder : {"", "de", "es"}) {
    for (const std::string& word : headwords(database(folder), 3000, 7)) {
      // Uses the platform's own case mapping, so umlauts and accented letters are covered as well
      // as ASCII.
      EXPECT_EQ(platform::text::lowercased(word), word) << folder;
    }
  }
}

// The terms of a thesaurus entry as people read them: annotations in
// parentheses removed, spaces folded.
std::string withoutAnnotations(std::string term) {
  // Innermost groups first, so nested annotations go whole.
  for (std::size_t close; (close = term.find(')')) != std::string::npos;) {
    // The first closing parenthesis is matched with the nearest opening one before it. In "a (b
    // (c) d) e" the first round removes "(c)", the second "(b  d)", and the folding below leaves
    // "a e".
    const std::size_t open = term.rfind('(', close);
    // A closing parenthesis without a partner ends the loop and stays in the term; going on would
    // find the same one again for ever.
    if (open == std::string::npos) break;
    term.erase(open, close - open + 1);
  }
  std::string folded;
  for (char c : term) {
    const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (!space) {
      folded += c;
    } else if (!folded.empty() && folded.back() != ' ') {
      folded += ' ';
    }
  }
  // Runs were folded to one space above and leading ones dropped, so at most one space is left to
  // remove at the end.
  if (!folded.empty() && folded.back() == ' ') folded.pop_back();
  return folded;
}

TEST_F(GeneratedSynonyms, GermanAndSpanishComeFromTheDebianThesauri) {
  struct Case {
    const char* folder;
    const char* thesaurus;
    const char* probe;
    const char* synonym;
  };
  const Case cases[] = {
      {"de", "/usr/share/mythes/th_de_DE_v2", "glücklich", "froh"},
      {"es", "/usr/share/mythes/th_es_ES_v2", "feliz", "contento"},
  };
  for (const Case& c : cases) {
    SynonymProvider provider(false, c.folder);
    std::vector<std::string> probe;
    for (const Synonym& s : provider.fetchSynonyms(c.probe, -1)) probe.push_back(s.synonym);
    EXPECT_NE(std::find(probe.begin(), probe.end(), c.synonym), probe.end()) << c.probe;

    MyThes thesaurus((std::string(c.thesaurus) + ".idx").c_str(),
                     (std::string(c.thesaurus) + ".dat").c_str());
    const std::string encoding = thesaurus.get_th_encoding();
    for (const std::string& word : headwords(database(c.folder), 200, 11)) {
      // Headwords are UTF-8, while the thesaurus has an encoding of its own: the key is converted
      // on the way in and the terms on the way out.
      const std::optional<std::string> key = platform::text::fromUtf8(word, encoding);
      ASSERT_TRUE(key) << word;
      mentry* meanings = nullptr;
      const int count = thesaurus.Lookup(key->c_str(), static_cast<int>(key->size()), &meanings);
      // The terms of all meanings go into one set, because the check asks only whether a synonym
      // occurs somewhere in the entry.
      std::set<std::string> terms;
      for (int m = 0; m < count; ++m) {
        for (int t = 0; t < meanings[m].count; ++t) {
          terms.insert(withoutAnnotations(
              platform::text::toUtf8(meanings[m].psyns[t], encoding).value_or("")));
        }
      }
      // Frees what Lookup allocated. It comes after the terms were copied and before the
      // assertion, which leaves the function when it fails.
      thesaurus.CleanUpAfterLookup(&meanings, count);
      ASSERT_GT(count, 0) << word;
      // Checked in one direction only: each synonym must occur in the thesaurus entry, but the
      // entry may hold terms that the database lacks.
      for (const Synonym& synonym : provider.fetchSynonyms(word, -1)) {
        EXPECT_TRUE(terms.contains(synonym.synonym)) << word << " → " << synonym.synonym;
      }
    }
  }
}

}  // namespace
}  // namespace stilora
