/*
 * Reads one archive member's properties out of its central directory record, local header and
 * optional data descriptor. `make` turns away entries that are encrypted or need too new a
 * version; the accessors then work from the stored records on each call and cache nothing. The
 * creating system, taken from `host`, decides how type and permissions are read. Equality and hash
 * both rest on the path, the local header's CRC and the header offset, and must change together.
 */
#include "SharedAppKit/Zip/Entry.h"

#include <functional>

#include "SharedAppKit/Zip/MsDosTime.h"
#include "platform/text/Charset.h"
#include "platform/text/Normalize.h"

namespace sharedappkit {

namespace {

constexpr std::uint16_t encryptedFlag = 0x0001;
constexpr std::uint16_t descriptorFlag = 0x0008;
constexpr std::uint16_t utf8Flag = 0x0800;
// 45, the version ZIP64 asks for, is already refused.
constexpr std::uint16_t newestReadableVersion = 44;

constexpr std::uint8_t hostMsDos = 0;
constexpr std::uint8_t hostUnix = 3;
constexpr std::uint8_t hostOsX = 19;
constexpr std::uint8_t hostUnassigned = 20;

// File type bits of a POSIX mode, in octal.
constexpr std::uint32_t typeMask = 0170000;
constexpr std::uint32_t typeDirectory = 0040000;
constexpr std::uint32_t typeSymlink = 0120000;

// A name that can't be converted becomes an empty string, not an error.
std::string decode(const Bytes& bytes, std::string_view encoding) {
  std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return platform::text::toUtf8(view, encoding).value_or(std::string());
}

}  // namespace

Entry::Entry(CentralDirectoryStructure central, LocalFileHeader local,
             std::optional<DataDescriptor> descriptor)
    : centralDirectoryStructure(std::move(central)),
      localFileHeader(std::move(local)),
      dataDescriptor(std::move(descriptor)) {}

std::optional<Entry> Entry::make(CentralDirectoryStructure central, LocalFileHeader local,
                                 std::optional<DataDescriptor> descriptor) {
  if (central.versionNeededToExtract > newestReadableVersion ||
      (central.generalPurposeBitFlag & encryptedFlag) != 0) {
    return std::nullopt;
  }
  return Entry(std::move(central), std::move(local), std::move(descriptor));
}

std::uint8_t Entry::host() const {
  // The high byte names the creating system: 0x0314 gives 3.
  const auto host = static_cast<std::uint8_t>(centralDirectoryStructure.versionMadeBy >> 8);
  switch (host) {
    case hostMsDos:
    case hostUnix:
    case hostOsX:
      return host;
    default:
      return hostUnassigned;
  }
}

std::string Entry::path() const {
  const bool utf8 = (centralDirectoryStructure.generalPurposeBitFlag & utf8Flag) != 0;
  return decode(centralDirectoryStructure.fileNameData, utf8 ? "UTF-8" : "ibm-437");
}

std::string Entry::path(std::string_view encoding) const {
  return decode(centralDirectoryStructure.fileNameData, encoding);
}

EntryType Entry::type() const {
  const std::uint32_t external = centralDirectoryStructure.externalFileAttributes;
  switch (host()) {
    case hostUnix:
    case hostOsX: {
      // The upper half holds the POSIX mode: 0x41ED0000 gives 040755, which the mask cuts to
      // 040000, a directory. Other types, such as a device, count as files.
      const std::uint32_t mode = (external >> 16) & typeMask;
      if (mode == typeDirectory) return EntryType::directory;
      if (mode == typeSymlink) return EntryType::symlink;
      return EntryType::file;
    }
    case hostMsDos:
      // The DOS directory attribute is 0x10, and 0x10 >> 4 is 1. Otherwise the name decides, as
      // for unknown systems.
      if ((external >> 4) == 1) return EntryType::directory;
      [[fallthrough]];
    default:
      return path().ends_with('/') ? EntryType::directory : EntryType::file;
  }
}

std::uint32_t Entry::checksum() const {
  // With the flag set, the CRC follows the data, so the record's own field isn't used; with no
  // descriptor the answer is 0.
  if ((centralDirectoryStructure.generalPurposeBitFlag & descriptorFlag) != 0) {
    return dataDescriptor ? dataDescriptor->crc32 : 0;
  }
  return centralDirectoryStructure.crc32;
}

std::uint64_t Entry::compressedSize() const {
  // Here the descriptor's presence decides, not the flag.
  return dataDescriptor ? dataDescriptor->compressedSize : localFileHeader.compressedSize;
}

std::uint64_t Entry::uncompressedSize() const {
  return dataDescriptor ? dataDescriptor->uncompressedSize : localFileHeader.uncompressedSize;
}

FileAttributes Entry::fileAttributes() const {
  FileAttributes attributes;
  attributes.posixPermissions =
      type() == EntryType::directory ? defaultDirectoryPermissions : defaultFilePermissions;
  attributes.modificationDate = dateFromMsdos(centralDirectoryStructure.lastModFileDate,
                                              centralDirectoryStructure.lastModFileTime);
  const std::uint8_t h = host();
  if (h == hostUnix || h == hostOsX) {
    const auto permissions = static_cast<std::uint16_t>(
        (centralDirectoryStructure.externalFileAttributes >> 16) & 07777);
    // Zero leaves the default in place, so an entry without mode bits doesn't end up with no
    // access.
    if (permissions != 0) attributes.posixPermissions = permissions;
  }
  return attributes;
}

std::uint64_t Entry::localRecordSize() const {
  const std::uint64_t dataLength =
      localFileHeader.compressionMethod != 0 ? compressedSize() : uncompressedSize();
  // A stored entry with a 5-byte name, no extra field, 100 bytes of data and a descriptor takes
  // `fixedSize` + 5 + 0 + 100 + 16 bytes.
  return LocalFileHeader::fixedSize + localFileHeader.fileNameLength +
         localFileHeader.extraFieldLength + dataLength + (dataDescriptor ? 16 : 0);
}

// Paths match canonically, so an accented letter equals its base letter plus combining mark.
bool operator==(const Entry& a, const Entry& b) {
  return a.localFileHeader.crc32 == b.localFileHeader.crc32 &&
         a.centralDirectoryStructure.relativeOffsetOfLocalHeader ==
             b.centralDirectoryStructure.relativeOffsetOfLocalHeader &&
         platform::text::equalsCanonically(a.path(), b.path());
}

}  // namespace sharedappkit

size_t std::hash<sharedappkit::Entry>::operator()(const sharedappkit::Entry& entry) const noexcept {
  // Normalised first, since paths that compare equal must hash alike though their bytes differ.
  size_t h = std::hash<std::string>()(platform::text::nfc(entry.path()));
  h ^= std::hash<std::uint64_t>()((std::uint64_t{entry.localFileHeader.crc32} << 32) |
                                  entry.centralDirectoryStructure.relativeOffsetOfLocalHeader) +
       0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  return h;
}
