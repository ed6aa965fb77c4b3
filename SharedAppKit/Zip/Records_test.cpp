/*
 * Checks the ZIP records and the entries formed from them, first with small headers built in
 * memory, then with crafted and real archives from the fixtures folder, and last with an archive
 * assembled here and handed to outside tools. Archive tests share one path: parse the end record,
 * follow its directory offset through the central headers, and from each of these reach the local
 * header and any descriptor. Serialised records are compared with the original bytes, so a wrong
 * offset or field order shows even where the parsed values look plausible. The fixture and tool
 * tests need the files and commands they name to be present.
 */
#include <gtest/gtest.h>
#include <time.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "SharedAppKit/Zip/Crc32.h"
#include "SharedAppKit/Zip/DeflateStream.h"
#include "SharedAppKit/Zip/Entry.h"
#include "SharedAppKit/Zip/MsDosTime.h"
#include "SharedAppKit/Zip/Records.h"
#include "SharedAppKit/Zip/testing/ZipTesting.h"
#include "platform/files/testing/Command.h"

namespace sharedappkit {
namespace {

using platform::Result;
using CentralHeader = Entry::CentralDirectoryStructure;
using LocalHeader = Entry::LocalFileHeader;
using Descriptor = Entry::DataDescriptor;

// A record's fixed part at `offset` of `file` (shorter at the end) and a
// reader over the bytes after it.
struct At {
  // Held by reference, and the reader from rest() captures this, so both the file and the At must
  // outlive any use of that reader.
  const Bytes& file;
  size_t offset;
  size_t fixedSize;

