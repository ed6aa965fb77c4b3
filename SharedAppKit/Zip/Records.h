#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "SharedAppKit/Zip/ZipTypes.h"

namespace sharedappkit {

// Gives the `count` bytes that follow a record's fixed part, or fails. A
// parser asks it once for all of the record's variable parts.
using ReadRest = std::function<platform::Result<Bytes>(std::size_t count)>;

// The record that ends every archive; a new, empty archive is this record
// alone, 22 bytes with every field zero.
struct EndOfCentralDirectoryRecord {
  static constexpr std::uint32_t signature = 0x06054b50;
  static constexpr std::size_t fixedSize = 22;

  std::uint32_t endOfCentralDirectorySignature = signature;
  std::uint16_t numberOfDisk = 0;
  std::uint16_t numberOfDiskStart = 0;
  std::uint16_t totalNumberOfEntriesOnDisk = 0;
  std::uint16_t totalNumberOfEntriesInCentralDirectory = 0;
  std::uint32_t sizeOfCentralDirectory = 0;
  std::uint32_t offsetToStartOfCentralDirectory = 0;
  std::uint16_t zipFileCommentLength = 0;
  Bytes zipFileCommentData{};

  Bytes serializedData() const;
  // Absent for a fixed part of the wrong size or signature, or when the
  // reader fails or answers a different count; the reader's error is dropped.
  static std::optional<EndOfCentralDirectoryRecord> parse(std::span<const std::uint8_t> fixed,
                                                          const ReadRest& readRest);
  friend bool operator==(const EndOfCentralDirectoryRecord&,
                         const EndOfCentralDirectoryRecord&) = default;
};

}  // namespace sharedappkit
