/*
 * Ties a descriptor's closing to the lifetime of its holder, and gives the archive code short
 * forms for seeking, cancellation and typed errors.
 */
#pragma once

#include <stdio.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <utility>

#include "SharedAppKit/Zip/Archive.h"
#include "platform/core/Progress.h"

// Small pieces shared by the archive's reading, writing and unpacking.
namespace sharedappkit::detail {

// Owns one file descriptor.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    // Without this test a self-move would close the descriptor and then keep its number.
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // The caller takes over closing; the destructor then sees -1 and does nothing.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

inline bool seekTo(std::FILE* file, std::uint64_t offset) {
  // Larger offsets would turn negative in the signed off_t.
  return offset <= static_cast<std::uint64_t>(INT64_MAX) &&
         fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

// A null progress counts as not cancelled.
inline bool isCancelled(const platform::Progress* progress) {
  return progress != nullptr && progress->isCancelled();
}

inline platform::Error archiveError(Archive::ArchiveError::Code code) {
  return platform::Error::from(Archive::ArchiveError{code});
}

}  // namespace sharedappkit::detail
