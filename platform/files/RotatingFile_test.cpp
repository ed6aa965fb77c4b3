/*
 * Appends records to a file in a temporary home with times chosen by the test, then checks the
 * names, mode and contents left on disk. Passing the time in makes the rotated names predictable,
 * so they can be compared as exact strings.
 */
#include "platform/files/RotatingFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <set>
#include <sstream>

#include "platform/files/testing/TemporaryHome.h"

namespace platform::files {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as empty text.
std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

std::set<std::string> names(const fs::path& folder) {
  std::set<std::string> out;
  for (const auto& entry : fs::directory_iterator(folder))
    out.insert(entry.path().filename().string());
  return out;
}

// The cast cuts to the clock's tick. Whole seconds survive exactly, so 1005 gives the stamp
// "1005.0".
WallTime at(double seconds) {
  return WallTime(
      std::chrono::duration_cast<WallTime::duration>(std::chrono::duration<double>(seconds)));
}

TEST(RotatingFile, AppendsPrivatelyAndRotatesPastTheLimitKeepingTheNewest) {
  testing::TemporaryHome home;
  const fs::path live = home.path() / "events.jsonl";
  // Each record is 10 bytes and the limit 15: every second append rotates.
  for (int i = 0; i < 9; ++i) {
    const std::string record = "record-" + std::to_string(i) + "\n\n";
    // An empty result means success. The size is checked after the write, so the second record
    // takes the file to 20 bytes before it is moved aside.
    ASSERT_FALSE(appendRotating(live, record.substr(0, 10), 15, 2, at(1000 + i)));
  }
  struct stat info {};
  ASSERT_EQ(::stat(live.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Four rotations stamped 1001, 1003, 1005, 1007; the two oldest went.
  EXPECT_EQ(names(home.path()),
            (std::set<std::string>{"1005.0_events.jsonl", "1007.0_events.jsonl", "events.jsonl"}));
  // The ninth append found no live file after the fourth rotation and created a new one.
  EXPECT_EQ(contents(live), "record-8\n\n");
  EXPECT_EQ(contents(home.path() / "1007.0_events.jsonl"), "record-6\n\nrecord-7\n\n");
}

TEST(RotatingFile, ReportsTheStepThatFailed) {
  testing::TemporaryHome home;
  // Opening creates a missing file but not its missing folder, so the append stops at its first
  // step.
  auto failure = appendRotating(home.path() / "missing/events.jsonl", "x", 10, 1, at(1));
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->step, AppendFailure::Step::open);
  EXPECT_EQ(failure->error.domain(), "NSPOSIXErrorDomain");
  EXPECT_TRUE(rotateIfOversized(home.path() / "absent", 10, 1, at(1)).isSuccess());
}

}  // namespace
}  // namespace platform::files
