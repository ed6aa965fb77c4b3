#include "platform/files/RotatingFile.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>
#include <vector>

namespace platform::files {
namespace {

using Path = std::filesystem::path;

// Whole seconds and the fraction apart: the nanosecond count itself has more
// digits than a double holds.
double secondsSince1970(WallTime now) {
  using namespace std::chrono;
  const auto since = now.time_since_epoch();
  const auto whole = floor<seconds>(since);
  return static_cast<double>(whole.count()) + duration<double>(since - whole).count();
}

// The shortest fixed-notation text that reads back to `seconds`, always with
// a point.
std::string rotationStamp(double seconds) {
  char text[512];
  auto [end, error] = std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed);
  std::string stamp(text, error == std::errc() ? end : text);
  if (stamp.find('.') == std::string::npos) stamp += ".0";
  return stamp;
}

// The stamp of a rotated name "<digits>.<digits>_<file>", or nothing for any
// other name (the live file, "catalog.txt", "x_log.txt").
std::optional<double> rotatedStamp(std::string_view name, std::string_view file) {
  if (name.size() <= file.size() + 1) return std::nullopt;
  const size_t underscore = name.size() - file.size() - 1;
  if (name[underscore] != '_' || name.substr(underscore + 1) != file) return std::nullopt;
  const std::string_view stamp = name.substr(0, underscore);
  const size_t point = stamp.find('.');
  if (point == std::string_view::npos || point == 0 || point + 1 == stamp.size())
    return std::nullopt;
  auto digits = [](std::string_view part) {
    return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(stamp.substr(0, point)) || !digits(stamp.substr(point + 1))) return std::nullopt;
  double value = 0;
  auto [end, error] = std::from_chars(stamp.data(), stamp.data() + stamp.size(), value);
  if (error != std::errc() || end != stamp.data() + stamp.size()) return std::nullopt;
  return value;
}

struct Rotated {
  double stamp;
  std::string name;
  auto operator<=>(const Rotated&) const = default;
};

// The rotated files of `file` in `folder`, oldest stamp first.
Result<std::vector<Rotated>> listRotated(const Path& folder, const std::string& file) {
  std::error_code listError;
  std::filesystem::directory_iterator entries(folder, listError);
  if (listError)
    return Result<std::vector<Rotated>>::failure(posixError(listError.value(), "List", folder));
  std::vector<Rotated> rotated;
  for (const auto& entry : entries) {
    std::string name = entry.path().filename().string();
    if (auto stamp = rotatedStamp(name, file)) rotated.push_back({*stamp, std::move(name)});
  }
  std::sort(rotated.begin(), rotated.end());
  return Result<std::vector<Rotated>>::success(std::move(rotated));
}

// Stamps keep the order of rotation even when two rotations fall within one
// tick or the clock was set back, so pruning by stamp removes the oldest
// records. A name taken meanwhile by another process steps the stamp up
// again.
Result<void> moveAside(const Path& live, const std::string& file,
                       const std::vector<Rotated>& existing, WallTime now) {
  const Path folder = live.parent_path();
  double stamp = secondsSince1970(now);
  if (!existing.empty() && stamp <= existing.back().stamp)
    stamp = std::nextafter(existing.back().stamp, INFINITY);
  for (int attempt = 0; attempt < 100000; ++attempt, stamp = std::nextafter(stamp, INFINITY)) {
    const Path target = folder / (rotationStamp(stamp) + "_" + file);
    if (::renameat2(AT_FDCWD, live.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
      return Result<void>::success();
    if (errno == EEXIST) continue;
    // Another process moved the file aside first: it is rotated.
    if (errno == ENOENT) return Result<void>::success();
    if (errno != EINVAL && errno != ENOSYS)
      return Result<void>::failure(posixError(errno, "Move", live));
    // A file system without no-replace renames: check, then move.
    struct stat taken {};
    if (::lstat(target.c_str(), &taken) == 0) continue;
    if (::rename(live.c_str(), target.c_str()) == 0 || errno == ENOENT)
      return Result<void>::success();
    return Result<void>::failure(posixError(errno, "Move", live));
  }
  return Result<void>::failure(posixError(EEXIST, "Move", live));
}

// The first deletion that fails stops the pruning.
Result<void> prune(const Path& folder, const std::string& file, int64_t keep) {
  Result<std::vector<Rotated>> rotated = listRotated(folder, file);
  if (rotated.isFailure()) return Result<void>::failure(rotated.failureError());
  const std::vector<Rotated>& files = rotated.successValue();
  const int64_t excess = static_cast<int64_t>(files.size()) - std::max<int64_t>(keep, 0);
  for (int64_t i = 0; i < excess; ++i) {
    const Path path = folder / files[static_cast<size_t>(i)].name;
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
      return Result<void>::failure(posixError(errno, "Delete", path));
  }
  return Result<void>::success();
}

// Rotates `live` when it still names the file open as `fd` and that file is
// a regular file past `maxSize`. Writers of several processes take turns on
// a lock of the file itself, so the one that comes second finds the name
// moved on and leaves the new file alone. Where the file system has no such
// locks the check of the name still holds, only without the turns.
Result<void> rotateIfStillNamed(int fd, const Path& live, int64_t maxSize, int64_t oldFilesToKeep,
                                WallTime now) {
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_size <= maxSize)
    return Result<void>::success();
  int locked;
  while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
  }
  Result<void> result = Result<void>::success();
  struct stat named {};
  if (::stat(live.c_str(), &named) == 0 && named.st_ino == opened.st_ino &&
      named.st_dev == opened.st_dev)
    result = rotateFile(live, oldFilesToKeep, now);
  if (locked == 0) ::flock(fd, LOCK_UN);
  return result;
}

}  // namespace

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

