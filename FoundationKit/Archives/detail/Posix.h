#pragma once

#include <string>
#include <string_view>

#include "platform/core/Error.h"

namespace foundationkit::detail {

// The error the file system reports, in the form callers of the archive
// readers see for every POSIX failure: the errno value as the code.
platform::Error posixError(int errorNumber, std::string_view what);

// Owns one file descriptor and closes it on release. `close()` reports a
// failed close, which for a written file can be the first sign of a full
// disk.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes now; returns 0 or the errno of the failed close.
  int close();

 private:
  int fd_ = -1;
};

}  // namespace foundationkit::detail
