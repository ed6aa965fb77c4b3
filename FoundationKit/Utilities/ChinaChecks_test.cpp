/*
 * Tests the region and time zone check together with replacingForChinaIfNeeded, whose result
 * follows it. Most cases set up a fixed locale environment inside the test process. The last test
 * starts this same binary again with chosen variables, and the child prints what the process's
 * real environment yields.
 */
#include "FoundationKit/Utilities/ChinaChecks.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <climits>
#include <cstdlib>
#include <string>

#include "FoundationKit/Archives/testing/ArchiveFixtures.h"
#include "FoundationKit/Utilities/StringUtilities.h"
#include "platform/files/testing/Command.h"
#include "platform/text/testing/FixedLocaleEnvironment.h"

namespace foundationkit {
namespace {

using platform::text::Locale;
using platform::text::testing::FixedLocaleEnvironment;

TEST(ChinaChecks, RegionAndTimeZoneTogether) {
  // The second text is the region the identifier should yield; "zh" names a language alone, so its
  // region is absent and the check must fail.
  const std::pair<const char*, const char*> locales[] = {
      {"zh_CN", "CN"}, {"zh", "absent"}, {"en_US", "US"}};
  struct Row {
    const char* zone;
    bool chineseInCN;
  };
  // "PRC" and "asia/shanghai" are refused because identifiers are compared exactly, without
  // aliases or case folding.
  const Row zones[] = {
      {"Asia/Shanghai", true},  {"Asia/Hong_Kong", true}, {"Asia/Urumqi", true},
      {"Europe/Berlin", false}, {"PRC", false},           {"asia/shanghai", false},
  };
  for (const auto& [identifier, region] : locales) {
    for (const auto& row : zones) {
      SCOPED_TRACE(std::string(region) + " / " + row.zone);
      // The calls below take no environment argument, so this object must exist before them and
      // live until the end of the round.
      FixedLocaleEnvironment environment(Locale::fromIdentifier(identifier), row.zone);
      const bool expected = std::string(region) == "CN" && row.chineseInCN;
      EXPECT_EQ(ChinaChecks::isChineseUser(), expected);
      EXPECT_EQ(
          replacingForChinaIfNeeded("api.example.com/v1 api.example.com", "example.com",
                                    "example.cn"),
          expected ? "api.example.cn/v1 api.example.cn" : "api.example.com/v1 api.example.com");
    }
  }
}

TEST(ChinaChecks, ReplacingForChinaIfNeeded) {
  FixedLocaleEnvironment environment(Locale::fromIdentifier("zh_CN"), "Asia/Shanghai");
  // Matching runs from the left without overlap: the first two letters become "b" and the last "a"
  // stays.
  EXPECT_EQ(replacingForChinaIfNeeded("aaa", "aa", "b"), "ba");
  // An empty search text changes nothing.
  EXPECT_EQ(replacingForChinaIfNeeded("abc", "", "x"), "abc");
  EXPECT_EQ(replacingForChinaIfNeeded("abc", "abc", ""), "");
  EXPECT_EQ(replacingForChinaIfNeeded("abc", "d", "x"), "abc");
}

// Runs in a child process only, where it reports what the process's own
// locale and time zone say.
TEST(ChinaChecks, ChildProcessReport) {
  // Without the variable, an ordinary run of the whole suite skips this test.
  if (std::getenv("STILORA_CHINA_CHECKS_CHILD") == nullptr) {
    GTEST_SKIP() << "runs as the child of ChinaChecks.ReadsTheProcessEnvironment";
  }
  std::printf("isChineseUser=%d\n", ChinaChecks::isChineseUser() ? 1 : 0);
}

TEST(ChinaChecks, ReadsTheProcessEnvironment) {
  // readlink writes no terminating zero. The zeroed buffer and the size reduced by one supply it.
  char self[PATH_MAX] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  struct Case {
    const char* environment;
    const char* expected;
  };
  // The second and third rows each break one of the two conditions, so neither alone is enough.
  const Case cases[] = {
      {"TZ=Asia/Shanghai LANG=zh_CN.UTF-8", "isChineseUser=1"},
      {"TZ=Asia/Shanghai LANG=en_US.UTF-8", "isChineseUser=0"},
      {"TZ=Europe/Berlin LANG=zh_CN.UTF-8", "isChineseUser=0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.environment);
    // LC_ALL and LC_MESSAGES are removed because they take precedence over LANG and could hide the
    // value under test. The filter limits the child to the report test, so it does not start
    // children of its own.
    const std::string command = std::string("env -u LC_ALL -u LC_MESSAGES ") + c.environment +
                                " STILORA_CHINA_CHECKS_CHILD=1 " + testing::shellQuote(self) +
                                " --gtest_filter=ChinaChecks.ChildProcessReport";
    const auto result = platform::files::testing::runCommand(command);
    EXPECT_EQ(result.status, 0) << result.output;
    // A skipped test also exits with 0, so the status alone would not prove that the report ran.
    EXPECT_NE(result.output.find(c.expected), std::string::npos) << result.output;
  }
}

}  // namespace
}  // namespace foundationkit
