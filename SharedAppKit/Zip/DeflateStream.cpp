/*
 * Runs raw deflate data through zlib in a loop that pulls chunks from a provider and pushes output
 * to a consumer. A new chunk is requested only once zlib has taken all of the last one, so a chunk
 * whose output overflows the buffer takes several passes. The checksum follows the uncompressed
 * side: the input when encoding, the output when decoding. The loop ends at zlib's end-of-stream
 * mark, at an error, or when the input has run dry and nothing moves any more.
 */
#include "SharedAppKit/Zip/DeflateStream.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "SharedAppKit/Zip/Crc32.h"

namespace sharedappkit {

namespace {

using platform::Error;
using platform::Result;

// Owns one zlib stream so that it is ended on every path.
class ZStream {
 public:
  explicit ZStream(DeflateOperation operation) : operation_(operation) {
    // Null allocator fields make zlib use its own, and `inflateInit2` also reads the input fields.
    std::memset(&stream_, 0, sizeof stream_);
    // Negative window bits select raw deflate, with no zlib header or trailer.
    int rc = operation == DeflateOperation::encode
                 ? deflateInit2(&stream_, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY)
                 : inflateInit2(&stream_, -15);
    ready_ = rc == Z_OK;
  }
  ~ZStream() {
    if (!ready_) return;
    if (operation_ == DeflateOperation::encode) {
      deflateEnd(&stream_);
    } else {
      inflateEnd(&stream_);
    }
  }
  // zlib's internal state points back at its `z_stream`, so a copy would be unusable.
  ZStream(const ZStream&) = delete;
  ZStream& operator=(const ZStream&) = delete;

  bool ready() const { return ready_; }
  z_stream& get() { return stream_; }
  int process(bool finalize) {
    int flush = finalize ? Z_FINISH : Z_NO_FLUSH;
    return operation_ == DeflateOperation::encode ? deflate(&stream_, flush)
                                                  : inflate(&stream_, flush);
  }

 private:
  DeflateOperation operation_;
  z_stream stream_;
  bool ready_ = false;
};

Error compressionError(CompressionError::Code code) { return Error::from(CompressionError{code}); }

}  // namespace

Result<std::uint32_t> runDeflateStream(DeflateOperation operation, std::int64_t size,
                                       std::int64_t bufferSize, const ChunkProvider& provider,
                                       const ChunkConsumer& consumer) {
  using R = Result<std::uint32_t>;
  // zlib counts buffer space in a `uInt`, so a larger size would be cut by the cast below.
  if (bufferSize <= 0 || bufferSize > static_cast<std::int64_t>(UINT_MAX)) {
    return R::failure(compressionError(CompressionError::invalidStream));
  }
  ZStream stream(operation);
  if (!stream.ready()) return R::failure(compressionError(CompressionError::invalidStream));
  z_stream& z = stream.get();
  const auto outSize = static_cast<uInt>(bufferSize);
  auto output = std::make_unique<std::uint8_t[]>(outSize);

  Bytes chunk;
  std::int64_t position = 0;
  std::uint32_t checksum = 0;
  z.avail_in = 0;
  z.next_out = output.get();
  z.avail_out = outSize;
  while (true) {
    bool freshChunk = false;
    if (z.avail_in == 0) {
      // With a size of 2100 and a buffer of 1024, full chunks give requests of 1024, 1024 and 52,
      // then 0.
      std::int64_t request = std::min(std::max<std::int64_t>(size - position, 0), bufferSize);
      Result<Bytes> next = provider(position, request);
      if (next.isFailure()) return R::failure(next.failureError());
      chunk = std::move(next).value().value_or(Bytes{});
      position += static_cast<std::int64_t>(chunk.size());
      z.avail_in = static_cast<uInt>(chunk.size());
      freshChunk = true;
    }
    const uInt inBefore = z.avail_in;
    // With 24 of 1024 bytes left, input resumes at offset 1000.
    z.next_in = chunk.data() + (chunk.size() - z.avail_in);
    // An input that is an exact multiple of the buffer has no short chunk, so it takes one more,
    // empty, to finish.
    const bool finalize = static_cast<std::int64_t>(chunk.size()) < bufferSize;
    const int rc = stream.process(finalize);
    // Only on a chunk's first pass, or its bytes would be counted again.
    if (operation == DeflateOperation::encode && freshChunk) checksum = crc32(chunk, checksum);
    // `Z_BUF_ERROR` means only that this pass could make no progress; more input or an emptied
    // buffer may cure it.
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
      return R::failure(compressionError(CompressionError::corruptedData));
    }
    const size_t produced = outSize - z.avail_out;
    std::span<const std::uint8_t> out(output.get(), produced);
    Result<void> delivered = consumer(out);
    if (delivered.isFailure()) return R::failure(delivered.failureError());
    if (operation == DeflateOperation::decode) checksum = crc32(out, checksum);
    z.next_out = output.get();
    z.avail_out = outSize;
    if (rc == Z_STREAM_END) break;
    // The input is used up, and the library can make no more of what it
    // has: the stream was cut short. Asking the provider again would only
    // bring more empty chunks.
    if (chunk.empty() && produced == 0 && inBefore == z.avail_in) {
      return R::failure(compressionError(CompressionError::corruptedData));
    }
  }
  return R::success(checksum);
}

}  // namespace sharedappkit
