/*
 * Checks that messages pass through the sink unaltered and in order, using a capture in place of
 * syslog.
 */
#include "platform/systemlog/SystemLog.h"

#include <gtest/gtest.h>
#include <syslog.h>

#include "platform/systemlog/testing/CapturedSystemLog.h"

namespace platform::systemlog {
namespace {

TEST(SystemLog, MessagesReachTheInstalledSinkVerbatim) {
  testing::CapturedSystemLog captured;
  // The percent sequences would change or vanish if the message were ever used as a format.
  error("Can not write: 100% %s %n");
  write(LOG_WARNING, "second");
  const std::vector<testing::CapturedSystemLog::Entry> expected = {
      {LOG_ERR, "Can not write: 100% %s %n"}, {LOG_WARNING, "second"}};
  EXPECT_EQ(captured.entries(), expected);
}

}  // namespace
}  // namespace platform::systemlog
