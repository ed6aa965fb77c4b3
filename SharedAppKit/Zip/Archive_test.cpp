/*
 * Opens archives in each access mode and checks which files are accepted, where a walk over the
 * entries stops, how lookup by path matches names and which unit counts are reported for progress.
 * Most inputs are built in memory with craftArchive, damaged on purpose where needed, and written
 * out by openBytes; others are fixtures made by other tools. The names helper turns a walk into a
 * list of paths, so a walk that ends early shows up as a shorter list. Opening looks at the end
 * record, while trouble in a single entry surfaces later, during the walk.
 */
#include "SharedAppKit/Zip/Archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "SharedAppKit/Zip/detail/LittleEndian.h"
#include "SharedAppKit/Zip/testing/ZipTesting.h"

namespace sharedappkit {
namespace {

namespace fs = std::filesystem;
using testing::bytesOf;
using testing::CraftedMember;

// Starts a new walk on each call, so calling it twice on one archive also checks that a walk
// leaves nothing behind for the next.
std::vector<std::string> names(Archive& archive) {
  std::vector<std::string> out;
  for (const Entry& entry : archive) out.push_back(entry.path());
  return out;
}

// Every call in a folder uses the same file name. The old file is removed first, so the new bytes
// go into a fresh file and not into one that an earlier archive may still have open. The result is
// null when the bytes are not accepted as an archive.
std::shared_ptr<Archive> openBytes(const testing::TempFolder& folder, const Bytes& bytes,
                                   Archive::AccessMode mode = Archive::AccessMode::read) {
  const fs::path path = folder / "archive.zip";
  fs::remove(path);
  testing::writeFile(path, bytes);
  return Archive::open(path, mode);
}

CraftedMember member(std::string name, std::string data = "data") {
  return CraftedMember{.name = std::move(name), .data = bytesOf(data)};
}

TEST(Archive, CreateMakesTheEmptyArchiveAndNeverOverwrites) {
  testing::TempFolder folder;
  const fs::path path = folder / "new.zip";
  {
    // The inner scope releases the archive before the file is read, so the bytes compared are
    // those left after closing.
    auto archive = Archive::open(path, Archive::AccessMode::create);
    ASSERT_TRUE(archive);
    EXPECT_TRUE(names(*archive).empty());
  }
  // The end record's signature followed by 18 zero bytes: no entries, a directory of size 0 at
  // offset 0 and no comment.
  EXPECT_EQ(testing::readFile(path),
            (Bytes{0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  testing::writeFile(folder / "existing", bytesOf("keep me"));
  EXPECT_FALSE(Archive::open(folder / "existing", Archive::AccessMode::create));
  EXPECT_EQ(testing::readFile(folder / "existing"), bytesOf("keep me"));
  // Nothing is written through a dangling link either.
  fs::create_symlink("elsewhere", folder / "dangling");
  EXPECT_FALSE(Archive::open(folder / "dangling", Archive::AccessMode::create));
  EXPECT_FALSE(fs::exists(folder / "elsewhere"));
}

TEST(Archive, FilesThatAreNoArchive) {
  testing::TempFolder folder;
  Bytes signatureOnly = {0x50, 0x4B, 0x05, 0x06};
  struct Case {
    std::string name;
    Bytes bytes;
  };
  // An end record takes at least 22 bytes, so 21 are too few. With the longest comment it starts
  // 22 + 65535 = 65557 bytes before the end of the file, so a record at the front of 66000 bytes
  // is out of reach. In the last case the final record claims a 50-byte comment that is not there;
  // the search must fail and not fall back on the valid record before it.
  const Case cases[] = {
      {"short", Bytes(21, 0)},
      {"unsigned", Bytes(100, 0)},
      {"signature too far back",
       [] {
         Bytes b = EndOfCentralDirectoryRecord{}.serializedData();
         b.resize(66000, 0);
         return b;
       }()},
      {"comment past the end, valid record before it",
       [] {
         Bytes b = EndOfCentralDirectoryRecord{}.serializedData();
         EndOfCentralDirectoryRecord lying;
         lying.zipFileCommentLength = 50;
         const Bytes l = lying.serializedData();
         b.insert(b.end(), l.begin(), l.end());
         return b;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (auto mode : {Archive::AccessMode::read, Archive::AccessMode::update}) {
      EXPECT_FALSE(openBytes(folder, c.bytes, mode));
    }
  }
  EXPECT_FALSE(Archive::open(folder / "missing.zip", Archive::AccessMode::read));
  // Update mode needs an existing file and, unlike create, must not make one.
  EXPECT_FALSE(Archive::open(folder / "missing.zip", Archive::AccessMode::update));
  EXPECT_FALSE(fs::exists(folder / "missing.zip"));
}

TEST(Archive, LongestCommentOpens) {
  auto archive =
      Archive::open(testing::fixtures() / "infozip" / "comment.zip", Archive::AccessMode::read);
  ASSERT_TRUE(archive);
  // 65535 is the most the 16-bit length field can state, which puts the end record as far from the
  // end of the file as the format allows.
  EXPECT_EQ(archive->endOfCentralDirectoryRecord().zipFileCommentLength, 65535);
  EXPECT_EQ(names(*archive), std::vector<std::string>{"notes.txt"});
}

TEST(Archive, WalkEndsAtTheFirstEntryItCannotRead) {
  testing::TempFolder folder;
  // Builds three members and applies the change to the middle one. The sound third member shows
  // whether the walk stops at the bad entry or skips it.
  auto second = [](auto change) {
    CraftedMember m = member("second");
    change(m);
    return std::vector<CraftedMember>{member("first"), m, member("third")};
  };
  // The three changes are the encryption flag in bit 0, a required version of 4.5, which is the
  // one for ZIP64, and a broken signature in the local header. The first two can be seen in the
  // headers' fields, the last just by following the offset to the local header.
  const std::vector<std::vector<CraftedMember>> cases = {
      second([](CraftedMember& m) { m.flags |= 0x0001; }),
      second([](CraftedMember& m) { m.versionNeeded = 45; }),
      second([](CraftedMember& m) { m.damagedLocalSignature = true; }),
  };
  for (const auto& members : cases) {
    auto archive = openBytes(folder, testing::craftArchive(members).bytes);
    ASSERT_TRUE(archive);
    EXPECT_EQ(names(*archive), std::vector<std::string>{"first"});
    EXPECT_EQ(names(*archive), std::vector<std::string>{"first"});
  }
  // Version 44 is still read.
  auto fine = openBytes(
      folder, testing::craftArchive(second([](CraftedMember& m) { m.versionNeeded = 44; })).bytes);
  EXPECT_EQ(names(*fine), (std::vector<std::string>{"first", "second", "third"}));
}

TEST(Archive, EndRecordCountsAreTakenAtFaceValue) {
  testing::TempFolder folder;
  testing::Crafted crafted = testing::craftArchive({member("a"), member("b")});
  // Announce five entries: the walk gives the two that are there.
  Bytes tooMany = crafted.bytes;
  // The crafted archive has no comment, so its end record is exactly the last 22 bytes.
  const size_t end = tooMany.size() - 22;
  // Offsets 8 and 10 are the low bytes of the two entry counts, for this disk and in total. Their
  // high bytes are already zero, so both now read 5.
  tooMany[end + 8] = tooMany[end + 10] = 5;
  auto archive = openBytes(folder, tooMany);
  ASSERT_TRUE(archive);
  EXPECT_EQ(names(*archive), (std::vector<std::string>{"a", "b"}));
  // ZIP64 markers: opens, walks nothing.
  Bytes markers = crafted.bytes;
  // Sets both counts to 0xFFFF and the directory offset to 0xFFFFFFFF, the values by which ZIP64
  // says that the real numbers are elsewhere.
  for (size_t i : {8, 9, 10, 11, 16, 17, 18, 19}) markers[end + i] = 0xFF;
  archive = openBytes(folder, markers);
  ASSERT_TRUE(archive);
  EXPECT_TRUE(names(*archive).empty());
}

TEST(Archive, DescriptorsOfBothLengths) {
  for (const char* name : {"descriptor12.zip", "descriptor16.zip"}) {
    SCOPED_TRACE(name);
    auto archive = Archive::open(testing::fixtures() / "crafted" / name, Archive::AccessMode::read);
    ASSERT_TRUE(archive);
    std::vector<Entry> entries;
    for (const Entry& entry : *archive) entries.push_back(entry);
    ASSERT_EQ(entries.size(), 2u);
    // A descriptor holds the checksum and two sizes in 12 bytes, or 16 with the optional signature
    // in front. The local header gives the size as 0 in such an entry, so the 80 bytes must come
    // from another record.
    ASSERT_TRUE(entries[0].dataDescriptor);
    EXPECT_EQ(entries[0].uncompressedSize(), 80u);
    EXPECT_EQ(entries[0].localFileHeader.uncompressedSize, 0u);
    EXPECT_EQ(archive->totalUnitCountForReading(entries[0]), 80);
  }
}

TEST(Archive, IteratorsSeeTheDirectoryAsItWasWhenMade) {
  testing::TempFolder folder;
  auto archive = Archive::open(folder / "a.zip", Archive::AccessMode::create);
  ASSERT_TRUE(archive);
  auto add = [&](const std::string& name) {
    ASSERT_TRUE(archive
                    ->addEntry(name, EntryType::file, 3, platform::text::Date{}, std::nullopt,
                               CompressionMethod::none, 16384, nullptr,
                               [](std::int64_t, std::int64_t) {
                                 return platform::Result<Bytes>::success(bytesOf("abc"));
                               })
                    .isSuccess());
  };
  // This record takes 30 + 3 + 3 = 36 bytes, so the directory starts at offset 36 until "two" is
  // added, and then the second local header sits there.
  add("one");
  // Made before the addition, first stepped after it: it reads where the
  // directory used to start, which now holds the new entry's data.
  Archive::Iterator before = archive->begin();
  Archive::Iterator started = archive->begin();
  EXPECT_EQ(started->path(), "one");
  add("two");
  EXPECT_TRUE(before == archive->end());
  // The directory had one entry when this iterator was made, so the step ends the walk although
  // the archive now has two.
  ++started;
  EXPECT_TRUE(started == archive->end());
  EXPECT_EQ(names(*archive), (std::vector<std::string>{"one", "two"}));
}

TEST(Archive, LookupByPath) {
  auto duplicates = Archive::open(testing::fixtures() / "hostile" / "duplicate-names.zip",
                                  Archive::AccessMode::read);
  ASSERT_TRUE(duplicates);
  auto first = (*duplicates)["same.txt"];
  ASSERT_TRUE(first);
  // Of two entries with the same name, the lookup returns the first in the directory, here the one
  // at the start of the file.
  EXPECT_EQ(first->centralDirectoryStructure.relativeOffsetOfLocalHeader, 0u);
  EXPECT_FALSE((*duplicates)["other.txt"]);

  auto nfd =
      Archive::open(testing::fixtures() / "python" / "utf8-nfd.zip", Archive::AccessMode::read);
  ASSERT_TRUE(nfd);
  // The path is spelled with composed letters and the stored name with separate accents, so lookup
  // has to treat canonically equal names as the same and not compare raw bytes.
  EXPECT_TRUE((*nfd)["caf\u00e9 na\u00efve.txt"]);

  // With code page 437 preferred, UTF-8 names are read as CP437 bytes.
  auto cp437 = Archive::open(testing::fixtures() / "python" / "utf8-nfc.zip",
                             Archive::AccessMode::read, "ibm-437");
  ASSERT_TRUE(cp437);
  EXPECT_FALSE((*cp437)["caf\u00e9 na\u00efve.txt"]);
  EXPECT_TRUE((*cp437)["caf\u251c\u2310 na\u251c\u00bbve.txt"]);
}

TEST(Archive, UnitCounts) {
  testing::TempFolder folder;
  testing::writeFile(folder / "f", Bytes(5000, 'x'));
  fs::create_directory(folder / "d");
  auto archive = Archive::open(folder / "a.zip", Archive::AccessMode::create);
  // A missing item yields -1, which keeps it apart from an empty file, while a directory counts as
  // one unit and a file as its size in bytes.
  EXPECT_EQ(archive->totalUnitCountForAddingItem(folder / "missing"), -1);
  EXPECT_EQ(archive->totalUnitCountForAddingItem(folder / "d"), 1);
  EXPECT_EQ(archive->totalUnitCountForAddingItem(folder / "f"), 5000);

  // A five-byte name, 100 bytes of data, the directory at 400.
  testing::Crafted crafted =
      testing::craftArchive({member("abcde", std::string(100, 'z'))}, 400 - 135);
  ASSERT_EQ(crafted.end.offsetToStartOfCentralDirectory, 400u);
  auto padded = openBytes(folder, crafted.bytes);
  ASSERT_TRUE(padded);
  auto entry = (*padded)["abcde"];
  ASSERT_TRUE(entry);
  // The count is the directory's offset less the removed record: 400 - (30 + 5 + 100) = 265. The
  // unused bytes before the directory are part of it.
  EXPECT_EQ(padded->totalUnitCountForRemoving(*entry), 265);
  EXPECT_EQ(padded->totalUnitCountForReading(*entry), 100);
}

}  // namespace
}  // namespace sharedappkit
