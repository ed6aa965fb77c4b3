// The first byte picks a buffer size of 1 to 256; the rest is inflated. The
// routine must succeed exactly when a plain zlib inflate loop does, with the
// same output and its CRC.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "SharedAppKit/Zip/Crc32.h"
#include "SharedAppKit/Zip/DeflateStream.h"

namespace {

using sharedappkit::Bytes;
constexpr size_t outputCap = 1 << 20;

// Absent when the stream is damaged or cut short; `capped` when it inflates
// to more than the cap.
std::optional<Bytes> reference(const std::uint8_t* data, size_t size, bool& capped) {
  z_stream z;
  std::memset(&z, 0, sizeof z);
  if (inflateInit2(&z, -15) != Z_OK) std::abort();
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  Bytes out;
  std::uint8_t buffer[4096];
  int rc = Z_OK;
  while (true) {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
    if (out.size() > outputCap) capped = true;
    if (rc == Z_STREAM_END || capped) break;
    if (rc != Z_OK) break;
  }
  inflateEnd(&z);
  if (rc != Z_STREAM_END) return std::nullopt;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::int64_t bufferSize = data[0] + 1;
  const std::uint8_t* input = data + 1;
  const auto inputSize = static_cast<std::int64_t>(size - 1);
  bool capped = false;
  const std::optional<Bytes> expected = reference(input, size - 1, capped);

  Bytes out;
  auto result = sharedappkit::runDeflateStream(
      sharedappkit::DeflateOperation::decode, inputSize, bufferSize,
      [&](std::int64_t position, std::int64_t count) {
        return platform::Result<Bytes>::success(Bytes(input + position, input + position + count));
      },
      [&](std::span<const std::uint8_t> bytes) {
        out.insert(out.end(), bytes.begin(), bytes.end());
        if (out.size() > outputCap) {
          return platform::Result<void>::failure(platform::Error::text("cap"));
        }
        return platform::Result<void>::success();
      });
  if (capped) return 0;
  if (result.isSuccess() != expected.has_value()) std::abort();
  if (expected && (out != *expected || result.successValue() != sharedappkit::crc32(out))) {
    std::abort();
  }
  return 0;
}