  std::span<const std::uint8_t> fixed() const {
    // Clamping keeps subspan within its precondition when offset lies past the end. A 22-byte
    // record sought at offset 10 of a 22-byte file gives 12 bytes, which the parser then refuses
    // by size.
    const size_t begin = std::min(offset, file.size());
    return std::span<const std::uint8_t>(file).subspan(begin,
                                                       std::min(fixedSize, file.size() - begin));
  }
  ReadRest rest() const {
    return [this](size_t count) {
      // Near the end of the file this answers with fewer bytes and still reports success, so it is
      // the parser's count check that rejects a truncated record.
      const size_t begin = std::min(offset + fixedSize, file.size());
      const size_t end = std::min(begin + count, file.size());
      return Result<Bytes>::success(Bytes(file.begin() + begin, file.begin() + end));
    };
  }
};

// The At lives on this stack frame for the whole parse, which keeps the reader's captured pointer
// valid.
template <typename Record>
std::optional<Record> parseAt(const Bytes& file, size_t offset) {
  At at{file, offset, Record::fixedSize};
  return Record::parse(at.fixed(), at.rest());
}

// The entries of an archive as its central directory lists them, each with
// the central header's offset; stops at the first record that does not parse.
struct Listed {
  // Kept so that a test can compare the serialised header with the very bytes it was read from.
  size_t centralOffset;
  CentralHeader central;
  // Empty when Entry::make refuses the headers. The headers themselves still parsed, so the walk
  // goes on.
  std::optional<Entry> entry;
};

// Takes the number of steps from the end record. An early stop gives a shorter list, so callers
// compare its size with the expected count before they index into it.
std::vector<Listed> list(const Bytes& file, const EndOfCentralDirectoryRecord& end) {
  std::vector<Listed> listed;
  size_t offset = end.offsetToStartOfCentralDirectory;
  for (int i = 0; i < end.totalNumberOfEntriesInCentralDirectory; ++i) {
    auto central = parseAt<CentralHeader>(file, offset);
    if (!central) break;
    auto local = parseAt<LocalHeader>(file, central->relativeOffsetOfLocalHeader);
    if (!local) break;
    std::optional<Descriptor> descriptor;
    // Bit 0x08 of the flags says that a data descriptor follows the entry's data.
    if (central->generalPurposeBitFlag & 0x08) {
      // The descriptor starts after the 30-byte local header, its name, its extra field and the
      // data. The data size comes from the central header, since the local one may hold zero when
      // a descriptor is used. Stored data, method 0, takes up its uncompressed size.
      const size_t at =
          central->relativeOffsetOfLocalHeader + 30 + local->fileNameLength +
          local->extraFieldLength +
          (central->compressionMethod == 0 ? central->uncompressedSize : central->compressedSize);
      // A full 16 bytes are handed over even if the descriptor has only 12; the parser sorts out
      // which form it is.
      if (at + 16 <= file.size()) {
        descriptor = Descriptor::parse(std::span<const std::uint8_t>(file).subspan(at, 16));
      }
    }
    listed.push_back({offset, *central, Entry::make(*central, *local, descriptor)});
    // Steps over the 46-byte fixed part and all three variable parts, so this lands on the next
    // central header.
    offset += 46 + central->fileNameLength + central->extraFieldLength + central->fileCommentLength;
  }
  return listed;
}

nlohmann::json manifest() {
  nlohmann::json m;
  std::ifstream(testing::fixtures() / "manifest.json") >> m;
  return m;
}

// The Unix mode sits in the upper 16 bits of the external attributes: 0100644 becomes 0x81A40000.
// The length is set by hand because the record does not derive it from the name.
CentralHeader unixCentral(std::string name, std::uint32_t mode) {
  CentralHeader c;
  c.fileNameData = testing::bytesOf(name);
  c.fileNameLength = static_cast<std::uint16_t>(name.size());
  c.externalFileAttributes = mode << 16;
  return c;
}

// Dereferences the result without a test, so it may only be given headers that Entry::make
// accepts.
Entry entryOf(CentralHeader central, LocalHeader local = {},
              std::optional<Descriptor> descriptor = std::nullopt) {
  return *Entry::make(std::move(central), std::move(local), std::move(descriptor));
}

// Recording each request shows that a zero length still leads to one call, with a count of 0. Had
// the parser skipped the reader, asked would be empty.
TEST(Records, EmptyVariablePartsStillAskTheReaderOnce) {
  const Bytes fixed = LocalHeader{.generalPurposeBitFlag = 0}.serializedData();
  ASSERT_EQ(fixed.size(), 30u);
  std::vector<size_t> asked;
  auto header = LocalHeader::parse(fixed, [&](size_t n) {
    asked.push_back(n);
    return Result<Bytes>::success({});
  });
  ASSERT_TRUE(header);
  EXPECT_EQ(asked, std::vector<size_t>{0});
  EXPECT_TRUE(header->fileNameData.empty());
}

TEST(Records, MalformedInputGivesNoRecord) {
  // The lengths claim 4 bytes but the data stays empty, so serialising gives just the fixed part.
  // Those bytes can go straight to parse, with the readers below supplying the rest.
  const Bytes local = LocalHeader{.fileNameLength = 4}.serializedData();
  const Bytes central = CentralHeader{.fileNameLength = 4}.serializedData();
  const Bytes end = EndOfCentralDirectoryRecord{.zipFileCommentLength = 4}.serializedData();
  // Four answers with as many bytes as asked, here 4. Three gives 3 whatever the request, and so
  // stands for a short read that reports success.
  auto four = [](size_t n) { return Result<Bytes>::success(Bytes(n, 'a')); };
  auto three = [](size_t) { return Result<Bytes>::success(Bytes(3, 'a')); };
  auto fails = [](size_t) { return Result<Bytes>::failure(platform::Error::text("unreadable")); };
  // Flips a byte inside the signature and leaves the size right, so only the signature check can
  // refuse the result.
  auto damaged = [](Bytes b) {
    b[1] ^= 0xFF;
    return b;
  };
  auto shorter = [](Bytes b) {
    b.pop_back();
    return b;
  };
  auto longer = [](Bytes b) {
    b.push_back(0);
    return b;
  };
  // The unchanged bytes must parse first. Otherwise the refusals below could come from a bad
  // starting record instead of the change under test.
  ASSERT_TRUE(LocalHeader::parse(local, four));
  ASSERT_TRUE(CentralHeader::parse(central, four));
  ASSERT_TRUE(EndOfCentralDirectoryRecord::parse(end, four));
  for (const ReadRest& reader : {ReadRest(three), ReadRest(fails)}) {
    EXPECT_FALSE(LocalHeader::parse(local, reader));
    EXPECT_FALSE(CentralHeader::parse(central, reader));
    EXPECT_FALSE(EndOfCentralDirectoryRecord::parse(end, reader));
  }
  // The unary plus turns each lambda into a plain function pointer, which gives the list a single
  // element type.
  for (auto change : {+damaged, +shorter, +longer}) {
    EXPECT_FALSE(LocalHeader::parse(change(local), four));
    EXPECT_FALSE(CentralHeader::parse(change(central), four));
    EXPECT_FALSE(EndOfCentralDirectoryRecord::parse(change(end), four));
  }
  // A record of one kind is not one of another.
  EXPECT_FALSE(LocalHeader::parse(Bytes(central.begin(), central.begin() + 30), four));
  // Twelve bytes are refused even though a descriptor without signature is that long, because the
  // parser expects 16 in both cases.
  EXPECT_FALSE(Descriptor::parse(Bytes(12, 0)));
  EXPECT_FALSE(Descriptor::parse(Bytes(17, 0)));
}

TEST(Records, DescriptorWithAndWithoutSignature) {
  // The values 1, 2 and 3 come first, and the last four bytes look like the start of the next
  // local header, which must not leak into the result.
  const Bytes unsigned16 = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0x50, 0x4b, 3, 4};
  const Bytes signed16 = {0x50, 0x4b, 7, 8, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0};
  for (const Bytes& bytes : {unsigned16, signed16}) {
    auto d = Descriptor::parse(bytes);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->crc32, 1u);
    EXPECT_EQ(d->compressedSize, 2u);
    EXPECT_EQ(d->uncompressedSize, 3u);
    // Holds for the unsigned form too: the field keeps its default and is not taken from the
    // bytes.
    EXPECT_EQ(d->dataDescriptorSignature, Descriptor::signature);
    EXPECT_TRUE(d->data.empty());
  }
}

