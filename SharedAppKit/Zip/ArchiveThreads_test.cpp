/*
 * Exercises cancelling an addEntry from a second thread and the rollback that follows. The threads
 * share the Progress, which the writing thread updates and the watcher polls, and an atomic flag
 * that tells the watcher the add is over.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "SharedAppKit/Zip/Archive.h"
#include "SharedAppKit/Zip/testing/ZipTesting.h"

namespace sharedappkit {
namespace {

using platform::Result;

// A watcher thread cancels while another thread adds 256 MiB; the archive
// goes back to exactly what it was.
TEST(ArchiveThreads, CancelFromAnotherThreadRollsBack) {
  testing::TempFolder folder;
  const auto path = folder / "a.zip";
  auto archive = Archive::open(path, Archive::AccessMode::create);
  ASSERT_TRUE(archive
                  ->addEntry("small", EntryType::file, 5, platform::text::Date{}, std::nullopt,
                             CompressionMethod::none, 16384, nullptr,
                             [](std::int64_t, std::int64_t) {
                               return Result<Bytes>::success(testing::bytesOf("small"));
                             })
                  .isSuccess());
  // The snapshot includes the directory and end record, so the final comparison covers the whole
  // file.
  const Bytes before = testing::readFile(path);
  const std::uint32_t size = 256u << 20;
  platform::Progress progress;
  std::atomic<bool> done{false};
  // The flag ends the wait if the add fails before 16 MiB (16777216 bytes) are through; without it
  // the watcher would spin and join would hang.
  std::thread watcher([&] {
    while (!done.load() && progress.completedUnitCount() < (16 << 20)) std::this_thread::yield();
    progress.cancel();
  });
  const Bytes zeros(16384, 0);
  Result<void> result = archive->addEntry(
      "big", EntryType::file, size, platform::text::Date{}, std::nullopt, CompressionMethod::none,
      16384, &progress, [&](std::int64_t, std::int64_t want) {
        return Result<Bytes>::success(Bytes(zeros.begin(), zeros.begin() + want));
      });
  done.store(true);
  watcher.join();
  ASSERT_TRUE(result.isFailure());
  EXPECT_TRUE(testing::isError(result.failureError(),
                               Archive::ArchiveError{Archive::ArchiveError::cancelledOperation}));
  // Falling short of 268435456 shows that the cancel landed midway, not after the last chunk.
  EXPECT_LT(progress.completedUnitCount(), size);
  EXPECT_EQ(testing::readFile(path), before);
}

}  // namespace
}  // namespace sharedappkit
