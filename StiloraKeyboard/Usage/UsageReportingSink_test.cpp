/*
 * Checks where the setting "analytics.output" sends the usage events and that a sink, once built,
 * is shared by later reads. The cases run through one loop, which swaps in a configuration, drops
 * the held sink and inspects the file of the newly built one.
 */
#include "StiloraKeyboard/Usage/UsageReportingSink.h"

#include <gtest/gtest.h>

#include "FoundationKit/Configuration/testing/ScopedConfiguration.h"
#include "platform/analytics/JsonLinesAnalyticsSink.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/systemlog/testing/CapturedSystemLog.h"

namespace stilora {
namespace {

using platform::analytics::JsonLinesAnalyticsSink;

TEST(UsageReportingSink, MadeFromTheOutputSetting) {
  platform::files::testing::TemporaryHome home;
  platform::systemlog::testing::CapturedSystemLog systemLog;
  struct Case {
    nlohmann::json entries;
    std::optional<std::filesystem::path> file;
  };
  const auto support = *platform::files::applicationSupport();
  const std::vector<Case> cases = {
      {nlohmann::json::object(), support / "Analytics/usage-events.jsonl"},
      {{{"analytics", {{"output", "events/day.jsonl"}}}}, support / "events/day.jsonl"},
      {{{"analytics", {{"output", "stdout"}}}}, std::nullopt},
      {{{"analytics", {{"output", "../outside.jsonl"}}}}, std::nullopt},
  };
  for (const Case& c : cases) {
    foundationkit::testing::ScopedConfiguration configuration(home.path() / "config", c.entries);
    // Without this reset the read below would return the sink built from the previous case's
    // configuration.
    setUsageReportingSink(nullptr);
    auto sink = std::dynamic_pointer_cast<JsonLinesAnalyticsSink>(usageReportingSink());
    ASSERT_TRUE(sink);
    EXPECT_EQ(sink->file(), c.file) << c.entries;
    EXPECT_EQ(usageReportingSink(), sink);
  }
  // The held sink outlives this test, while the temporary home it may point into does not.
  setUsageReportingSink(nullptr);
  // "stdout" has no file either, but it is a valid choice; only the path leaving the support
  // folder leaves a log entry.
  ASSERT_EQ(systemLog.entries().size(), 1u);
  EXPECT_NE(systemLog.entries()[0].message.find("../outside.jsonl"), std::string::npos);
}

}  // namespace
}  // namespace stilora
