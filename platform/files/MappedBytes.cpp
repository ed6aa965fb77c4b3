/*
 * Gives one read-only view over bytes that come either from a mapped file or from a string it
 * owns. `map` and `hold` both release the earlier content first, which ends the views handed out
 * before.
 */
#include "platform/files/MappedBytes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::files {

MappedBytes::~MappedBytes() { release(); }

void MappedBytes::releaseResidentPages() const {
  if (mapped_ != nullptr) ::madvise(mapped_, mappedSize_, MADV_DONTNEED);
}

void MappedBytes::release() {
  if (mapped_) ::munmap(mapped_, mappedSize_);
  mapped_ = nullptr;
  mappedSize_ = 0;
  owned_.clear();
  bytes_ = {};
}

bool MappedBytes::map(const std::filesystem::path& path) {
  release();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  void* mapped = MAP_FAILED;
  // `mmap` refuses a length of zero, so an empty file is turned away here along with folders and
  // devices.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    const auto size = static_cast<std::size_t>(info.st_size);
    mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    // Look-ups jump around the file: reading ahead of each fault would make
    // pages resident that no look-up needs.
    if (mapped != MAP_FAILED) ::madvise(mapped, size, MADV_RANDOM);
  }
  ::close(fd);
  // The mapping outlives the descriptor, which is why closing it first does no harm.
  if (mapped == MAP_FAILED) return false;
  mapped_ = mapped;
  mappedSize_ = static_cast<std::size_t>(info.st_size);
  bytes_ = std::string_view(static_cast<const char*>(mapped_), mappedSize_);
  return true;
}

void MappedBytes::hold(std::string bytes) {
  release();
  owned_ = std::move(bytes);
  // The view must be taken after the move: a short string keeps its characters inside the object,
  // so a view of the argument would dangle.
  bytes_ = owned_;
}

}  // namespace platform::files
