/*
 * Runs the command-line tool as a child process against a temporary home and checks that parent
 * and child see each other's writes. It also pins the printed format and the exit statuses.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/defaults/Suite.h"
#include "platform/files/testing/Command.h"
#include "platform/files/testing/TemporaryHome.h"

namespace {

using platform::defaults::Data;
using platform::defaults::Date;
using platform::defaults::Suite;
using platform::defaults::Value;

// Runs the tool as a child process; it inherits STILORA_HOME from the test.
platform::files::testing::CommandResult tool(const std::string& arguments) {
  // The line goes through a shell, so arguments with spaces need their own quotes. Error messages
  // are dropped; the tests look at status and standard output.
  return platform::files::testing::runCommand(std::string(DEFAULTS_TOOL_PATH) + " " + arguments +
                                              " 2>/dev/null");
}

class DefaultsTool : public ::testing::Test {
 protected:
  platform::files::testing::TemporaryHome home{"org.stilora.tool-tests"};
};

TEST_F(DefaultsTool, WritesOfAChildShowAtTheVeryNextRead) {
  auto suite = Suite::open("group.shared");
  ASSERT_TRUE(suite);
  EXPECT_FALSE(suite->object("settings.flag"));
  // Without a prefix the tool infers the kind: 41 must come back as an integer, string:41 as text.
  const std::vector<std::pair<std::string, Value>> writes = {
      {"true", Value(true)},
      {"41", Value(41)},
      {"2.5", Value(2.5)},
      {"'string:41'", Value("41")},
      {"'hello world'", Value("hello world")},
      {"data:00ff00", Value(Data{0, 255, 0})},
      {"date:1798761600.5", Value(Date{1798761600.5})},
  };
  // Each row overwrites the same key, so a stale read would show the previous row's value.
  for (const auto& [argument, expected] : writes) {
    ASSERT_EQ(tool("set group.shared settings.flag " + argument).status, 0) << argument;
    // The same connection, neither reopened nor synchronised.
    EXPECT_EQ(suite->object("settings.flag"), expected) << argument;
  }
}

TEST_F(DefaultsTool, ReadsWhatThisProcessWrote) {
  auto suite = Suite::open();
  ASSERT_TRUE(suite);
  suite->set("count", 9);
  suite->set("name", "a \"b\"");
  // The bundle must be the fixture's, since "-" means that bundle's standard suite, the one
  // Suite::open() uses here.
  EXPECT_EQ(tool("--bundle org.stilora.tool-tests get - count").output, "9\n");
  EXPECT_EQ(tool("--bundle org.stilora.tool-tests incr - count 3").output, "12\n");
  EXPECT_EQ(suite->integerValue("count"), 12);
  EXPECT_EQ(tool("--bundle org.stilora.tool-tests dump -").output,
            "\"count\" = 12\n\"name\" = \"a \\\"b\\\"\"\n");
  EXPECT_EQ(tool("--bundle org.stilora.tool-tests get - missing").status, 1);
}

TEST_F(DefaultsTool, RefusesBadInput) {
  // Status 1 means the suite could not be opened or the operation gave no result; status 2 means a
  // malformed command, value or bundle identifier.
  EXPECT_EQ(tool("get ../escape key").status, 1);
  // The int: prefix forces the kind; a bare "twelve" would be stored as text.
  EXPECT_EQ(tool("set group.x key int:twelve").status, 2);
  EXPECT_EQ(tool("frobnicate group.x").status, 2);
  EXPECT_EQ(tool("--bundle a/b dump -").status, 2);
}

}  // namespace
