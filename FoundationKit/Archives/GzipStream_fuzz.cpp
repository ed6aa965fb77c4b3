// Reads arbitrary bytes through GzipStream and compares the outcome with a
// plain zlib loop over the first member: the stream succeeds exactly when
// zlib reaches the member's end, and then with the same bytes.
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "FoundationKit/Archives/GzipStream.h"

namespace {

std::optional<std::vector<uint8_t>> zlibFirstMember(const uint8_t* data, size_t size) {
  z_stream z{};
  if (inflateInit2(&z, 15 + 32) != Z_OK) std::abort();
  z.next_in = const_cast<uint8_t*>(data);
  z.avail_in = static_cast<uInt>(size);
  std::vector<uint8_t> out;
  uint8_t window[16384];
  int result;
  do {
    z.next_out = window;
    z.avail_out = sizeof window;
    result = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), window, window + (sizeof window - z.avail_out));
  } while (result == Z_OK);
  inflateEnd(&z);
  if (result != Z_STREAM_END) return std::nullopt;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace foundationkit;
  int fd = memfd_create("gzip-fuzz", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
  lseek(fd, 0, SEEK_SET);

  GzipStream stream(fd);
  // Vary the read size with the input so that both the buffered and the
  // direct path are taken.
  size_t maxLength = size > 0 && data[size - 1] % 2 ? 100 : 65536;
  std::vector<uint8_t> buffer(maxLength);
  std::vector<uint8_t> out;
  bool succeeded = false;
  for (;;) {
    ReadStreamStatus status = stream.read(buffer.data(), buffer.size());
    if (const auto* success = std::get_if<ReadStreamSuccess>(&status)) {
      if (success->bytesRead == 0 || success->bytesRead > maxLength) std::abort();
      out.insert(out.end(), buffer.begin(), buffer.begin() + success->bytesRead);
      continue;
    }
    succeeded = std::holds_alternative<ReadStreamEndOfFile>(status);
    break;
  }

  std::optional<std::vector<uint8_t>> expected = zlibFirstMember(data, size);
  if (succeeded != expected.has_value()) std::abort();
  if (succeeded && out != *expected) std::abort();
  return 0;
}