Error posixError(int errnum, std::string_view operation, const Path& path) {
  return Error("NSPOSIXErrorDomain", errnum,
               std::string(operation) + " \"" + path.string() +
                   "\": " + std::generic_category().message(errnum));
}

Result<void> rotateFile(const Path& live, int64_t oldFilesToKeep, WallTime now) {
  const Path folder = live.parent_path();
  const std::string file = live.filename().string();
  Result<std::vector<Rotated>> existing = listRotated(folder, file);
  if (existing.isFailure()) return Result<void>::failure(existing.failureError());
  Result<void> moved = moveAside(live, file, existing.successValue(), now);
  if (moved.isFailure()) return moved;
  return prune(folder, file, oldFilesToKeep);
}

Result<void> rotateIfOversized(const Path& live, int64_t maxSize, int64_t oldFilesToKeep,
                               WallTime now) {
  struct stat info {};
  if (::stat(live.c_str(), &info) != 0) {
    if (errno == ENOENT) return Result<void>::success();
    return Result<void>::failure(posixError(errno, "Read", live));
  }
  if (!S_ISREG(info.st_mode) || info.st_size <= maxSize) return Result<void>::success();
  const int fd = ::open(live.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return Result<void>::success();  // rotated meanwhile
    return Result<void>::failure(posixError(errno, "Open", live));
  }
  Result<void> rotated = rotateIfStillNamed(fd, live, maxSize, oldFilesToKeep, now);
  ::close(fd);
  return rotated;
}

std::optional<AppendFailure> appendRotating(const Path& live, std::string_view bytes,
                                            int64_t maxSize, int64_t oldFilesToKeep, WallTime now) {
  const int fd = ::open(live.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return AppendFailure{AppendFailure::Step::open, posixError(errno, "Open", live)};
  if (!writeAll(fd, bytes)) {
    AppendFailure failure{AppendFailure::Step::write, posixError(errno, "Write", live)};
    ::close(fd);
    return failure;
  }
  std::optional<AppendFailure> failure;
  Result<void> rotated = rotateIfStillNamed(fd, live, maxSize, oldFilesToKeep, now);
  if (rotated.isFailure())
    failure = AppendFailure{AppendFailure::Step::rotate, rotated.failureError()};
  ::close(fd);
  return failure;
}

}  // namespace platform::files
