#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "SharedAppKit/Zip/Records.h"
#include "SharedAppKit/Zip/ZipTypes.h"
#include "platform/text/DateParsing.h"

namespace sharedappkit {

inline constexpr std::uint16_t defaultFilePermissions = 0644;
inline constexpr std::uint16_t defaultDirectoryPermissions = 0755;

// The attributes extraction gives the item it makes.
struct FileAttributes {
  std::uint16_t posixPermissions = defaultFilePermissions;
  platform::text::Date modificationDate;
  friend bool operator==(const FileAttributes&, const FileAttributes&) = default;
};

// One archive member: its central directory header, its local header and,
// when flag bit 3 is set and one could be read, its data descriptor.
class Entry {
 public:
  using EntryType = sharedappkit::EntryType;

  struct LocalFileHeader {
    static constexpr std::uint32_t signature = 0x04034b50;
    static constexpr std::size_t fixedSize = 30;

    std::uint32_t localFileHeaderSignature = signature;
    std::uint16_t versionNeededToExtract = 20;
    std::uint16_t generalPurposeBitFlag = 0x0800;
    std::uint16_t compressionMethod = 0;
    std::uint16_t lastModFileTime = 0;
    std::uint16_t lastModFileDate = 0;
    std::uint32_t crc32 = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t uncompressedSize = 0;
    std::uint16_t fileNameLength = 0;
    std::uint16_t extraFieldLength = 0;
    Bytes fileNameData{};
    Bytes extraFieldData{};

    Bytes serializedData() const;
    static std::optional<LocalFileHeader> parse(std::span<const std::uint8_t> fixed,
                                                const ReadRest& readRest);
    friend bool operator==(const LocalFileHeader&, const LocalFileHeader&) = default;
  };

  // Read only, never written: 16 bytes with its signature, 12 without.
  struct DataDescriptor {
    static constexpr std::uint32_t signature = 0x08074b50;

    Bytes data{};
    std::uint32_t dataDescriptorSignature = signature;
    std::uint32_t crc32 = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t uncompressedSize = 0;

    // Takes exactly 16 bytes. Without the signature the values come from
    // the first 12 and the last 4 belong to whatever follows.
    static std::optional<DataDescriptor> parse(std::span<const std::uint8_t> bytes);
    friend bool operator==(const DataDescriptor&, const DataDescriptor&) = default;
  };

  struct CentralDirectoryStructure {
    static constexpr std::uint32_t signature = 0x02014b50;
    static constexpr std::size_t fixedSize = 46;

    std::uint32_t centralDirectorySignature = signature;
    std::uint16_t versionMadeBy = 0x0315;
    std::uint16_t versionNeededToExtract = 20;
    std::uint16_t generalPurposeBitFlag = 0x0800;
    std::uint16_t compressionMethod = 0;
    std::uint16_t lastModFileTime = 0;
    std::uint16_t lastModFileDate = 0;
    std::uint32_t crc32 = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t uncompressedSize = 0;
    std::uint16_t fileNameLength = 0;
    std::uint16_t extraFieldLength = 0;
    std::uint16_t fileCommentLength = 0;
    std::uint16_t diskNumberStart = 0;
    std::uint16_t internalFileAttributes = 0;
    std::uint32_t externalFileAttributes = 0;
    std::uint32_t relativeOffsetOfLocalHeader = 0;
    Bytes fileNameData{};
    Bytes extraFieldData{};
    Bytes fileCommentData{};

    // The record for `local`: the fields both carry copied from it, the
    // rest as this system writes them.
    static CentralDirectoryStructure describing(const LocalFileHeader& local);

    Bytes serializedData() const;
    static std::optional<CentralDirectoryStructure> parse(std::span<const std::uint8_t> fixed,
                                                          const ReadRest& readRest);
    friend bool operator==(const CentralDirectoryStructure&,
                           const CentralDirectoryStructure&) = default;
  };

  // Absent for a member that needs format version 4.5 or later (ZIP64) or is
  // encrypted: this system reads neither.
  static std::optional<Entry> make(CentralDirectoryStructure central, LocalFileHeader local,
                                   std::optional<DataDescriptor> descriptor);

  CentralDirectoryStructure centralDirectoryStructure;
  LocalFileHeader localFileHeader;
  std::optional<DataDescriptor> dataDescriptor;

  // UTF-8 when the central flag's bit 11 says so, else code page 437; ""
  // when the bytes do not decode.
  std::string path() const;
  // The name decoded with the named converter whatever the flag says.
  std::string path(std::string_view encoding) const;
  EntryType type() const;
  std::uint32_t checksum() const;
  // The descriptor's sizes when there is one, else the local header's.
  std::uint64_t compressedSize() const;
  std::uint64_t uncompressedSize() const;
  // Set-id and sticky bits are reported as stored; whoever applies them
  // decides what to keep.
  FileAttributes fileAttributes() const;
  // From the local header to the end of the data, a descriptor counted as 16.
  std::uint64_t localRecordSize() const;

  // The same path under canonical equivalence, local CRC and offset.
  friend bool operator==(const Entry& a, const Entry& b);

 private:
  Entry(CentralDirectoryStructure central, LocalFileHeader local,
        std::optional<DataDescriptor> descriptor);
  std::uint8_t host() const;
};

}  // namespace sharedappkit

template <>
struct std::hash<sharedappkit::Entry> {
  size_t operator()(const sharedappkit::Entry& entry) const noexcept;
};
