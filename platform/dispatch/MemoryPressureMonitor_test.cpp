/*
 * Drives the monitor with a pressure file of its own under virtual time and counts the warnings
 * that reach the default notification centre. A test writes a reading, advances the clock by the
 * polling interval and compares the count. The fixture's observer stays registered from
 * constructor to destructor, so warnings add up over a whole test.
 */
#include "platform/dispatch/MemoryPressureMonitor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/dispatch/MemoryWarning.h"
#include "platform/dispatch/NotificationCenter.h"
#include "platform/dispatch/testing/VirtualTimeTest.h"
#include "platform/systemlog/testing/CapturedSystemLog.h"

namespace platform::dispatch {
namespace {

std::string psi(double average) {
  return "some avg10=" + std::to_string(average) +
         " avg60=0.00 avg300=0.00 total=12345\nfull avg10=0.00 avg60=0.00 avg300=0.00 total=0\n";
}

class MemoryPressureMonitorTest : public testing::VirtualTimeTest {
 protected:
  MemoryPressureMonitorTest() {
    token_ = NotificationCenter::defaultCenter()->addObserver(
        kApplicationDidReceiveMemoryWarningNotification, nullptr,
        [this](const Notification&) { ++warnings_; });
  }
  ~MemoryPressureMonitorTest() override {
    // The observer has no owner and captures `this`; left registered, it would be called on a
    // destroyed fixture by a later post.
    NotificationCenter::defaultCenter()->removeObserver(token_);
    std::filesystem::remove(file_);
  }
  // The temporary stream closes at the end of the statement, so the text is in the file before the
  // clock moves.
  void write(const std::string& text) { std::ofstream(file_) << text; }

  std::filesystem::path file_ = std::filesystem::temp_directory_path() /
                                ("psi-" + std::to_string(::getpid()) + "-" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
  int warnings_ = 0;
  NotificationCenter::Token token_ = 0;
};

// With the threshold at 10 and its half at 5, 10.5 warns and 30.0 does not repeat it. 6.0 is not
// below 5, so 12.0 stays silent; 4.9 rearms, and 11.0 brings the second warning.
TEST_F(MemoryPressureMonitorTest, WarnsOnceARiseAndAgainOnlyAfterFallingBelowHalf) {
  // The pressure at each two-second reading, and the warnings so far.
  const std::vector<std::pair<double, int>> readings = {{2.0, 0},  {9.9, 0},  {10.5, 1},
                                                        {30.0, 1}, {6.0, 1},  {12.0, 1},
                                                        {4.9, 1},  {11.0, 2}, {11.0, 2}};
  write(psi(0));
  auto monitor = std::make_shared<MemoryPressureMonitor>(file_);
  monitor->start();
  for (const auto& [average, warnings] : readings) {
    write(psi(average));
    advance(MemoryPressureMonitor::kInterval);
    EXPECT_EQ(warnings_, warnings) << average;
  }
  EXPECT_FALSE(monitor->isInert());
}

TEST_F(MemoryPressureMonitorTest, AMissingOrGarbledFileLeavesItInert) {
  for (const std::optional<std::string>& content :
       {std::optional<std::string>(), std::optional<std::string>("full avg10=99.0\n"),
        std::optional<std::string>("some avg10=lots avg60=1\n")}) {
    systemlog::testing::CapturedSystemLog log;
    std::filesystem::remove(file_);
    if (content) write(*content);
    auto monitor = std::make_shared<MemoryPressureMonitor>(file_);
    monitor->start();
    advance(MemoryPressureMonitor::kInterval);
    // A valid reading far above the threshold comes too late: five more intervals bring neither a
    // warning nor a second log entry.
    write(psi(50));
    advance(5 * MemoryPressureMonitor::kInterval);
    EXPECT_TRUE(monitor->isInert());
    EXPECT_EQ(warnings_, 0);
    EXPECT_EQ(log.entries().size(), 1u);
  }
}

}  // namespace
}  // namespace platform::dispatch
