/*
 * Turns ZIP records into bytes and back. Each parser that takes a reader checks the fixed part's
 * size and signature, takes the little-endian fields at fixed offsets, then asks the reader once
 * for all the variable bytes and cuts them up in the order the length fields appear. The data
 * descriptor has no variable part and is parsed from a single span. The writers put out the stored
 * fields in that same order, so a record that was parsed serialises to the bytes it came from.
 * They write length fields as they stand, so whoever fills a record must keep each length equal to
 * the size of its data.
 */
#include "SharedAppKit/Zip/Records.h"

#include "SharedAppKit/Zip/Entry.h"
#include "SharedAppKit/Zip/detail/LittleEndian.h"

namespace sharedappkit {

namespace {

using detail::le16;
using detail::le32;
using detail::put16;
using detail::put32;
using detail::putBytes;

// The variable parts in one read; absent on a failed or short read.
std::optional<Bytes> readVariable(const ReadRest& readRest, std::size_t count) {
  platform::Result<Bytes> rest = readRest(count);
  // The failure test comes first, so successValue is only reached on success. An answer longer
  // than count is refused too, which lets callers cut up exactly count bytes.
  if (rest.isFailure() || rest.successValue().size() != count) return std::nullopt;
  return std::move(rest).value();
}

// Takes the next count bytes and moves at past them, so successive calls walk through neighbouring
// parts. With a name of 5 and an extra field of 7, the calls take bytes 0 to 4 and 5 to 11. The
// caller must ensure that at + count stays within from.
Bytes cut(const Bytes& from, std::size_t& at, std::size_t count) {
  Bytes part(from.begin() + static_cast<std::ptrdiff_t>(at),
             from.begin() + static_cast<std::ptrdiff_t>(at + count));
  at += count;
  return part;
}

// The size is compared before le32 runs, so a span too short to hold a signature is never read.
// The match is exact: a longer span fails as well.
bool hasSignature(std::span<const std::uint8_t> fixed, std::size_t size, std::uint32_t signature) {
  return fixed.size() == size && le32(fixed, 0) == signature;
}

}  // namespace

Bytes EndOfCentralDirectoryRecord::serializedData() const {
  Bytes out;
  out.reserve(fixedSize + zipFileCommentData.size());
  put32(out, endOfCentralDirectorySignature);
  put16(out, numberOfDisk);
  put16(out, numberOfDiskStart);
  put16(out, totalNumberOfEntriesOnDisk);
  put16(out, totalNumberOfEntriesInCentralDirectory);
  put32(out, sizeOfCentralDirectory);
  put32(out, offsetToStartOfCentralDirectory);
  put16(out, zipFileCommentLength);
  putBytes(out, zipFileCommentData);
  return out;
}

std::optional<EndOfCentralDirectoryRecord> EndOfCentralDirectoryRecord::parse(
    std::span<const std::uint8_t> fixed, const ReadRest& readRest) {
  // Once this passes, the span is known to hold 22 bytes, which covers the last field read below,
  // at 20 and 21.
  if (!hasSignature(fixed, fixedSize, signature)) return std::nullopt;
  EndOfCentralDirectoryRecord r;
  r.numberOfDisk = le16(fixed, 4);
  r.numberOfDiskStart = le16(fixed, 6);
  r.totalNumberOfEntriesOnDisk = le16(fixed, 8);
  r.totalNumberOfEntriesInCentralDirectory = le16(fixed, 10);
  r.sizeOfCentralDirectory = le32(fixed, 12);
  r.offsetToStartOfCentralDirectory = le32(fixed, 16);
  r.zipFileCommentLength = le16(fixed, 20);
  // The reader is called even when the length is zero, and its failure then still means no record.
  std::optional<Bytes> rest = readVariable(readRest, r.zipFileCommentLength);
  if (!rest) return std::nullopt;
  r.zipFileCommentData = std::move(*rest);
  return r;
}

Bytes Entry::LocalFileHeader::serializedData() const {
  Bytes out;
  out.reserve(fixedSize + fileNameData.size() + extraFieldData.size());
  put32(out, localFileHeaderSignature);
  put16(out, versionNeededToExtract);
  put16(out, generalPurposeBitFlag);
  put16(out, compressionMethod);
  put16(out, lastModFileTime);
  put16(out, lastModFileDate);
  put32(out, crc32);
  put32(out, compressedSize);
  put32(out, uncompressedSize);
  put16(out, fileNameLength);
  put16(out, extraFieldLength);
  putBytes(out, fileNameData);
  putBytes(out, extraFieldData);
  return out;
}

std::optional<Entry::LocalFileHeader> Entry::LocalFileHeader::parse(
    std::span<const std::uint8_t> fixed, const ReadRest& readRest) {
  if (!hasSignature(fixed, fixedSize, signature)) return std::nullopt;
  LocalFileHeader h;
  h.versionNeededToExtract = le16(fixed, 4);
  h.generalPurposeBitFlag = le16(fixed, 6);
  h.compressionMethod = le16(fixed, 8);
  h.lastModFileTime = le16(fixed, 10);
  h.lastModFileDate = le16(fixed, 12);
  h.crc32 = le32(fixed, 14);
  h.compressedSize = le32(fixed, 18);
  h.uncompressedSize = le32(fixed, 22);
  h.fileNameLength = le16(fixed, 26);
  h.extraFieldLength = le16(fixed, 28);
  // Widening the first operand makes the sum a size_t. Two full lengths give 65535 + 65535 =
  // 131070, more than a 16-bit value holds.
  const std::size_t total = std::size_t{h.fileNameLength} + h.extraFieldLength;
  std::optional<Bytes> rest = readVariable(readRest, total);
  if (!rest) return std::nullopt;
  std::size_t at = 0;
  // The name must be cut before the extra field, because at carries the position from one call to
  // the next.
  h.fileNameData = cut(*rest, at, h.fileNameLength);
  h.extraFieldData = cut(*rest, at, h.extraFieldLength);
  return h;
}

std::optional<Entry::DataDescriptor> Entry::DataDescriptor::parse(
    std::span<const std::uint8_t> bytes) {
  // The caller passes 16 bytes for either form of descriptor, with or without a leading signature.
  if (bytes.size() != 16) return std::nullopt;
  // With a signature the three values start at byte 4. Without one they start at 0, and the last
  // four bytes belong to whatever follows the descriptor and are ignored.
  const std::size_t at = le32(bytes, 0) == signature ? 4 : 0;
  DataDescriptor d;
  d.crc32 = le32(bytes, at);
  d.compressedSize = le32(bytes, at + 4);
  d.uncompressedSize = le32(bytes, at + 8);
  return d;
}

// Copies what both headers share. The extra field is left out, length and data together, so the
// two still agree. File attributes and the local header's offset are not known from a local
// header, and the caller sets them where the defaults do not fit.
Entry::CentralDirectoryStructure Entry::CentralDirectoryStructure::describing(
    const LocalFileHeader& local) {
  CentralDirectoryStructure c;
  c.versionNeededToExtract = local.versionNeededToExtract;
  c.generalPurposeBitFlag = local.generalPurposeBitFlag;
  c.compressionMethod = local.compressionMethod;
  c.lastModFileTime = local.lastModFileTime;
  c.lastModFileDate = local.lastModFileDate;
  c.crc32 = local.crc32;
  c.compressedSize = local.compressedSize;
  c.uncompressedSize = local.uncompressedSize;
  c.fileNameLength = local.fileNameLength;
  c.fileNameData = local.fileNameData;
  return c;
}

Bytes Entry::CentralDirectoryStructure::serializedData() const {
  Bytes out;
  out.reserve(fixedSize + fileNameData.size() + extraFieldData.size() + fileCommentData.size());
  put32(out, centralDirectorySignature);
  put16(out, versionMadeBy);
  put16(out, versionNeededToExtract);
  put16(out, generalPurposeBitFlag);
  put16(out, compressionMethod);
  put16(out, lastModFileTime);
  put16(out, lastModFileDate);
  put32(out, crc32);
  put32(out, compressedSize);
  put32(out, uncompressedSize);
  put16(out, fileNameLength);
  put16(out, extraFieldLength);
  put16(out, fileCommentLength);
  put16(out, diskNumberStart);
  put16(out, internalFileAttributes);
  put32(out, externalFileAttributes);
  put32(out, relativeOffsetOfLocalHeader);
  putBytes(out, fileNameData);
  putBytes(out, extraFieldData);
  putBytes(out, fileCommentData);
  return out;
}

std::optional<Entry::CentralDirectoryStructure> Entry::CentralDirectoryStructure::parse(
    std::span<const std::uint8_t> fixed, const ReadRest& readRest) {
  if (!hasSignature(fixed, fixedSize, signature)) return std::nullopt;
  CentralDirectoryStructure c;
  c.versionMadeBy = le16(fixed, 4);
  c.versionNeededToExtract = le16(fixed, 6);
  c.generalPurposeBitFlag = le16(fixed, 8);
  c.compressionMethod = le16(fixed, 10);
  c.lastModFileTime = le16(fixed, 12);
  c.lastModFileDate = le16(fixed, 14);
  c.crc32 = le32(fixed, 16);
  c.compressedSize = le32(fixed, 20);
  c.uncompressedSize = le32(fixed, 24);
  c.fileNameLength = le16(fixed, 28);
  c.extraFieldLength = le16(fixed, 30);
  c.fileCommentLength = le16(fixed, 32);
  c.diskNumberStart = le16(fixed, 34);
  c.internalFileAttributes = le16(fixed, 36);
  c.externalFileAttributes = le32(fixed, 38);
  c.relativeOffsetOfLocalHeader = le32(fixed, 42);
  // Three lengths can reach 196605, so this sum is made in size_t too.
  const std::size_t total =
      std::size_t{c.fileNameLength} + c.extraFieldLength + c.fileCommentLength;
  std::optional<Bytes> rest = readVariable(readRest, total);
  if (!rest) return std::nullopt;
  std::size_t at = 0;
  c.fileNameData = cut(*rest, at, c.fileNameLength);
  c.extraFieldData = cut(*rest, at, c.extraFieldLength);
  c.fileCommentData = cut(*rest, at, c.fileCommentLength);
  return c;
}

}  // namespace sharedappkit