// Every record gets different numbers, so each expected value shows which record it was read from.
TEST(Records, ChecksumAndSizesComeFromTheRightRecord) {
  CentralHeader central = unixCentral("f", 0100644);
  central.crc32 = 0x1111;
  central.compressedSize = 99;
  central.uncompressedSize = 98;
  LocalHeader local{
      .compressionMethod = 8, .crc32 = 0x2222, .compressedSize = 10, .uncompressedSize = 20};
  const Descriptor descriptor{.crc32 = 0x3333, .compressedSize = 30, .uncompressedSize = 40};

  // Without bit 0x08 the checksum comes from the central header and the sizes from the local one;
  // the central 99 and 98 appear nowhere.
  const Entry plain = entryOf(central, local);
  EXPECT_EQ(plain.checksum(), 0x1111u);
  EXPECT_EQ(plain.compressedSize(), 10u);
  EXPECT_EQ(plain.uncompressedSize(), 20u);
  EXPECT_EQ(plain.localRecordSize(), 30u + 10u);

  // The bit now promises a descriptor but none is given. The checksum becomes 0, while the size
  // still falls back on the local header.
  central.generalPurposeBitFlag |= 0x08;
  const Entry unreadable = entryOf(central, local);
  EXPECT_EQ(unreadable.checksum(), 0u);
  EXPECT_EQ(unreadable.uncompressedSize(), 20u);

  const Entry described = entryOf(central, local, descriptor);
  EXPECT_EQ(described.checksum(), 0x3333u);
  EXPECT_EQ(described.compressedSize(), 30u);
  EXPECT_EQ(described.uncompressedSize(), 40u);
  // A descriptor counts 16 bytes; a stored entry counts its uncompressed size.
  EXPECT_EQ(described.localRecordSize(), 30u + 30u + 16u);
  // With method 0 the data counts as the descriptor's 40 uncompressed bytes and not its 30
  // compressed ones, so the total is 30 + 5 + 7 + 40 + 16 = 98. Only the length fields are set,
  // which shows that the size is computed from them and not from the name data.
  local.compressionMethod = 0;
  local.fileNameLength = 5;
  local.extraFieldLength = 7;
  EXPECT_EQ(entryOf(central, local, descriptor).localRecordSize(), 30u + 5u + 7u + 40u + 16u);
}

