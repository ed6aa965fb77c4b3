/*
 * Runs the probes against real items in a temporary folder: each kind of item, missing and
 * oversized ones, an exact timestamp, and the making of parent folders. Expected values come from
 * how the items were built, and the timestamp is also checked against the `stat` command. Failures
 * are checked for their code or domain, and for the path where the probes set one.
 */
#include "SharedAppKit/Zip/ItemProbes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "SharedAppKit/Zip/testing/ZipTesting.h"
#include "platform/files/FileError.h"
#include "platform/files/testing/Command.h"

namespace sharedappkit {
namespace {

namespace fs = std::filesystem;
using platform::files::FileError;
using platform::files::FileErrorCode;

// A FIFO is reported as a file of size 0. The links give the length of their target text, 3 for
// `dir` and 4 for `file`, not the 5000 bytes of the file behind one of them.
TEST(ItemProbes, KindsAndSizes) {
  testing::TempFolder folder;
  testing::writeFile(folder / "file", Bytes(5000, 'x'));
  fs::create_directory(folder / "dir");
  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0644), 0);
  fs::create_directory_symlink("dir", folder / "link-to-dir");
  fs::create_symlink("file", folder / "link-to-file");

  struct Case {
    std::string name;
    EntryType type;
    std::uint32_t size;  // of a file or link
  };
  const Case cases[] = {
      {"file", EntryType::file, 5000},
      {"dir", EntryType::directory, 0},
      {"fifo", EntryType::file, 0},
      {"link-to-dir", EntryType::symlink, 3},
      {"link-to-file", EntryType::symlink, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto type = entryType(folder / c.name);
    ASSERT_TRUE(type.isSuccess());
    EXPECT_EQ(type.successValue(), c.type);
    // A folder's own size depends on the file system, so it is not compared.
    if (c.type != EntryType::directory) {
      auto size = fileSize(folder / c.name);
      ASSERT_TRUE(size.isSuccess());
      EXPECT_EQ(size.successValue(), c.size);
    }
  }
}

TEST(ItemProbes, MissingItemsAndHugeFilesAreRefusedWithTheirPath) {
  testing::TempFolder folder;
  fs::create_symlink("nowhere", folder / "dangling");
  const fs::path sparse = folder / "sparse";
  {
    std::FILE* f = std::fopen(sparse.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  // Extends the empty file to 5 GiB without writing data. That is 5368709120 bytes, above the
  // 32-bit limit of 4294967295, yet takes next to no disk space.
  ASSERT_EQ(::truncate(sparse.c_str(), 5LL << 30), 0);

  struct Case {
    fs::path path;
    FileErrorCode code;
    // Set where only the size is refused, while the kind of the item can still be read.
    bool onlySize;
  };
  const Case cases[] = {
      {folder / "dangling", FileErrorCode::fileReadNoSuchFile, false},
      {folder / "absent", FileErrorCode::fileReadNoSuchFile, false},
      {sparse, FileErrorCode::fileReadTooLarge, true},
  };
  auto check = [](const platform::Error& error, const Case& c) {
    EXPECT_TRUE(testing::isError(error, FileError{c.code})) << error.message();
    // Stops the lambda before the null pointer would be dereferenced on the next line; the
    // surrounding loop carries on.
    ASSERT_NE(error.userInfoText("NSFilePath"), nullptr);
    EXPECT_EQ(*error.userInfoText("NSFilePath"), c.path.string());
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    auto size = fileSize(c.path);
    ASSERT_TRUE(size.isFailure());
    check(size.failureError(), c);
    if (c.onlySize) {
      EXPECT_TRUE(entryType(c.path).isSuccess());
      continue;
    }
    auto type = entryType(c.path);
    ASSERT_TRUE(type.isFailure());
    check(type.failureError(), c);
    auto date = modificationDate(c.path);
    ASSERT_TRUE(date.isFailure());
    check(date.failureError(), c);
  }
}

TEST(ItemProbes, ModificationDateKeepsNanoseconds) {
  testing::TempFolder folder;
  const fs::path file = folder / "dated";
  testing::writeFile(file, testing::bytesOf("x"));
  // UTIME_OMIT leaves the access time alone; only the second element, the modification time, is
  // set.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {1614834367, 123456789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  auto date = modificationDate(file);
  ASSERT_TRUE(date.isSuccess());
  const auto nanos =
      std::chrono::duration_cast<std::chrono::nanoseconds>(date.successValue().time_since_epoch())
          .count();
  EXPECT_EQ(nanos, 1614834367123456789LL);
  const std::string stat =
      platform::files::testing::commandOutput("stat -c %.9Y " + testing::shellQuote(file.string()));
  EXPECT_EQ(stat, "1614834367.123456789");
}

TEST(ItemProbes, CreateParentDirectories) {
  testing::TempFolder folder;
  ASSERT_TRUE(createParentDirectories(folder / "a" / "b" / "c" / "file").isSuccess());
  EXPECT_TRUE(fs::is_directory(folder / "a" / "b" / "c"));
  // Only the folders are made, never the last component itself.
  EXPECT_FALSE(fs::exists(folder / "a" / "b" / "c" / "file"));
  EXPECT_TRUE(createParentDirectories(folder / "a" / "file").isSuccess());

  // A plain file stands where a folder is needed, so `plain/sub` cannot be created and the
  // system's error has to come through.
  testing::writeFile(folder / "plain", testing::bytesOf("x"));
  auto blocked = createParentDirectories(folder / "plain" / "sub" / "file");
  ASSERT_TRUE(blocked.isFailure());
  EXPECT_EQ(blocked.failureError().domain(), "NSPOSIXErrorDomain");
}

}  // namespace
}  // namespace sharedappkit
