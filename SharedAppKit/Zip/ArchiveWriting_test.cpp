/*
 * Adds entries to ZIP archives and removes them, then checks both what the open archive reports
 * and what lies on disk. In-memory data goes from a Source through its chunk provider and addBytes
 * into Archive::addEntry, while other tests add items from a folder or start from fixture and
 * crafted archives. Results come back through entriesOf and the end record and are compared with
 * sizes worked out from the ZIP layout; several tests also hand the file to the external unzip
 * command. Failure checks take the file's bytes beforehand and expect the same bytes afterwards.
 * Tests share no files, since each has its own temporary folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "SharedAppKit/Zip/Archive.h"
#include "SharedAppKit/Zip/Crc32.h"
#include "SharedAppKit/Zip/testing/ZipTesting.h"
#include "platform/files/FileError.h"
#include "platform/files/testing/Command.h"

namespace sharedappkit {
namespace {

namespace fs = std::filesystem;
using platform::Progress;
using platform::Result;
using testing::bytesOf;
using testing::isError;
using ArchiveError = Archive::ArchiveError;

// A fixed modification time, so entries made from memory do not depend on the clock.
const platform::text::Date someDate{std::chrono::seconds(1614834368)};

// Serves `data` and counts the requests.
struct Source {
  // The default is no data at all, which gives an entry with a declared size of 0.
  explicit Source(Bytes bytes = {}) : data(std::move(bytes)) {}
  Bytes data;
  int requests = 0;
  // Runs inside a request, before its bytes are returned, with the request's number counted from
  // 1. A test can use it to change something halfway through an addition.
  std::function<void(int)> onRequest;
  // The returned function keeps a pointer to this Source and copies nothing, so the Source must
  // stay alive and in place until the addition has returned.
  ChunkProvider provider() {
    return [this](std::int64_t position, std::int64_t size) {
      ++requests;
      if (onRequest) onRequest(requests);
      // Both ends are clamped to the data, so asking for too much succeeds with fewer bytes
      // instead of failing. With 1000 bytes of data, a request for 5000 at position 0 returns
      // 1000, and one at position 1000 returns none.
      const auto begin = std::min<std::int64_t>(position, static_cast<std::int64_t>(data.size()));
      const auto end = std::min<std::int64_t>(begin + size, static_cast<std::int64_t>(data.size()));
      return Result<Bytes>::success(Bytes(data.begin() + begin, data.begin() + end));
    };
  }
};

// The declared size is that of the source's data, so provider and declaration agree here; tests
// that need them to differ call addEntry directly. Leaving the permissions empty makes the archive
// choose its default for the entry type.
Result<void> addBytes(Archive& archive, const std::string& name, Source& source,
                      CompressionMethod method = CompressionMethod::none,
                      Progress* progress = nullptr, EntryType type = EntryType::file,
                      std::optional<std::uint16_t> permissions = {}) {
  return archive.addEntry(name, type, static_cast<std::uint32_t>(source.data.size()), someDate,
                          permissions, method, 16384, progress, source.provider());
}

// Copies the entries in directory order, so a test can keep them and compare them with the
// archive's state after a later change.
std::vector<Entry> entriesOf(Archive& archive) {
  std::vector<Entry> out;
  for (const Entry& entry : archive) out.push_back(entry);
  return out;
}

// The generator has a fixed seed and its sequence is set by the C++ standard, so a given size
// yields the same bytes on every run. Such noise gives deflate next to nothing to shorten.
Bytes randomBytes(size_t size) {
  std::mt19937 rng(9);
  Bytes b(size);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

// Has a separate ZIP implementation read the archive and check each entry's CRC without extracting
// to disk. The result is the command's status, 0 when unzip finds no error; its output is thrown
// away, so a failing test shows just the number.
int unzipTest(const fs::path& path) {
  return platform::files::testing::runCommand("unzip -tq " + testing::shellQuote(path.string()) +
                                              " >/dev/null 2>&1")
      .status;
}

TEST(ArchiveWriting, FirstEntryStartsAtZero) {
  testing::TempFolder folder;
  auto archive = Archive::open(folder / "a.zip", Archive::AccessMode::create);
  Source five{bytesOf("hello")};
  ASSERT_TRUE(addBytes(*archive, "a.txt", five).isSuccess());
  const auto& end = archive->endOfCentralDirectoryRecord();
  EXPECT_EQ(end.totalNumberOfEntriesInCentralDirectory, 1);
  // The directory follows the one local record: a 30-byte header, the 5-byte name "a.txt" and the
  // 5 stored bytes of "hello", 40 in all.
  EXPECT_EQ(end.offsetToStartOfCentralDirectory, 30u + 5u + 5u);
  // A directory entry has 46 fixed bytes, then the name; the sum leaves no room for an extra field
  // or an entry comment.
  EXPECT_EQ(end.sizeOfCentralDirectory, 46u + 5u);
  auto entries = entriesOf(*archive);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].centralDirectoryStructure.relativeOffsetOfLocalHeader, 0u);
  EXPECT_EQ(entries[0].checksum(), crc32(bytesOf("hello")));
  // Local record, directory and 22-byte end record make 113 bytes. Anything left over from the
  // empty archive that existed before the addition would make the file longer.
  EXPECT_EQ(fs::file_size(folder / "a.zip"), 40u + 51u + 22u);
  EXPECT_EQ(unzipTest(folder / "a.zip"), 0);
}

TEST(ArchiveWriting, ItemsFromDisk) {
  testing::TempFolder folder;
  const fs::path base = folder / "base";
  // The mode is set separately below because the process's umask may take bits away when a
  // directory is created.
  fs::create_directories(base / "docs");
  ::chmod((base / "docs").c_str(), 0750);
  testing::writeFile(base / "empty", Bytes{});
  const Bytes noise = randomBytes(40000);
  testing::writeFile(base / "noise", noise);
  // The target is stored as text, so its detour through docs must survive unresolved. It is 13
  // characters long, the size expected of the link's entry further down.
  fs::create_symlink("docs/../noise", base / "link");
  auto archive = Archive::open(folder / "a.zip", Archive::AccessMode::create);

  Progress directoryProgress;
  ASSERT_TRUE(archive->addEntry("docs", base, CompressionMethod::deflate, 16384, &directoryProgress)
                  .isSuccess());
  // A directory has no data to count, yet it is worth one unit, so that its progress can reach
  // completion.
  EXPECT_EQ(directoryProgress.totalUnitCount(), 1);
  EXPECT_EQ(directoryProgress.completedUnitCount(), 1);
  // The same empty file is added twice under one name, as duplicates are not refused; the entries
  // land at index 1 (stored) and 2 (deflated).
  for (auto method : {CompressionMethod::none, CompressionMethod::deflate}) {
    ASSERT_TRUE(archive->addEntry("empty", base, method).isSuccess());
  }
  ASSERT_TRUE(archive->addEntry("noise", base, CompressionMethod::deflate).isSuccess());
  ASSERT_TRUE(archive->addEntry("link", base, CompressionMethod::deflate).isSuccess());

  struct stat docs;
  ::lstat((base / "docs").c_str(), &docs);
  const auto entries = entriesOf(*archive);
  ASSERT_EQ(entries.size(), 5u);
  const Entry& dir = entries[0];
  EXPECT_EQ(dir.path(), "docs/");
  EXPECT_EQ(dir.type(), EntryType::directory);
  // The upper 16 bits hold the whole st_mode, file type included. For a directory with mode 0750
  // that is 040750, or 0x41E8, giving 0x41E80000.
  EXPECT_EQ(dir.centralDirectoryStructure.externalFileAttributes,
            std::uint32_t{docs.st_mode} << 16);
  EXPECT_EQ(dir.fileAttributes().posixPermissions, 0750);
  EXPECT_EQ(dir.compressedSize() + dir.uncompressedSize() + dir.checksum(), 0u);
  // Deflate was asked for, but a directory is recorded as stored.
  EXPECT_EQ(dir.centralDirectoryStructure.compressionMethod, 0);

  EXPECT_EQ(entries[1].compressedSize(), 0u);
  EXPECT_EQ(entries[1].checksum(), 0u);
  // An empty file keeps the requested method, and even an empty deflate stream needs a closing
  // block, hence two compressed bytes for zero bytes of content.
  EXPECT_EQ(entries[2].centralDirectoryStructure.compressionMethod, 8);
  EXPECT_EQ(entries[2].compressedSize(), 2u);  // 03 00
  EXPECT_EQ(entries[2].checksum(), 0u);

  EXPECT_EQ(entries[3].checksum(), crc32(noise));
  EXPECT_EQ(entries[3].uncompressedSize(), 40000u);
  // The recorded size must match the space really taken. The next local header starts right after
  // this entry's data, so the distance between the two headers, less 30 fixed bytes and the 5 of
  // "noise", is the compressed length.
  EXPECT_EQ(entries[3].compressedSize(),
            entries[4].centralDirectoryStructure.relativeOffsetOfLocalHeader -
                entries[3].centralDirectoryStructure.relativeOffsetOfLocalHeader - 30 - 5);

  const Entry& link = entries[4];
  EXPECT_EQ(link.type(), EntryType::symlink);
  // A link's target is stored even when deflate is requested; size and checksum are those of the
  // target text, not of the file it points to.
  EXPECT_EQ(link.centralDirectoryStructure.compressionMethod, 0);
  EXPECT_EQ(link.uncompressedSize(), 13u);
  EXPECT_EQ(link.compressedSize(), 13u);
  EXPECT_EQ(link.checksum(), crc32(bytesOf("docs/../noise")));
  EXPECT_EQ(unzipTest(folder / "a.zip"), 0);
}

TEST(ArchiveWriting, EmptyStoredFileNeverAsksTheProvider) {
  testing::TempFolder folder;
  auto archive = Archive::open(folder / "a.zip", Archive::AccessMode::create);
  Source empty;
  ASSERT_TRUE(addBytes(*archive, "e", empty).isSuccess());
  EXPECT_EQ(empty.requests, 0);
}

TEST(ArchiveWriting, DefaultPermissionsByKind) {
  testing::TempFolder folder;
  auto archive = Archive::open(folder / "a.zip", Archive::AccessMode::create);
  Source none;
  Source target{bytesOf("t")};
  ASSERT_TRUE(addBytes(*archive, "f", none).isSuccess());
  ASSERT_TRUE(addBytes(*archive, "d/", none, CompressionMethod::none, nullptr, EntryType::directory)
                  .isSuccess());
  ASSERT_TRUE(addBytes(*archive, "l", target, CompressionMethod::none, nullptr, EntryType::symlink)
                  .isSuccess());
  ASSERT_TRUE(addBytes(*archive, "x", none, CompressionMethod::none, nullptr, EntryType::file, 0600)
                  .isSuccess());
  std::vector<std::uint32_t> external;
  for (const Entry& entry : *archive)
    external.push_back(entry.centralDirectoryStructure.externalFileAttributes);
  // In octal the upper halves are 0100644 for a file, 040755 for a directory, 0120644 for a link
  // and 0100600 for the file given explicit permissions. The type bits are added in each case, as
  // the caller passes just 0600 for the last.
  EXPECT_EQ(external, (std::vector<std::uint32_t>{0x81A40000, 0x41ED0000, 0xA1A40000, 0x81800000}));
  for (const Entry& entry : *archive) {
    // The high byte 3 names Unix as the system, which tells readers to look for a mode in the
    // upper half of the external attributes. The low byte 0x15 is 21, specification version 2.1.
    EXPECT_EQ(entry.centralDirectoryStructure.versionMadeBy, 0x0315);
    // Bit 11 marks the name as UTF-8. It is set even for these plain ASCII names.
    EXPECT_EQ(entry.centralDirectoryStructure.generalPurposeBitFlag, 0x0800);
  }
}

// Whatever goes wrong during an addition, the file is what it was.
TEST(ArchiveWriting, FailedAdditionsRollBackByteForByte) {
  testing::TempFolder folder;
  const fs::path path = folder / "a.zip";
  auto archive = Archive::open(path, Archive::AccessMode::create);
  Source first{bytesOf("first entry")};
  ASSERT_TRUE(addBytes(*archive, "first", first).isSuccess());
  // Taken after a first successful addition, so a rollback has a real entry and directory to
  // restore. The end record is kept as well, since the archive's state in memory must go back
  // together with the file.
  const Bytes before = testing::readFile(path);
  const auto recordBefore = archive->endOfCentralDirectoryRecord();

  struct Case {
    std::string name;
    CompressionMethod method;
    std::function<Result<void>(Archive&)> add;
    std::function<bool(const platform::Error&)> expected;
  };
  // The source needs several 16384-byte chunks, and the cancellation comes while the second is
  // being served, so the addition is already under way. The callback refers to local variables,
  // which is sound because addBytes returns before they go away.
  auto cancelledAfterFirstChunk = [](CompressionMethod method) {
    return [method](Archive& a) {
      Progress progress;
      Source big{randomBytes(100000)};
      big.onRequest = [&](int n) {
        if (n == 2) progress.cancel();
      };
      return addBytes(a, "big", big, method, &progress);
    };
  };
  auto isArchiveError = [](ArchiveError::Code code) {
    return [code](const platform::Error& e) { return isError(e, ArchiveError{code}); };
  };
  // An error with a domain and code of its own, to show that a provider's failure reaches the
  // caller unchanged and is not wrapped in an archive error.
  const platform::Error own("Test.Provider", 7, "gone");
  const Case cases[] = {
      {"cancelled, stored", CompressionMethod::none,
       cancelledAfterFirstChunk(CompressionMethod::none),
       isArchiveError(ArchiveError::cancelledOperation)},
      {"cancelled, deflated", CompressionMethod::deflate,
       cancelledAfterFirstChunk(CompressionMethod::deflate),
       isArchiveError(ArchiveError::cancelledOperation)},
      {"provider fails", CompressionMethod::deflate,
       [&](Archive& a) {
         return a.addEntry("p", EntryType::file, 100000, someDate, {}, CompressionMethod::deflate,
                           16384, nullptr, [&](std::int64_t position, std::int64_t size) {
                             // The first chunk succeeds and the next request fails, so the failure
                             // strikes in the middle of the entry.
                             if (position > 0) return Result<Bytes>::failure(own);
                             return Result<Bytes>::success(Bytes(static_cast<size_t>(size), 'a'));
                           });
       },
       [&](const platform::Error& e) { return e == own; }},
      {"source shrank", CompressionMethod::none,
       [](Archive& a) {
         // The entry is declared as 5000 bytes but the source runs dry after 1000. A short answer
         // from the provider is no error in itself; the addition has to notice the missing bytes.
         Source shrunk{Bytes(1000, 'a')};
         return a.addEntry("s", EntryType::file, 5000, someDate, {}, CompressionMethod::none, 16384,
                           nullptr, shrunk.provider());
       },
       isArchiveError(ArchiveError::invalidEntrySize)},
      {"source shrank, deflated", CompressionMethod::deflate,
       [](Archive& a) {
         Source shrunk{Bytes(1000, 'a')};
         return a.addEntry("s", EntryType::file, 5000, someDate, {}, CompressionMethod::deflate,
                           16384, nullptr, shrunk.provider());
       },
       isArchiveError(ArchiveError::invalidEntrySize)},
      {"name too long", CompressionMethod::none,
       [](Archive& a) {
         // The name length is a 16-bit field with a maximum of 65535, so this name is one byte too
         // long.
         Source small{bytesOf("x")};
         return addBytes(a, std::string(65536, 'n'), small);
       },
       isArchiveError(ArchiveError::limitExceeded)},
  };
  // All cases run on the same open archive, one after another. A failure that left the file or the
  // record altered would therefore also spoil the cases after it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<void> result = c.add(*archive);
    ASSERT_TRUE(result.isFailure());
    EXPECT_TRUE(c.expected(result.failureError())) << result.failureError().message();
    EXPECT_EQ(testing::readFile(path), before);
    EXPECT_EQ(archive->endOfCentralDirectoryRecord(), recordBefore);
  }
  // Still usable afterwards.
  Source second{bytesOf("second")};
  ASSERT_TRUE(addBytes(*archive, "second", second).isSuccess());
  EXPECT_EQ(entriesOf(*archive).size(), 2u);
  EXPECT_EQ(unzipTest(path), 0);
}

TEST(ArchiveWriting, ItemsThatCannotBeStoredLeaveTheArchiveAlone) {
  testing::TempFolder folder;
  const fs::path path = folder / "a.zip";
  auto archive = Archive::open(path, Archive::AccessMode::create);
  {
    std::FILE* f = std::fopen((folder / "sparse").c_str(), "wb");
    std::fclose(f);
  }
  // Extends the empty file to 5 GiB without writing data, so the test needs hardly any disk space.
  // That is beyond the 4294967295 bytes a 32-bit ZIP size field can express.
  ASSERT_EQ(::truncate((folder / "sparse").c_str(), 5LL << 30), 0);
  const Bytes before = testing::readFile(path);
  Result<void> huge = archive->addEntry("sparse", folder.path());
  ASSERT_TRUE(huge.isFailure());
  EXPECT_TRUE(isError(huge.failureError(), platform::files::FileError{
                                               platform::files::FileErrorCode::fileReadTooLarge}));
  Result<void> missing = archive->addEntry("missing", folder.path());
  ASSERT_TRUE(missing.isFailure());
  EXPECT_TRUE(
      isError(missing.failureError(),
              platform::files::FileError{platform::files::FileErrorCode::fileReadNoSuchFile}));
  EXPECT_EQ(testing::readFile(path), before);

  auto readOnly = Archive::open(path, Archive::AccessMode::read);
  Source data{bytesOf("x")};
  Result<void> refused = addBytes(*readOnly, "x", data);
  ASSERT_TRUE(refused.isFailure());
  EXPECT_TRUE(isError(refused.failureError(), ArchiveError{ArchiveError::unwritableArchive}));
  // The access mode is checked before any data is asked for.
  EXPECT_EQ(data.requests, 0);
  EXPECT_EQ(testing::readFile(path), before);
}

TEST(ArchiveWriting, RemovingEntries) {
  testing::TempFolder folder;
  const fs::path path = folder / "a.zip";
  auto archive = Archive::open(path, Archive::AccessMode::create);
  Source one{Bytes(300, '1')}, two{bytesOf("two")}, three{Bytes(20000, '3')};
  ASSERT_TRUE(addBytes(*archive, "one", one).isSuccess());
  ASSERT_TRUE(addBytes(*archive, "two", two, CompressionMethod::deflate).isSuccess());
  ASSERT_TRUE(addBytes(*archive, "three", three, CompressionMethod::deflate).isSuccess());
  ::chmod(path.c_str(), 0640);
  // These copies describe the layout before the removal and serve as the reference for the new
  // offsets.
  const auto before = entriesOf(*archive);
  struct stat oldInfo;
  ::stat(path.c_str(), &oldInfo);

  Progress progress;
  ASSERT_TRUE(archive->remove(before[0], 16384, &progress).isSuccess());
  // Progress counts the bytes of the records that stay. The third record's offset plus its size is
  // the end of all local records, and the removed record is taken off that.
  EXPECT_EQ(
      progress.totalUnitCount(),
      static_cast<std::int64_t>(before[2].centralDirectoryStructure.relativeOffsetOfLocalHeader +
                                before[2].localRecordSize() - before[0].localRecordSize()));
  EXPECT_EQ(progress.completedUnitCount(), progress.totalUnitCount());
  const auto after = entriesOf(*archive);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(archive->endOfCentralDirectoryRecord().totalNumberOfEntriesInCentralDirectory, 2);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(after[i].path(), before[i + 1].path());
    // Each survivor moves down by the size of the removed record. "one" took 30 + 3 + 300 = 333
    // bytes, so "two" goes from offset 333 to 0.
    EXPECT_EQ(after[i].centralDirectoryStructure.relativeOffsetOfLocalHeader,
              before[i + 1].centralDirectoryStructure.relativeOffsetOfLocalHeader -
                  before[0].localRecordSize());
  }
  struct stat newInfo;
  ::stat(path.c_str(), &newInfo);
  // Removal puts a new file in place of the old one, hence the new inode. Permissions do not carry
  // over to a new file by themselves, so the 0640 set earlier shows that they were copied.
  EXPECT_NE(newInfo.st_ino, oldInfo.st_ino);
  EXPECT_EQ(newInfo.st_mode & 07777, 0640u);
  EXPECT_EQ(unzipTest(path), 0);

  // Not in the archive (any more): refused, file unchanged.
  const Bytes now = testing::readFile(path);
  Result<void> again = archive->remove(before[0]);
  ASSERT_TRUE(again.isFailure());
  EXPECT_TRUE(isError(again.failureError(), ArchiveError{ArchiveError::entryNotFound}));
  EXPECT_EQ(testing::readFile(path), now);

  // Already cancelled: fails, file byte for byte as it was.
  Progress cancelled;
  cancelled.cancel();
  Result<void> stopped = archive->remove(after[0], 16384, &cancelled);
  ASSERT_TRUE(stopped.isFailure());
  EXPECT_TRUE(isError(stopped.failureError(), ArchiveError{ArchiveError::cancelledOperation}));
  EXPECT_EQ(testing::readFile(path), now);
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);

  ASSERT_TRUE(archive->remove(after[0]).isSuccess());
  // The entries are read again because the removal just before moved the remaining record, and a
  // copy taken earlier would hold its old offset.
  ASSERT_TRUE(archive->remove(entriesOf(*archive)[0]).isSuccess());
  // With the last entry gone, the file is the bare 22-byte end record, the same bytes as a newly
  // created archive.
  EXPECT_EQ(testing::readFile(path), EndOfCentralDirectoryRecord{}.serializedData());
}

TEST(ArchiveWriting, RemovalKeepsTheCommentAndFixesArchivesOthersWrote) {
  testing::TempFolder folder;
  const fs::path commented = folder / "comment.zip";
  fs::copy_file(testing::fixtures() / "infozip" / "comment.zip", commented);
  auto archive = Archive::open(commented, Archive::AccessMode::update);
  ASSERT_TRUE(archive);
  ASSERT_TRUE(archive->remove(entriesOf(*archive)[0]).isSuccess());
  const Bytes left = testing::readFile(commented);
  // Removing the single entry leaves the end record and its comment of the maximum length, 65557
  // bytes.
  ASSERT_EQ(left.size(), 22u + 65535u);
  // Bytes 8 to 19 hold both entry counts, the directory's size and its offset, all zero now. The
  // comment length follows at byte 20 and is left out, as it must stay 65535.
  EXPECT_EQ(Bytes(left.begin() + 8, left.begin() + 20), Bytes(12, 0));

  // A 12-byte descriptor, a gap before the directory, entries in an order
  // unlike the file's: the copies must land where the new file has got to.
  for (const char* name : {"descriptor12.zip", "descriptor16.zip"}) {
    SCOPED_TRACE(name);
    const fs::path path = folder / name;
    fs::copy_file(testing::fixtures() / "crafted" / name, path);
    auto described = Archive::open(path, Archive::AccessMode::update);
    ASSERT_TRUE(described);
    ASSERT_TRUE(described->remove(entriesOf(*described)[1]).isSuccess());
    EXPECT_EQ(unzipTest(path), 0);
    auto remaining = entriesOf(*described);
    ASSERT_EQ(remaining.size(), 1u);
    EXPECT_EQ(remaining[0].path(), "first.txt");
  }
  // The last argument puts 777 unused bytes between the local records and the directory.
  testing::Crafted gaps =
      testing::craftArchive({testing::CraftedMember{.name = "a", .data = Bytes(100, 'a')},
                             testing::CraftedMember{.name = "b", .data = Bytes(100, 'b')}},
                            777);
  testing::writeFile(folder / "gaps.zip", gaps.bytes);
  auto gapped = Archive::open(folder / "gaps.zip", Archive::AccessMode::update);
  ASSERT_TRUE(gapped->remove(entriesOf(*gapped)[0]).isSuccess());
  EXPECT_EQ(unzipTest(folder / "gaps.zip"), 0);
  // Removal drops the gap along with the entry: one local record of 131 bytes, a directory entry
  // of 47 and the end record make 200 bytes.
  EXPECT_EQ(fs::file_size(folder / "gaps.zip"), 30u + 1u + 100u + 46u + 1u + 22u);
}

}  // namespace
}  // namespace sharedappkit