// The high byte of madeBy is the host and decides how the external attributes are read.
TEST(Records, TypesAndAttributesByHost) {
  struct Case {
    std::string name;
    std::uint16_t madeBy;
    std::uint32_t external;
    EntryType type;
    std::uint16_t permissions;
  };
  // For host 0, 0x10 and 0x1F mean a directory but 0x30 does not, unless the name ends in a slash.
  // Hosts 3 and 19 go by the mode in the upper 16 bits, even against a trailing slash. Hosts 10
  // and 20 ignore the mode, so the slash alone decides. Where no permission bits are usable, files
  // get 0644 and directories 0755.
  const Case cases[] = {
      {"dosdir", 0x0014, 0x10, EntryType::directory, 0755},
      {"dosdir", 0x0014, 0x1F, EntryType::directory, 0755},
      {"dosfile", 0x0014, 0x30, EntryType::file, 0644},
      {"dosfile/", 0x0014, 0x30, EntryType::directory, 0755},
      {"mode0/", 0x0314, 0, EntryType::file, 0644},
      {"exec", 0x0314, 0100755u << 16, EntryType::file, 0755},
      {"setuid", 0x0314, 0104755u << 16, EntryType::file, 04755},
      {"link", 0x0314, 0120777u << 16, EntryType::symlink, 0777},
      {"noperm", 0x0314, 0100000u << 16, EntryType::file, 0644},
      {"nopermdir", 0x0314, 0040000u << 16, EntryType::directory, 0755},
      {"osx", 0x1314, 0040700u << 16, EntryType::directory, 0700},
      {"host10", 0x0A14, 0120700u << 16, EntryType::file, 0644},
      {"host10/", 0x0A14, 0100600u << 16, EntryType::directory, 0755},
      {"host20", 0x1414, 0040700u << 16, EntryType::file, 0644},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " from host " + std::to_string(c.madeBy >> 8));
    // Only the name is wanted from the helper; host and attributes are replaced by those of the
    // case.
    CentralHeader central = unixCentral(c.name, 0);
    central.versionMadeBy = c.madeBy;
    central.externalFileAttributes = c.external;
    const Entry entry = entryOf(central);
    EXPECT_EQ(entry.type(), c.type);
    EXPECT_EQ(entry.fileAttributes().posixPermissions, c.permissions);
  }
}

TEST(Records, AttributesCarryTheDosTimeInUtc) {
  CentralHeader central = unixCentral("f", 0100644);
  // The time packs hours, minutes and half seconds: 13 * 2048 + 45 * 32 + 15 = 28079, which is
  // 13:45:30. The date below packs day 4, month 3 and 41 years after 1980.
  central.lastModFileTime = 28079;
  central.lastModFileDate = 4 + 3 * 32 + 41 * 512;
  EXPECT_EQ(entryOf(central).fileAttributes().modificationDate,
            Date(std::chrono::sys_days(std::chrono::year(2021) / 3 / 4) + std::chrono::hours(13) +
                 std::chrono::minutes(45) + std::chrono::seconds(30)));
}

TEST(Records, PathDecoding) {
  // The literal is split because b and e are hex digits and would otherwise be read as part of the
  // \x81 escape.
  CentralHeader cp437 = unixCentral(
      "\x81"
      "ber",
      0100644);
  // Without bit 0x0800 the name is read as code page 437, where byte 0x81 is u with diaeresis.
  cp437.generalPurposeBitFlag = 0;
  EXPECT_EQ(entryOf(cp437).path(), "\u00fcber");
  // The same bytes are now declared to be UTF-8. As 0x81 cannot start a UTF-8 sequence, decoding
  // fails and the path is empty; naming an encoding explicitly overrides the flag.
  CentralHeader flagged = cp437;
  flagged.generalPurposeBitFlag = 0x0800;
  EXPECT_EQ(entryOf(flagged).path(), "");
  EXPECT_EQ(entryOf(flagged).path("ibm-437"), "\u00fcber");
  CentralHeader utf8 = unixCentral("caf\u00e9", 0100644);
  EXPECT_EQ(entryOf(utf8).path(), "caf\u00e9");
  // The accented letter is the two bytes C3 A9 in UTF-8, and code page 437 shows each of them as a
  // character of its own.
  EXPECT_EQ(entryOf(utf8).path("ibm-437"), "caf\u251c\u2310");
}

