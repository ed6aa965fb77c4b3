/*
 * Wraps one `fread` and one `fwrite` on a stream the caller owns, and turns the stream's error
 * indicator into a `DataError`.
 */
#include "SharedAppKit/Zip/ChunkIO.h"

namespace sharedappkit {

using platform::Error;
using platform::Result;

Result<Bytes> readBytes(std::size_t count, std::FILE* file) {
  Bytes bytes(count);
  const std::size_t got = count == 0 ? 0 : std::fread(bytes.data(), 1, count, file);
  // The indicator decides, not the count, so a short read at the end of the file is still a
  // success.
  if (std::ferror(file) > 0)
    return Result<Bytes>::failure(Error::from(DataError{DataError::unreadableFile}));
  bytes.resize(got);
  return Result<Bytes>::success(std::move(bytes));
}

Result<std::size_t> writeBytes(std::span<const std::uint8_t> bytes, std::FILE* file) {
  const std::size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), file);
  if (std::ferror(file) > 0) {
    return Result<std::size_t>::failure(Error::from(DataError{DataError::unwritableFile}));
  }
  return Result<std::size_t>::success(written);
}

}  // namespace sharedappkit
