/*
 * Tests the logging setup against a temporary home, once with a usable logs folder and once with a
 * plain file in its place. The registered loggers are shared by the whole process, so both tests
 * compare counts before and after instead of expecting fixed numbers.
 */
#include "SharedAppKit/Environment/Logging.h"

#include <gtest/gtest.h>

#include <fstream>

#include "FoundationKit/Logging/FileLogger.h"
#include "FoundationKit/Logging/Log.h"
#include "platform/files/testing/TemporaryHome.h"

namespace sharedappkit {
namespace {

using foundationkit::FileLogger;
using foundationkit::Log;

// Counts over all levels, so a logger added at a level other than info is noticed too.
size_t registered() {
  size_t count = 0;
  for (const auto& [level, loggers] : Log::loggers()) count += loggers.size();
  return count;
}

TEST(SetupConsoleAndFileLogging, RegistersOneFileLoggerAtInfo) {
  platform::files::testing::TemporaryHome home;
  const size_t before = registered();
  const size_t beforeInfo = Log::loggers()[Log::Level::info].size();
  setupConsoleAndFileLogging();
  EXPECT_EQ(registered(), before + 1);
  ASSERT_EQ(Log::loggers()[Log::Level::info].size(), beforeInfo + 1);
  auto logger = std::dynamic_pointer_cast<FileLogger>(Log::loggers()[Log::Level::info].back());
  ASSERT_TRUE(logger);
  EXPECT_EQ(logger->fileUrl(), *FileLogger::filesUrl() / "log.txt");
  EXPECT_EQ(logger->maxLogfileSize(), 524288);
  EXPECT_EQ(logger->oldFilesToKeep(), 3);
}

TEST(SetupConsoleAndFileLogging, AnUnusableFolderIsReportedAndRegistersNothing) {
  platform::files::testing::TemporaryHome home;
  // A file where the logs folder belongs.
  std::ofstream(*FileLogger::filesUrl()) << "not a folder";
  const size_t before = registered();
  ::testing::internal::CaptureStdout();
  setupConsoleAndFileLogging();
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(registered(), before);
  EXPECT_TRUE(printed.starts_with("Faild to init file logger: ")) << printed;
  // The bare prefix with a newline would pass the check above, so a longer text shows that the
  // error's own message was printed.
  EXPECT_GT(printed.size(), std::string("Faild to init file logger: \n").size());
}

}  // namespace
}  // namespace sharedappkit
