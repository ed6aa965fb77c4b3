// Bytes become an archive file (a memfd), which is opened, walked, and
// every entry extracted to a counting consumer. It must end with bounded
// memory: the consumer stops the whole run past 64 MiB of output.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "SharedAppKit/Zip/Archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = ::memfd_create("archive", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  if (size > 0 && ::write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  {
    auto archive = sharedappkit::Archive::open(path, sharedappkit::Archive::AccessMode::read);
    if (archive) {
      std::uint64_t total = 0;
      constexpr std::uint64_t cap = 64u << 20;
      for (const sharedappkit::Entry& entry : *archive) {
        (void)entry.path();
        (void)entry.fileAttributes();
        (void)(*archive)[entry.path()];
        auto result =
            archive->extract(entry, 16384, nullptr, [&](std::span<const std::uint8_t> bytes) {
              total += bytes.size();
              if (total > cap) return platform::Result<void>::failure(platform::Error::text("cap"));
              return platform::Result<void>::success();
            });
        if (total > cap) break;
        (void)result;
      }
    }
  }
  ::close(fd);
  return 0;
}
