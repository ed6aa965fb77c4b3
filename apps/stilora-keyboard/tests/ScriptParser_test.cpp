/*
 * Runs the script parser over tables of cases, single lines through parseLine and whole scripts
 * through parse. The cases fix three things: how a line splits into a verb and words, how the
 * message for a refused line begins, and which line number each command or error carries.
 */
#include "apps/stilora-keyboard/ScriptParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace stilorakeyboard {
namespace {

TEST(ScriptParser, ReadsWordsQuotedTextsAndComments) {
  struct Case {
    const char* line;
    const char* verb;
    // The flag is true for a word written in quotes, so a quoted "0" and a bare 0 stay distinct.
    std::vector<Word> words;
  };
  const std::vector<Case> cases{
      {"tap q w  e", "tap", {{"q", false}, {"w", false}, {"e", false}}},
      {"type \"Hi, \\\"Sam\\\"\\n\\\\\"  # then a note", "type", {{"Hi, \"Sam\"\n\\", true}}},
      {"user-text \"\" cursor 0", "user-text", {{"", true}, {"cursor", false}, {"0", false}}},
      {"  # only a comment", "", {}},
      {"", "", {}},
      {"expect text \"a # not a comment\"",
       "expect",
       {{"text", false}, {"a # not a comment", true}}},
      {"longpress e \xC3\xA9\r", "longpress", {{"e", false}, {"\xC3\xA9", false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto parsed = ScriptParser::parseLine(c.line, 7);
    ASSERT_TRUE(parsed.isSuccess()) << parsed.failureError().message();
    EXPECT_EQ(parsed.successValue().verb, c.verb);
    EXPECT_EQ(parsed.successValue().words, c.words);
    // The number passed in must come back unchanged; parseLine cannot count lines itself.
    EXPECT_EQ(parsed.successValue().line, 7);
  }
}

TEST(ScriptParser, RefusesWhatDoesNotReadWithTheReason) {
  struct Case {
    const char* line;
    const char* reason;
  };
  const std::vector<Case> cases{
      {"type \"open", "unterminated text"},
      {"type \"a\\tb\"", "unknown escape \\t"},
      {"type \"a\"b", "a blank must follow a quoted text"},
      {"tap q\"w", "a quote inside a word"},
      {"\"type\" x", "a command starts with its name"},
      {"frobnicate", "unknown command \"frobnicate\""},
      {"tap", "usage: tap KEY"},
      {"hold backspace", "usage: hold KEY SECONDS"},
      {"state now", "usage: state"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto parsed = ScriptParser::parseLine(c.line, 1);
    ASSERT_TRUE(parsed.isFailure());
    // rfind at position 0 is a prefix test, so a message may go on after the reason listed here.
    EXPECT_EQ(parsed.failureError().message().rfind(c.reason, 0), 0u)
        << parsed.failureError().message();
  }
}

TEST(ScriptParser, AScriptKeepsLineNumbersAndNamesTheFailingLine) {
  auto parsed = ScriptParser::parse("# demo\ntype \"hi\"\n\ntap space\r\nquit");
  ASSERT_TRUE(parsed.isSuccess());
  const auto& commands = parsed.successValue();
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[0].line, 2);
  EXPECT_EQ(commands[1].line, 4);
  EXPECT_EQ(commands[1].words, (std::vector<Word>{{"space", false}}));
  EXPECT_EQ(commands[2].line, 5);

  // One bad line fails the whole script, even after two good ones, and parse puts the line number
  // before the message.
  auto bad = ScriptParser::parse("tap q\nwait 1\nwiat 2\n");
  ASSERT_TRUE(bad.isFailure());
  EXPECT_EQ(bad.failureError().message(), "line 3: unknown command \"wiat\"");
}

}  // namespace
}  // namespace stilorakeyboard
