#pragma once

#include <cstdint>

#include "SharedAppKit/Zip/ZipTypes.h"

namespace sharedappkit {

enum class DeflateOperation { encode, decode };

// Compresses or decompresses a raw deflate stream (RFC 1951, what ZIP method
// 8 holds) in chunks: `size` input bytes in total come from `provider` in
// requests of at most `bufferSize`, and each pass's output goes to `consumer`
// as a view of one reused buffer of `bufferSize` bytes. Returns the CRC-32
// of the uncompressed side. Fails with a `CompressionError`, or with the very
// error the provider or consumer returned, after which neither is called
// again. A chunk shorter than `bufferSize` marks the end of the input.
platform::Result<std::uint32_t> runDeflateStream(DeflateOperation operation, std::int64_t size,
                                                 std::int64_t bufferSize,
                                                 const ChunkProvider& provider,
                                                 const ChunkConsumer& consumer);

}  // namespace sharedappkit