TEST(Records, OnlyReadableEntriesAreFormed) {
  CentralHeader central = unixCentral("f", 0100644);
  // The limit lies between 44 and 45: the first is accepted, the second refused.
  central.versionNeededToExtract = 44;
  EXPECT_TRUE(Entry::make(central, {}, std::nullopt));
  central.versionNeededToExtract = 45;
  EXPECT_FALSE(Entry::make(central, {}, std::nullopt));
  // Back to an accepted version, so that the refusal below is due to bit 0x01, which marks an
  // encrypted entry, and nothing else.
  central.versionNeededToExtract = 20;
  central.generalPurposeBitFlag |= 0x01;
  EXPECT_FALSE(Entry::make(central, {}, std::nullopt));
}

// The two names differ in bytes, one with a single accented code point and one with a letter plus
// combining mark, yet are canonically equivalent. Entries that compare equal must also hash alike,
// or hashed containers would treat them as different.
TEST(Records, EqualityIsCanonicalPathLocalCrcAndOffset) {
  LocalHeader local{.crc32 = 7};
  CentralHeader nfc = unixCentral("caf\u00e9", 0100644);
  CentralHeader nfd = unixCentral("cafe\u0301", 0100644);
  // The offset takes part in equality, so both must share one before the names can be compared.
  nfc.relativeOffsetOfLocalHeader = nfd.relativeOffsetOfLocalHeader = 100;
  nfd.crc32 = 12345;  // the central CRC does not take part
  const Entry a = entryOf(nfc, local);
  const Entry b = entryOf(nfd, local);
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<Entry>()(a), std::hash<Entry>()(b));
  LocalHeader otherCrc{.crc32 = 8};
  EXPECT_FALSE(a == entryOf(nfc, otherCrc));
  CentralHeader moved = nfc;
  moved.relativeOffsetOfLocalHeader = 101;
  EXPECT_FALSE(a == entryOf(moved, local));
  EXPECT_FALSE(a == entryOf(unixCentral("cafe", 0100644), local));
}

// Unknown codes give an empty result and are not mapped to a default; a negative raw value is
// refused as well.
TEST(Records, ConversionsOfCodes) {
  EXPECT_EQ(compressionMethodFromCode(0), CompressionMethod::none);
  EXPECT_EQ(compressionMethodFromCode(8), CompressionMethod::deflate);
  EXPECT_FALSE(compressionMethodFromCode(12));
  EXPECT_EQ(entryTypeFromRaw(2), EntryType::symlink);
  EXPECT_FALSE(entryTypeFromRaw(3));
  EXPECT_FALSE(entryTypeFromRaw(-1));
}

// The name and extra field add up to 70000 bytes. A total kept in 16 bits would wrap to 4464, so
// this needs the wider sum in the parser.
TEST(Records, LongVariablePartsAndTheEmptyArchive) {
  const Bytes big = testing::readFile(testing::fixtures() / "crafted" / "big-central.bin");
  auto central = parseAt<CentralHeader>(big, 0);
  ASSERT_TRUE(central);
  EXPECT_EQ(central->fileNameData.size(), 60000u);
  EXPECT_EQ(central->extraFieldData.size(), 10000u);
  EXPECT_TRUE(central->fileCommentData.empty());
  // The file holds this one header and nothing more, so the comparison covers all of its bytes.
  EXPECT_EQ(central->serializedData(), big);

  const Bytes empty = testing::readFile(testing::fixtures() / "crafted" / "empty.zip");
  auto end = parseAt<EndOfCentralDirectoryRecord>(empty, 0);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->totalNumberOfEntriesInCentralDirectory, 0);
  EXPECT_EQ(end->offsetToStartOfCentralDirectory, 0u);
  EXPECT_EQ(end->serializedData(), empty);
  // A record left at its defaults must give the same bytes as the stored empty archive, so
  // changing a default breaks this line.
  EXPECT_EQ(EndOfCentralDirectoryRecord{}.serializedData(), empty);
}

