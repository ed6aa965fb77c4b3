#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/core/Error.h"
#include "platform/core/Result.h"

namespace sharedappkit {

using Bytes = std::vector<std::uint8_t>;

// The kind of a ZIP entry or of an item on disk.
enum class EntryType : int { file = 0, directory = 1, symlink = 2 };
std::optional<EntryType> entryTypeFromRaw(int raw);

// The ZIP compression-method codes this system reads and writes.
enum class CompressionMethod : std::uint16_t { none = 0, deflate = 8 };
std::optional<CompressionMethod> compressionMethodFromCode(std::uint16_t code);

struct CompressionError {
  enum Code : std::int64_t { invalidStream = 0, corruptedData = 1 };
  static constexpr std::string_view errorDomain = "SharedAppKit.CompressionError";
  Code code = invalidStream;
  std::int64_t errorCode() const { return code; }
  friend bool operator==(const CompressionError&, const CompressionError&) = default;
};

struct DataError {
  enum Code : std::int64_t { unreadableFile = 0, unwritableFile = 1 };
  static constexpr std::string_view errorDomain = "SharedAppKit.DataError";
  Code code = unreadableFile;
  std::int64_t errorCode() const { return code; }
  friend bool operator==(const DataError&, const DataError&) = default;
};

// Asked for the next `size` bytes of a source at `position`; may answer fewer
// at the end. Never throws: a failure is returned and passed on unchanged.
using ChunkProvider =
    std::function<platform::Result<Bytes>(std::int64_t position, std::int64_t size)>;
// Receives a view that is valid only during the call; a consumer that keeps
// the bytes copies them.
using ChunkConsumer = std::function<platform::Result<void>(std::span<const std::uint8_t>)>;

}  // namespace sharedappkit

template <>
struct std::hash<sharedappkit::CompressionError> {
  size_t operator()(const sharedappkit::CompressionError& e) const noexcept {
    return std::hash<std::int64_t>()(e.code);
  }
};
template <>
struct std::hash<sharedappkit::DataError> {
  size_t operator()(const sharedappkit::DataError& e) const noexcept {
    return std::hash<std::int64_t>()(e.code);
  }
};
