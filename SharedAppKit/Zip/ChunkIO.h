#pragma once

#include <cstddef>
#include <cstdio>

#include "SharedAppKit/Zip/ZipTypes.h"

namespace sharedappkit {

// One `fread` of up to `count` bytes at the stream's position: fewer at the
// end, none past it. Fails with `DataError::unreadableFile` when the stream's
// error indicator is set afterwards, which it stays: every later call on that
// stream fails too.
platform::Result<Bytes> readBytes(std::size_t count, std::FILE* file);

// One `fwrite` of all of `bytes` (none for an empty buffer); returns the count
// written. Fails with `DataError::unwritableFile` when the error indicator is
// set afterwards.
platform::Result<std::size_t> writeBytes(std::span<const std::uint8_t> bytes, std::FILE* file);

}  // namespace sharedappkit