TEST(Records, CraftedArchives) {
  struct Expected {
    std::string path;
    EntryType type;
    std::uint16_t permissions;
  };
  struct Case {
    std::string file;
    std::vector<Expected> entries;
  };
  // Permissions such as 0600 and 0700 differ from the defaults of 0644 and 0755, so they can only
  // come from the stored mode.
  const Case cases[] = {
      {"cp437.zip", {{"\u00fcber.txt", EntryType::file, 0644}}},
      {"hosts.zip",
       {{"host0/", EntryType::directory, 0755},
        {"host3.txt", EntryType::file, 0600},
        {"host10.txt", EntryType::file, 0644},
        {"host19", EntryType::directory, 0700},
        {"host20/", EntryType::directory, 0755}}},
      {"modes.zip",
       {{"mode0/", EntryType::file, 0644},
        {"exec.sh", EntryType::file, 0755},
        {"setuid", EntryType::file, 04755},
        {"link", EntryType::symlink, 0777},
        {"dosdir", EntryType::directory, 0755},
        {"dosfile", EntryType::file, 0644}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Bytes file = testing::readFile(testing::fixtures() / "crafted" / c.file);
    // Works because these archives have no comment, which makes the end record exactly the last 22
    // bytes. With a comment, this offset would miss the signature.
    auto end = parseAt<EndOfCentralDirectoryRecord>(file, file.size() - 22);
    ASSERT_TRUE(end);
    const auto listed = list(file, *end);
    // Must stop the test on a mismatch, since the loop below uses one index for both lists.
    ASSERT_EQ(listed.size(), c.entries.size());
    for (size_t i = 0; i < listed.size(); ++i) {
      ASSERT_TRUE(listed[i].entry);
      EXPECT_EQ(listed[i].entry->path(), c.entries[i].path);
      EXPECT_EQ(listed[i].entry->type(), c.entries[i].type);
      EXPECT_EQ(listed[i].entry->fileAttributes().posixPermissions, c.entries[i].permissions);
    }
  }
}

TEST(Records, DescriptorsOfTwelveAndSixteenBytes) {
  for (const char* name : {"descriptor12.zip", "descriptor16.zip"}) {
    SCOPED_TRACE(name);
    const Bytes file = testing::readFile(testing::fixtures() / "crafted" / name);
    auto end = parseAt<EndOfCentralDirectoryRecord>(file, file.size() - 22);
    ASSERT_TRUE(end);
    const auto listed = list(file, *end);
    ASSERT_EQ(listed.size(), 2u);
    const Entry& first = *listed[0].entry;
    ASSERT_TRUE(first.dataDescriptor);
    // The local header holds no size here, so the 80 bytes expected next must come from the
    // descriptor.
    EXPECT_EQ(first.localFileHeader.uncompressedSize, 0u);
    EXPECT_EQ(first.uncompressedSize(), 80u);
    std::string payload;
    // Five times 16 characters gives those 80 bytes, and the checksum is computed afresh from the
    // text instead of being copied from the archive.
    for (int i = 0; i < 5; ++i) payload += "descriptor data\n";
    EXPECT_EQ(first.checksum(), crc32(testing::bytesOf(payload)));
    ASSERT_TRUE(listed[1].entry);
    EXPECT_EQ(listed[1].entry->path(), "second.txt");
    EXPECT_EQ(listed[1].entry->checksum(), crc32(testing::bytesOf("second\n")));
  }
}

// Every record of every fixture: Python's reading of it, and our
// serialisation gives back the bytes we parsed.
TEST(Records, RealToolArchivesReadAsPythonReadsThem) {
  const nlohmann::json m = manifest();
  // With an empty manifest the loop would never run and the test would pass without checking
  // anything.
  ASSERT_FALSE(m["archives"].empty());
  for (const auto& [name, described] : m["archives"].items()) {
    SCOPED_TRACE(name);
    const Bytes file = testing::readFile(testing::fixtures() / name);
    // The manifest supplies the position, so an archive may carry a comment of any length after
    // its end record.
    const size_t endOffset = described["end_offset"].get<size_t>();
    auto end = parseAt<EndOfCentralDirectoryRecord>(file, endOffset);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->serializedData(), Bytes(file.begin() + endOffset, file.end()));
    EXPECT_EQ(end->offsetToStartOfCentralDirectory, described["directory_offset"].get<size_t>());
    EXPECT_EQ(end->totalNumberOfEntriesInCentralDirectory, described["entries"].get<int>());

    const auto listed = list(file, *end);
    const auto& members = described["members"];
    ASSERT_EQ(listed.size(), members.size());
    for (size_t i = 0; i < listed.size(); ++i) {
      const auto& py = members[i];
      const CentralHeader& c = listed[i].central;
      SCOPED_TRACE(py["filename"].get<std::string>());
      ASSERT_TRUE(listed[i].entry);
      const Entry& entry = *listed[i].entry;
      EXPECT_EQ(c.relativeOffsetOfLocalHeader, py["header_offset"].get<std::uint32_t>());
      EXPECT_EQ(c.crc32, py["CRC"].get<std::uint32_t>());
      // The entry's checksum may come from a descriptor and the central one does not, but both
      // must match the same value.
      EXPECT_EQ(entry.checksum(), py["CRC"].get<std::uint32_t>());
      EXPECT_EQ(c.compressedSize, py["compress_size"].get<std::uint32_t>());
      EXPECT_EQ(c.uncompressedSize, py["file_size"].get<std::uint32_t>());
      EXPECT_EQ(entry.compressedSize(), py["compress_size"].get<std::uint64_t>());
      EXPECT_EQ(entry.uncompressedSize(), py["file_size"].get<std::uint64_t>());
      EXPECT_EQ(c.compressionMethod, py["compress_type"].get<int>());
      EXPECT_EQ(c.generalPurposeBitFlag, py["flag_bits"].get<int>());
      // The field packs the host above the version: 0x0314 is host 3, version 20.
      EXPECT_EQ(c.versionMadeBy >> 8, py["create_system"].get<int>());
      EXPECT_EQ(c.versionMadeBy & 0xFF, py["create_version"].get<int>());
      EXPECT_EQ(c.externalFileAttributes, py["external_attr"].get<std::uint32_t>());
      EXPECT_EQ(entry.path(), py["filename"].get<std::string>());

      // The date is broken down in UTC, since the DOS fields Python reports carry no time zone and
      // a local conversion would shift them. The tm structure counts years from 1900 and months
      // from 0, hence the additions below.
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
          entry.fileAttributes().modificationDate.time_since_epoch());
      const time_t t = seconds.count();
      struct tm parts {};
      gmtime_r(&t, &parts);
      const std::vector<int> dateTime = {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                                         parts.tm_hour,        parts.tm_min,     parts.tm_sec};
      EXPECT_EQ(dateTime, py["date_time"].get<std::vector<int>>());

      // The slice is as long as the serialised header, so an error in any part, variable data
      // included, makes the two differ.
      EXPECT_EQ(c.serializedData(),
                Bytes(file.begin() + listed[i].centralOffset,
                      file.begin() + listed[i].centralOffset + c.serializedData().size()));
      const Bytes localBytes = entry.localFileHeader.serializedData();
      EXPECT_EQ(localBytes,
                Bytes(file.begin() + c.relativeOffsetOfLocalHeader,
                      file.begin() + c.relativeOffsetOfLocalHeader + localBytes.size()));
    }
  }
}

