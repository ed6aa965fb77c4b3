#include "platform/files/Move.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "platform/files/FileError.h"

namespace platform::files {
namespace {

using Path = std::filesystem::path;

[[noreturn]] void fail(int errorNumber, const Path& path) {
  throw fileErrorFromErrno(errorNumber, path);
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now and gives the errno of a failed close (a full disk may show
  // only here), or 0.
  int close() {
    const int fd = fd_;
    fd_ = -1;
    return fd >= 0 && ::close(fd) != 0 ? errno : 0;
  }

 private:
  int fd_;
};

int renameAt(const Path& from, const Path& to, unsigned flags) {
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags) == 0 ? 0 : errno;
}

void copyFileData(int in, int out, const Path& shown) {
  for (;;) {
    const ssize_t sent = ::sendfile(out, in, nullptr, 1 << 30);
    if (sent == 0) return;
    if (sent < 0) {
      if (errno == EINTR) continue;
      fail(errno, shown);
    }
  }
}

// Copies the item `name` of the folder `from` as `as` into the folder `to`,
// never following a link: links are made again with the same target text.
void copyItem(int from, const std::string& name, int to, const std::string& as, const Path& shown) {
  struct stat info {};
  if (::fstatat(from, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) fail(errno, shown);
  const mode_t mode = info.st_mode & 07777;
  if (S_ISLNK(info.st_mode)) {
    std::vector<char> target(static_cast<size_t>(info.st_size) + 1);
    const ssize_t length = ::readlinkat(from, name.c_str(), target.data(), target.size());
    if (length < 0) fail(errno, shown);
    target.resize(static_cast<size_t>(length));
    target.push_back('\0');
    if (::symlinkat(target.data(), to, as.c_str()) != 0) fail(errno, shown);
  } else if (S_ISREG(info.st_mode)) {
    Fd in(::openat(from, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (in.get() < 0) fail(errno, shown);
    Fd out(::openat(to, as.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (out.get() < 0) fail(errno, shown);
    copyFileData(in.get(), out.get(), shown);
    if (::fchmod(out.get(), mode) != 0) fail(errno, shown);
    if (const int error = out.close()) fail(error, shown);
  } else if (S_ISDIR(info.st_mode)) {
    Fd source(::openat(from, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (source.get() < 0) fail(errno, shown);
    if (::mkdirat(to, as.c_str(), 0700) != 0) fail(errno, shown);
    Fd copy(::openat(to, as.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (copy.get() < 0) fail(errno, shown);
    std::vector<std::string> names;
    {
      // The listing gets a descriptor of its own; `source` stays for the
      // copies below.
      const int listed = ::dup(source.get());
      if (listed < 0) fail(errno, shown);
      DIR* folder = ::fdopendir(listed);
      if (folder == nullptr) {
        const int error = errno;
        ::close(listed);
        fail(error, shown);
      }
      errno = 0;
      while (const dirent* entry = ::readdir(folder)) {
        const std::string entryName = entry->d_name;
        if (entryName != "." && entryName != "..") names.push_back(entryName);
      }
      const int error = errno;
      ::closedir(folder);
      if (error != 0) fail(error, shown);
    }
    for (const std::string& entry : names)
      copyItem(source.get(), entry, copy.get(), entry, shown / entry);
    if (::fchmod(copy.get(), mode) != 0) fail(errno, shown);
  } else {
    // Devices, sockets and pipes have no place in a moved tree; dropping
    // them would lose data silently.
    fail(ENOTSUP, shown);
  }
}

void moveAcross(const Path& from, const Path& to) {
  struct stat existing {};
  // Refused before anything is copied; the final rename checks again.
  if (::lstat(to.c_str(), &existing) == 0) fail(EEXIST, to);
  const Path staging = makeStagingFolderBeside(to, "moving");
  const Path staged = staging / "item";
  try {
    const Path sourceParent = from.parent_path().empty() ? Path(".") : from.parent_path();
    Fd source(::open(sourceParent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (source.get() < 0) fail(errno, from);
    Fd target(::open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (target.get() < 0) fail(errno, staging);
    copyItem(source.get(), from.filename().string(), target.get(), "item", from);
    if (const int error = renameAt(staged, to, RENAME_NOREPLACE)) fail(error, to);
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove_all(staging, ignored);
    throw;
  }
  std::error_code ignored;
  std::filesystem::remove(staging, ignored);
  // The move has happened; a source that cannot be removed is left over,
  // which is no reason to report the move as failed.
  std::filesystem::remove_all(from, ignored);
}

}  // namespace

void moveItem(const Path& from, const Path& to) {
  const int error = renameAt(from, to, RENAME_NOREPLACE);
  if (error == 0) return;
  if (error == EXDEV) {
    moveAcross(from, to);
    return;
  }
  fail(error, error == EEXIST || error == ENOTEMPTY ? to : from);
}

Path makeStagingFolderBeside(const Path& item, std::string_view purpose) {
  const Path parent = item.parent_path().empty() ? Path(".") : item.parent_path();
  std::string pattern =
      (parent / ("." + item.filename().string() + "." + std::string(purpose) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) fail(errno, parent);
  return pattern;
}

void exchangeItems(const Path& a, const Path& b) {
  if (const int error = renameAt(a, b, RENAME_EXCHANGE)) fail(error, error == ENOENT ? b : a);
}

}  // namespace platform::files
