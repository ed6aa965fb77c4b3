// Offsets between 2 and 4 GiB, and what does not fit 32 bits. The reading
// fixture is sparse, so it takes little disk; writing 2.1 GiB for real runs
// only with STILORA_LARGE_TESTS=1.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "SharedAppKit/Zip/Archive.h"
#include "SharedAppKit/Zip/Crc32.h"
#include "SharedAppKit/Zip/FileManagerZip.h"
#include "SharedAppKit/Zip/detail/Extraction.h"
#include "SharedAppKit/Zip/detail/Posix.h"
#include "SharedAppKit/Zip/testing/ZipTesting.h"
#include "platform/files/testing/Command.h"

namespace sharedappkit {
namespace {

namespace fs = std::filesystem;
using platform::Result;
using testing::bytesOf;

// 2202009600 bytes: more than 2^31, so a signed 32-bit offset behind it would turn negative, yet
// still less than 2^32, so the header fields can hold it.
constexpr std::uint64_t bigSize = 2100ull << 20;  // 2.1 GiB of zeros

// Feeds one block of 1 MiB again and again, passing each CRC on as the start of the next, so
// memory stays small. The last piece is cut to what remains when `size` is no multiple of the
// block.
std::uint32_t zerosCrc(std::uint64_t size) {
  const Bytes zeros(1 << 20, 0);
  std::uint32_t crc = 0;
  for (std::uint64_t done = 0; done < size; done += zeros.size()) {
    crc = crc32(std::span<const std::uint8_t>(zeros).first(
                    static_cast<size_t>(std::min<std::uint64_t>(zeros.size(), size - done))),
                crc);
  }
  return crc;
}

// Seeking beyond the end and writing there leaves a hole that reads as zeros. That is how the
// large entry gets its data without any being written.
void writeAt(std::FILE* file, std::uint64_t offset, const Bytes& bytes) {
  ASSERT_EQ(fseeko(file, static_cast<off_t>(offset), SEEK_SET), 0);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
}

TEST(LargeArchive, SecondEntryPastTwoGibibytesReadsBack) {
  testing::TempFolder folder;
  const fs::path path = folder / "sparse.zip";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  Entry::LocalFileHeader big;
  big.crc32 = zerosCrc(bigSize);
  big.compressedSize = big.uncompressedSize = static_cast<std::uint32_t>(bigSize);
  big.fileNameData = bytesOf("zeros");
  // The length is a field of its own and has to agree with the name's 5 bytes, as the offsets
  // below rely on it.
  big.fileNameLength = 5;
  Entry::LocalFileHeader small;
  small.crc32 = crc32(bytesOf("past the line"));
  small.compressedSize = small.uncompressedSize = 13;
  small.fileNameData = bytesOf("small");
  small.fileNameLength = 5;
  // A local header has 30 fixed bytes, then the name's 5, then the data: 35 + 2202009600 =
  // 2202009635.
  const std::uint64_t smallOffset = 30 + 5 + bigSize;
  writeAt(file, 0, big.serializedData());
  writeAt(file, smallOffset, small.serializedData());
  Bytes data = bytesOf("past the line");
  writeAt(file, smallOffset + 35, data);
  auto c1 = Entry::CentralDirectoryStructure::describing(big);
  // The mode of a regular file, 0644, in the upper half of the attributes, as Unix archives store
  // it.
  c1.externalFileAttributes = 0100644u << 16;
  auto c2 = Entry::CentralDirectoryStructure::describing(small);
  c2.externalFileAttributes = 0100644u << 16;
  c2.relativeOffsetOfLocalHeader = static_cast<std::uint32_t>(smallOffset);
  Bytes directory = c1.serializedData();
  const Bytes second = c2.serializedData();
  directory.insert(directory.end(), second.begin(), second.end());
  EndOfCentralDirectoryRecord end;
  end.totalNumberOfEntriesOnDisk = end.totalNumberOfEntriesInCentralDirectory = 2;
  // Has to be taken before the end record is appended to the same buffer, or the size would
  // include that record.
  end.sizeOfCentralDirectory = static_cast<std::uint32_t>(directory.size());
  // The directory follows the small entry's 35 header bytes and 13 data bytes, at 2202009683.
  end.offsetToStartOfCentralDirectory = static_cast<std::uint32_t>(smallOffset + 35 + 13);
  const Bytes endBytes = end.serializedData();
  directory.insert(directory.end(), endBytes.begin(), endBytes.end());
  writeAt(file, end.offsetToStartOfCentralDirectory, directory);
  // Closing flushes the buffered writes, so the archive opened below sees the complete file.
  std::fclose(file);
  ASSERT_GT(smallOffset, 1ull << 31);

  auto archive = Archive::open(path, Archive::AccessMode::read);
  ASSERT_TRUE(archive);
  auto entry = (*archive)["small"];
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->centralDirectoryStructure.relativeOffsetOfLocalHeader, smallOffset);
  Bytes out;
  auto crc = archive->extract(*entry, 16384, nullptr, [&](std::span<const std::uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
    return Result<void>::success();
  });
  ASSERT_TRUE(crc.isSuccess());
  EXPECT_EQ(out, data);
  // The CRC computed while extracting has to match the one recorded in the entry, on top of the
  // bytes being equal.
  EXPECT_EQ(crc.successValue(), entry->checksum());
}

TEST(LargeArchive, WritingTwoGibibytesStored) {
  if (std::getenv("STILORA_LARGE_TESTS") == nullptr ||
      std::string(std::getenv("STILORA_LARGE_TESTS")) != "1") {
    GTEST_SKIP() << "set STILORA_LARGE_TESTS=1 to write 2.1 GiB";
  }
  testing::TempFolder folder;
  auto archive = Archive::open(folder / "big.zip", Archive::AccessMode::create);
  // The provider copies `want` bytes out of this block, so it must be at least as long as the
  // buffer size of 16384 given to `addEntry`.
  const Bytes zeros(16384, 0);
  ASSERT_TRUE(
      archive
          ->addEntry("zeros", EntryType::file, static_cast<std::uint32_t>(bigSize),
                     platform::text::Date{}, std::nullopt, CompressionMethod::none, 16384, nullptr,
                     [&](std::int64_t, std::int64_t want) {
                       return Result<Bytes>::success(Bytes(zeros.begin(), zeros.begin() + want));
                     })
          .isSuccess());
  // This entry matters for its place: its header starts behind the 2.1 GiB, so its recorded offset
  // must exceed 2^31.
  Result<void> second = archive->addEntry(
      "after", EntryType::file, 5, platform::text::Date{}, std::nullopt, CompressionMethod::none,
      16384, nullptr,
      [](std::int64_t, std::int64_t) { return Result<Bytes>::success(bytesOf("after")); });
  ASSERT_TRUE(second.isSuccess());
  auto entry = (*archive)["after"];
  ASSERT_TRUE(entry);
  EXPECT_GT(entry->centralDirectoryStructure.relativeOffsetOfLocalHeader, 1u << 31);
  EXPECT_EQ(platform::files::testing::runCommand(
                "unzip -tq " + testing::shellQuote((folder / "big.zip").string()) + " >/dev/null")
                .status,
            0);
}

// The bomb's single entry claims 1 KiB and inflates to 100 MiB: output
// stops within the claim plus one buffer, with little memory.
TEST(LargeArchive, BombStopsAtItsDeclaredSize) {
  testing::TempFolder folder;
  auto archive =
      Archive::open(testing::fixtures() / "hostile" / "bomb.zip", Archive::AccessMode::read);
  ASSERT_TRUE(archive);
  auto entry = (*archive)["bomb.bin"];
  ASSERT_TRUE(entry);
  // `ru_maxrss` is the process's peak, which never falls, so the difference shows only growth
  // beyond whatever earlier tests had reached.
  struct rusage before;
  ::getrusage(RUSAGE_SELF, &before);
  detail::Fd dir(::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY));
  detail::ExtractOptions options;
  // The limit is the size the entry declares, 1024 bytes, not what its data inflates to.
  options.outputLimit = entry->uncompressedSize();
  auto result = detail::extractAt(*archive, *entry, dir.get(), "bomb.bin", folder / "bomb.bin",
                                  16384, nullptr, options);
  ASSERT_TRUE(result.isFailure());
  EXPECT_TRUE(testing::isError(result.failureError(),
                               Archive::ArchiveError{Archive::ArchiveError::invalidEntrySize}));
  // The partial file remains after the failure and may hold at most 1024 + 16384 = 17408 bytes.
  EXPECT_LE(fs::file_size(folder / "bomb.bin"), 1024u + 16384u);
  struct rusage after;
  ::getrusage(RUSAGE_SELF, &after);
  // 64 MiB is below the 100 MiB of inflated data, so holding all the output in memory would fail
  // here.
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024);  // KiB
}

}  // namespace
}  // namespace sharedappkit
