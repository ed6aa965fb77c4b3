/*
 * Checks extraction by writing small archives in a temporary folder and reading them back, either
 * chunk by chunk through a consumer or onto disk. Written holds the folder and the open archive,
 * and its lookup by name hands an entry to extract. Chunks records what a consumer receives, while
 * modeOf and mtimeOf read what reached the disk. Fixture archives supply entries that the writer
 * used here does not create, such as another compression method.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>
#include <string>
#include <vector>

#include "SharedAppKit/Zip/Archive.h"
#include "SharedAppKit/Zip/Crc32.h"
#include "SharedAppKit/Zip/MsDosTime.h"
#include "SharedAppKit/Zip/testing/ZipTesting.h"
#include "platform/files/FileError.h"

namespace sharedappkit {
namespace {

namespace fs = std::filesystem;
using platform::Progress;
using platform::Result;
using testing::bytesOf;
using testing::isError;
using ArchiveError = Archive::ArchiveError;

// 2021-03-04 05:06:09 UTC: an odd second, stored as 05:06:08.
const platform::text::Date someDate{std::chrono::seconds(1614834369)};

// Keeps the size of every call as well as the joined bytes, so a test can check how the data was
// split. The consumer points back at its Chunks, which must stay in place until extract returns.
struct Chunks {
  std::vector<size_t> sizes;
  Bytes all;
  ChunkConsumer consumer() {
    return [this](std::span<const std::uint8_t> bytes) {
      sizes.push_back(bytes.size());
      all.insert(all.end(), bytes.begin(), bytes.end());
      return Result<void>::success();
    };
  }
};

// An archive written by this system with the given entries.
struct Written {
  testing::TempFolder folder;
  std::shared_ptr<Archive> archive;
  Written() { archive = Archive::open(folder / "a.zip", Archive::AccessMode::create); }
  // The provider slices the shared buffer, so a request for position 16384 and size 16384 returns
  // bytes 16384 to 32767. A failed ASSERT_TRUE ends just this helper, and the test that called it
  // carries on.
  void add(const std::string& name, Bytes data, CompressionMethod method = CompressionMethod::none,
           EntryType type = EntryType::file, std::optional<std::uint16_t> permissions = {}) {
    auto shared = std::make_shared<Bytes>(std::move(data));
    ASSERT_TRUE(
        archive
            ->addEntry(name, type, static_cast<std::uint32_t>(shared->size()), someDate,
                       permissions, method, 16384, nullptr,
                       [shared](std::int64_t position, std::int64_t size) {
                         return Result<Bytes>::success(
                             Bytes(shared->begin() + position, shared->begin() + position + size));
                       })
            .isSuccess());
  }
  // The lookup result is dereferenced directly, so the name must be one that was added, with its
  // slash for directories.
  Entry operator[](const std::string& name) { return *(*archive)[name]; }
};

// The last line is cut to hit the exact size: 40000 bytes are 1666 lines of 24 plus 16 bytes of
// the next.
Bytes textBytes(size_t size) {
  std::string text;
  while (text.size() < size) text += "transcript line of text\n";
  text.resize(size);
  return bytesOf(text);
}

TEST(ArchiveReading, ChunksAndChecksums) {
  Written w;
  const Bytes data = textBytes(40000);
  w.add("stored", data);
  w.add("deflated", data, CompressionMethod::deflate);
  w.add("empty", {});
  w.add("dir/", {}, CompressionMethod::none, EntryType::directory);

  Chunks stored;
  auto crc = w.archive->extract(w["stored"], 16384, nullptr, stored.consumer());
  ASSERT_TRUE(crc.isSuccess());
  // 40000 bytes through a 16384 buffer give two full chunks and 40000 - 32768 = 7232 for the last.
  EXPECT_EQ(stored.sizes, (std::vector<size_t>{16384, 16384, 7232}));
  EXPECT_EQ(stored.all, data);
  EXPECT_EQ(crc.successValue(), w["stored"].checksum());

  Chunks deflated;
  Progress progress;
  crc = w.archive->extract(w["deflated"], 16384, &progress, deflated.consumer());
  ASSERT_TRUE(crc.isSuccess());
  // Content, checksum and progress all refer to the 40000 bytes after inflating, not to the
  // smaller stored size.
  EXPECT_EQ(deflated.all, data);
  EXPECT_EQ(crc.successValue(), crc32(data));
  EXPECT_EQ(progress.totalUnitCount(), 40000);
  EXPECT_EQ(progress.completedUnitCount(), 40000);

  Chunks empty;
  // An entry with no data makes no consumer call, and the CRC-32 of nothing is 0.
  crc = w.archive->extract(w["empty"], 16384, nullptr, empty.consumer());
  ASSERT_TRUE(crc.isSuccess());
  EXPECT_TRUE(empty.sizes.empty());
  EXPECT_EQ(crc.successValue(), 0u);

  Chunks dir;
  crc = w.archive->extract(w["dir/"], 16384, nullptr, dir.consumer());
  ASSERT_TRUE(crc.isSuccess());
  // A directory differs from an empty file: its consumer is called once, with zero bytes.
  EXPECT_EQ(dir.sizes, std::vector<size_t>{0});
  EXPECT_EQ(crc.successValue(), 0u);

  auto method12 =
      Archive::open(testing::fixtures() / "hostile" / "method-12.zip", Archive::AccessMode::read);
  Chunks none;
  crc = method12->extract(*(*method12)["m.bin"], 16384, nullptr, none.consumer());
  ASSERT_TRUE(crc.isFailure());
  EXPECT_TRUE(isError(crc.failureError(), ArchiveError{ArchiveError::invalidCompressionMethod}));
  EXPECT_TRUE(none.sizes.empty());
}

mode_t modeOf(const fs::path& path) {
  struct stat info;
  ::lstat(path.c_str(), &info);
  return info.st_mode;
}

// lstat describes a symlink itself rather than its target, which the link test relies on.
std::int64_t mtimeOf(const fs::path& path) {
  struct stat info;
  ::lstat(path.c_str(), &info);
  return info.st_mtim.tv_sec;
}

TEST(ArchiveReading, ItemsGetTheEntrysModeAndUtcTime) {
  Written w;
  w.add("exec", bytesOf("#!/bin/sh\n"), CompressionMethod::none, EntryType::file, 0755);
  w.add("setuid", bytesOf("s"), CompressionMethod::none, EntryType::file, 04755);
  w.add("plain", bytesOf("p"));
  w.add("dir/", {}, CompressionMethod::none, EntryType::directory, 0700);
  testing::TempFolder out;
  for (const char* name : {"exec", "setuid", "plain", "dir/"}) {
    ASSERT_TRUE(w.archive->extract(w[name], out / name).isSuccess()) << name;
  }
  EXPECT_EQ(modeOf(out / "exec") & 07777, 0755u);
  EXPECT_EQ(modeOf(out / "setuid") & 07777, 0755u);  // never the set-id bit
  EXPECT_EQ(modeOf(out / "plain") & 07777, 0644u);
  EXPECT_TRUE(S_ISDIR(modeOf(out / "dir")));
  EXPECT_EQ(modeOf(out / "dir") & 07777, 0700u);
  // The even second: MS-DOS time counts in steps of two seconds, so the odd 1614834369 loses one.
  EXPECT_EQ(mtimeOf(out / "exec"), 1614834368);
  EXPECT_EQ(mtimeOf(out / "dir"), 1614834368);

  // Host 0 directories and mode-less Unix files get the defaults.
  auto hosts =
      Archive::open(testing::fixtures() / "crafted" / "modes.zip", Archive::AccessMode::read);
  ASSERT_TRUE(hosts->extract(*(*hosts)["dosdir"], out / "dosdir").isSuccess());
  EXPECT_EQ(modeOf(out / "dosdir") & 07777, 0755u);
}

// A file already at the target stops the extraction, while an existing directory is accepted and
// takes on the entry's mode and time.
TEST(ArchiveReading, ExistingItems) {
  Written w;
  w.add("f", bytesOf("new"));
  w.add("d/", {}, CompressionMethod::none, EntryType::directory, 0711);
  testing::TempFolder out;
  testing::writeFile(out / "f", bytesOf("old"));
  auto refused = w.archive->extract(w["f"], out / "f");
  ASSERT_TRUE(refused.isFailure());
  EXPECT_TRUE(
      isError(refused.failureError(),
              platform::files::FileError{platform::files::FileErrorCode::fileWriteFileExists}));
  EXPECT_EQ(testing::readFile(out / "f"), bytesOf("old"));

  fs::create_directory(out / "d");
  ASSERT_TRUE(w.archive->extract(w["d/"], out / "d").isSuccess());
  EXPECT_EQ(modeOf(out / "d") & 07777, 0711u);
  EXPECT_EQ(mtimeOf(out / "d"), 1614834368);
}

TEST(ArchiveReading, LinksKeepTheirTargetAndLeaveItAlone) {
  Written w;
  w.add("dangling", bytesOf("../nowhere/at/all"), CompressionMethod::none, EntryType::symlink);
  w.add("to-victim", bytesOf("victim"), CompressionMethod::none, EntryType::symlink, 0777);
  testing::TempFolder out;
  ASSERT_TRUE(w.archive->extract(w["dangling"], out / "dangling").isSuccess());
  EXPECT_EQ(fs::read_symlink(out / "dangling"), "../nowhere/at/all");

  testing::writeFile(out / "victim", bytesOf("v"));
  ::chmod((out / "victim").c_str(), 0600);
  // The entry's 0777 and its 2021 time differ from the victim's 0600 and fresh time, so applying
  // either through the link would show up below.
  const auto victimTime = mtimeOf(out / "victim");
  ASSERT_TRUE(w.archive->extract(w["to-victim"], out / "to-victim").isSuccess());
  EXPECT_EQ(modeOf(out / "victim") & 07777, 0600u);
  EXPECT_EQ(mtimeOf(out / "victim"), victimTime);
  EXPECT_EQ(mtimeOf(out / "to-victim"), 1614834368);
}

TEST(ArchiveReading, CancelKeepsTheChunksWritten) {
  Written w;
  std::mt19937 rng(3);
  Bytes noise(200000);
  // Random bytes barely compress, and 200000 of them span more than twelve 16384-byte chunks, so
  // plenty is left when the cancel comes in the second. The fixed seed gives the same data on each
  // run.
  for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
  w.add("noise", noise, CompressionMethod::deflate);
  testing::TempFolder out;
  // Cancelled from the consumer side after the second chunk is through.
  Progress progress;
  int chunks = 0;
  auto result =
      w.archive->extract(w["noise"], 16384, &progress, [&](std::span<const std::uint8_t> bytes) {
        if (!bytes.empty() && ++chunks == 2) progress.cancel();
        return Result<void>::success();
      });
  ASSERT_TRUE(result.isFailure());
  EXPECT_TRUE(isError(result.failureError(), ArchiveError{ArchiveError::cancelledOperation}));
  EXPECT_EQ(chunks, 2);

  Progress toFile;
  toFile.cancel();
  auto stopped = w.archive->extract(w["noise"], out / "noise", 16384, &toFile);
  ASSERT_TRUE(stopped.isFailure());
  EXPECT_TRUE(isError(stopped.failureError(), ArchiveError{ArchiveError::cancelledOperation}));
  // Even when cancelled before the start, extraction to a path leaves the file it created.
  EXPECT_TRUE(fs::exists(out / "noise"));
}

}  // namespace
}  // namespace sharedappkit