// An archive put together from our own records and our deflate, judged by
// Info-ZIP unzip, Python's zipfile and zipdetails.
TEST(Records, HandAssembledArchivePassesRealTools) {
  // The accented letter takes two bytes in UTF-8, so the name length stored below is 10 and not 9.
  const std::string name = "h\u00e9llo.txt";
  Bytes content;
  // Each line has at least 32 bytes, so the content exceeds 64000 and is well above the 16384
  // given to the stream.
  for (int i = 0; i < 2000; ++i) {
    const std::string line = "line " + std::to_string(i) + " of the hand-made archive\n";
    content.insert(content.end(), line.begin(), line.end());
  }
  Bytes compressed;
  // The first callback hands out slices of the content by position and size, and the second
  // collects the compressed output. This has to run before the header is built, because the header
  // needs both the returned checksum and the final compressed size.
  auto crc = runDeflateStream(
      DeflateOperation::encode, static_cast<std::int64_t>(content.size()), 16384,
      [&](std::int64_t position, std::int64_t size) {
        const auto begin = content.begin() + position;
        return Result<Bytes>::success(Bytes(begin, begin + size));
      },
      [&](std::span<const std::uint8_t> out) {
        compressed.insert(compressed.end(), out.begin(), out.end());
        return Result<void>::success();
      });
  ASSERT_TRUE(crc.isSuccess());

  // DOS times count in steps of two seconds, so an even number of seconds comes back unchanged
  // when Python reads it.
  const Date modified =
      Date(std::chrono::sys_days(std::chrono::year(2021) / 3 / 4) + std::chrono::hours(5) +
           std::chrono::minutes(6) + std::chrono::seconds(8));
  LocalHeader local;
  local.compressionMethod = 8;
  local.lastModFileTime = msdosTime(modified);
  local.lastModFileDate = msdosDate(modified);
  local.crc32 = crc.successValue();
  local.compressedSize = static_cast<std::uint32_t>(compressed.size());
  local.uncompressedSize = static_cast<std::uint32_t>(content.size());
  local.fileNameData = testing::bytesOf(name);
  local.fileNameLength = static_cast<std::uint16_t>(name.size());

  // Only the attributes are added. The offset of the local header keeps its default, which fits
  // because that header opens the archive.
  CentralHeader central = CentralHeader::describing(local);
  central.externalFileAttributes = 0100644u << 16;

  Bytes archive = local.serializedData();
  archive.insert(archive.end(), compressed.begin(), compressed.end());
  EndOfCentralDirectoryRecord end;
  // Taken before the directory is appended, when the archive's size is still the position where
  // the directory will begin.
  end.offsetToStartOfCentralDirectory = static_cast<std::uint32_t>(archive.size());
  const Bytes directory = central.serializedData();
  archive.insert(archive.end(), directory.begin(), directory.end());
  // The archive is on one disk, so both counts are the same.
  end.totalNumberOfEntriesOnDisk = end.totalNumberOfEntriesInCentralDirectory = 1;
  end.sizeOfCentralDirectory = static_cast<std::uint32_t>(directory.size());
  const Bytes endBytes = end.serializedData();
  archive.insert(archive.end(), endBytes.begin(), endBytes.end());

  testing::TempFolder folder;
  const std::string path = (folder / "hand.zip").string();
  testing::writeFile(path, archive);
  using platform::files::testing::runCommand;

  // The -t option makes unzip extract in memory and compare checksums, and status 0 means that it
  // found no error.
  EXPECT_EQ(runCommand("unzip -tq " + testing::shellQuote(path)).status, 0);
  // The script's testzip call gives None when every checksum matches. The other values show the
  // host and version from versionMadeBy, the UTF-8 name flag 0x800, and the mode 0100644 moved up
  // to 0x81a40000.
  const std::string check =
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "i = z.infolist()[0]\n"
      "print(z.testzip(), i.filename, i.create_system, i.create_version, hex(i.flag_bits),\n"
      "      i.date_time, hex(i.external_attr), len(z.read(i)))\n";
  EXPECT_EQ(runCommand("/usr/bin/python3 -c " + testing::shellQuote(check) + " " +
                       testing::shellQuote(path))
                .output,
            "None " + name + " 3 21 0x800 (2021, 3, 4, 5, 6, 8) 0x81a40000 " +
                std::to_string(content.size()) + "\n");
  const std::string details = runCommand("zipdetails " + testing::shellQuote(path)).output;
  // Version 21 again, which zipdetails shows in hexadecimal as 15.
  EXPECT_NE(details.find("Created Zip Spec      15 '2.1'"), std::string::npos) << details;
  EXPECT_NE(details.find("Created OS            03 'Unix'"), std::string::npos);
  EXPECT_NE(details.find("General Purpose Flag  0800"), std::string::npos);
  EXPECT_NE(details.find("Compression Method    0008 'Deflated'"), std::string::npos);
  EXPECT_EQ(details.find("Extra ID"), std::string::npos);
  EXPECT_EQ(details.find("DATA DESCRIPTOR"), std::string::npos);
  // Both headers say "no extra field", and nothing else mentions one.
  size_t noExtra = 0;
  // Searching again from at + 1 moves past the hit just counted; without it the loop would find
  // the same place for ever.
  for (size_t at = details.find("Extra Length          0000"); at != std::string::npos;
       at = details.find("Extra Length          0000", at + 1)) {
    ++noExtra;
  }
  size_t anyExtra = 0;
  // This shorter text also matches the lines counted above. When both totals are 2, one for each
  // header, no line reports a length other than zero.
  for (size_t at = details.find("Extra Length"); at != std::string::npos;
       at = details.find("Extra Length", at + 1)) {
    ++anyExtra;
  }
  EXPECT_EQ(noExtra, 2u);
  EXPECT_EQ(anyExtra, 2u);
}

}  // namespace
}  // namespace sharedappkit
