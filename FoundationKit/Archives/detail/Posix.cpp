/*
 * Turns errno values into platform errors and implements the descriptor owner's closing. Move
 * assignment and the destructor both go through close() and drop its result, so a caller who cares
 * must call close() first.
 */
#include "FoundationKit/Archives/detail/Posix.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace foundationkit::detail {

platform::Error posixError(int errorNumber, std::string_view what) {
  std::string message = std::strerror(errorNumber);
  if (!what.empty()) message = std::string(what) + ": " + message;
  return platform::Error("NSPOSIXErrorDomain", errorNumber, std::move(message));
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.release();
  }
  return *this;
}

UniqueFd::~UniqueFd() { close(); }

int UniqueFd::close() {
  if (fd_ < 0) return 0;
  // Linux releases the descriptor even when close fails, so never retry.
  int result = ::close(fd_);
  // Makes a second close(), such as the destructor's, return 0 without touching a number the
  // system may have reused.
  fd_ = -1;
  return result == 0 || errno == EINTR ? 0 : errno;
}

}  // namespace foundationkit::detail
