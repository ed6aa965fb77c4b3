/*
 * Checks the parser against a table of small inputs, each compared with its complete list of
 * entries, and the loader against real paths in a temporary home.
 */
#include "platform/host/Lexicon.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/testing/TemporaryHome.h"

namespace platform::host {
namespace {

TEST(LexiconTest, ParsesOneEntryPerLineAndSkipsWhatIsNotAnEntry) {
  struct Case {
    const char* name;
    std::string contents;
    Lexicon expected;
  };
  const Case cases[] = {
      {"lf and cr lf", "a\tAlpha\r\nb\tBeta\n", Lexicon{{{"a", "Alpha"}, {"b", "Beta"}}}},
      {"no final line break", "a\tAlpha", Lexicon{{{"a", "Alpha"}}}},
      {"empty lines", "\n\r\n\na\tAlpha\n\n", Lexicon{{{"a", "Alpha"}}}},
      {"no tab", "just words\na\tAlpha\n", Lexicon{{{"a", "Alpha"}}}},
      {"an empty side", "\tAlpha\na\t\nb\tBeta\n", Lexicon{{{"b", "Beta"}}}},
      {"invalid utf-8", "x\t\xFF\xFE\na\tAlpha\n", Lexicon{{{"a", "Alpha"}}}},
      {"the first tab splits", "a\tb\tc\n", Lexicon{{{"a", "b\tc"}}}},
      {"byte-order mark",
       "\xEF\xBB\xBF"
       "a\tAlpha\n",
       Lexicon{{{"a", "Alpha"}}}},
      {"order and duplicates kept", "z\t1\na\t2\nz\t3\n",
       Lexicon{{{"z", "1"}, {"a", "2"}, {"z", "3"}}}},
      {"non-ascii", "gn8\tGute Nacht \xF0\x9F\x8C\x99\n",
       Lexicon{{{"gn8", "Gute Nacht \U0001F319"}}}},
      {"empty file", "", Lexicon{}},
  };
  for (const auto& c : cases) {
    // Puts the row's name into a failure message, since all rows fail at the same source line.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Lexicon::parse(c.contents), c.expected);
  }
}

TEST(LexiconTest, LoadsAFileAndTreatsAMissingOneAsEmpty) {
  files::testing::TemporaryHome home;
  const auto path = home.path() / "lexicon.txt";
  // The stream is a temporary that ends with this statement, so the text is flushed and the file
  // closed before the load below opens it.
  std::ofstream(path, std::ios::binary) << "omw\ton my way\r\n";
  EXPECT_EQ(Lexicon::load(path.string()), (Lexicon{{{"omw", "on my way"}}}));
  EXPECT_EQ(Lexicon::load((home.path() / "missing.txt").string()), Lexicon{});
  // On POSIX systems a folder can be opened for reading and fail only at the first read, so this
  // reaches past the loader's check for a missing file.
  EXPECT_EQ(Lexicon::load(home.path().string()), Lexicon{}) << "a folder is no lexicon";
}

}  // namespace
}  // namespace platform::host
