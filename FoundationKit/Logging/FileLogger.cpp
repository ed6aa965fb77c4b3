#include "FoundationKit/Logging/FileLogger.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <system_error>

#include "FoundationKit/Logging/Redaction.h"
#include "platform/dispatch/Clock.h"
#include "platform/files/Files.h"
#include "platform/systemlog/SystemLog.h"

namespace foundationkit {
namespace {

using Path = FileLogger::Path;
using platform::Error;
using platform::Result;
using WallTime = platform::dispatch::Clock::WallTime;

Error posixError(int errnum, std::string_view operation, const Path& path) {
  return Error("NSPOSIXErrorDomain", errnum,
               std::string(operation) + " \"" + path.string() +
                   "\": " + std::generic_category().message(errnum));
}

WallTime wallNow() { return platform::dispatch::Clock::current().wallNow(); }

// "yy-MM-dd HH:mm:ss.SSS" in the local zone. Built by hand from the
// Gregorian calendar so that no locale (another calendar, other digits) and no
// week-based year can change a stamp that readers parse.
std::string lineStamp(WallTime now) {
  using namespace std::chrono;
  const auto millis = floor<milliseconds>(now.time_since_epoch());
  const auto secs = floor<seconds>(millis);
  const time_t time = static_cast<time_t>(secs.count());
  tm local{};
  localtime_r(&time, &local);
  const int year = ((local.tm_year + 1900) % 100 + 100) % 100;
  char text[64];
  const int length = snprintf(text, sizeof text, "%02d-%02d-%02d %02d:%02d:%02d.%03d", year,
                              local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                              local.tm_sec, static_cast<int>((millis - secs).count()));
  return std::string(text, static_cast<size_t>(std::max(length, 0)));
}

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

// Moves `live` aside under a rotated name whose stamp is the current time, or
// just above the newest rotated file when the clock has not passed it (two
// rotations within one tick, or a clock set back): stamps keep the order of
// rotation, so pruning by stamp removes the oldest lines. A name taken
// meanwhile by another process steps the stamp up again; no rotated file is
// ever replaced.
Result<void> moveAside(const Path& live, const std::string& file,
                       const std::vector<Rotated>& existing) {
  const Path folder = live.parent_path();
  double stamp = secondsSince1970(wallNow());
  if (!existing.empty() && stamp <= existing.back().stamp)
    stamp = std::nextafter(existing.back().stamp, INFINITY);
  for (int attempt = 0; attempt < 100000; ++attempt, stamp = std::nextafter(stamp, INFINITY)) {
    const Path target = folder / (rotationStamp(stamp) + "_" + file);
    if (::renameat2(AT_FDCWD, live.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
      return Result<void>::success();
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS)
      return Result<void>::failure(posixError(errno, "Move", live));
    // A file system without no-replace renames: check, then move.
    struct stat taken {};
    if (::lstat(target.c_str(), &taken) == 0) continue;
    if (::rename(live.c_str(), target.c_str()) == 0) return Result<void>::success();
    return Result<void>::failure(posixError(errno, "Move", live));
  }
  return Result<void>::failure(posixError(EEXIST, "Move", live));
}

// Deletes the oldest rotated files beyond `keep`. The first deletion that
// fails stops the pruning.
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

Result<void> rotate(const Path& live, const std::string& file, int64_t keep) {
  const Path folder = live.parent_path();
  Result<std::vector<Rotated>> existing = listRotated(folder, file);
  if (existing.isFailure()) return Result<void>::failure(existing.failureError());
  Result<void> moved = moveAside(live, file, existing.successValue());
  if (moved.isFailure()) return moved;
  return prune(folder, file, keep);
}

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

}  // namespace

FileLogger::FileLogger(Path fileUrl, int64_t maxLogfileSize, int64_t oldFilesToKeep)
    : maxLogfileSize_(maxLogfileSize),
      oldFilesToKeep_(oldFilesToKeep),
      fileUrl_(std::move(fileUrl)) {}

std::optional<FileLogger::Path> FileLogger::filesUrl() {
  if (auto support = platform::files::applicationSupport()) return *support / "Logs";
  return platform::files::temporary();
}

std::vector<FileLogger::Path> FileLogger::files() {
  std::vector<Path> items;
  auto folder = filesUrl();
  if (!folder) return items;
  std::error_code error;
  std::filesystem::directory_iterator entries(*folder, error);
  if (error) return items;
  for (const auto& entry : entries) {
    const std::string name = entry.path().filename().string();
    if (!name.empty() && name.front() != '.') items.push_back(entry.path());
  }
  return items;
}

Result<std::shared_ptr<FileLogger>> FileLogger::make(const std::string& file,
                                                     int64_t maxLogfileSize,
                                                     int64_t oldFilesToKeep) {
  auto folder = filesUrl();
  if (!folder) return Result<std::shared_ptr<FileLogger>>::failure(Error::from(FileLoggerError{}));
  return make(*folder, file, maxLogfileSize, oldFilesToKeep);
}

Result<std::shared_ptr<FileLogger>> FileLogger::make(const Path& folder, const std::string& file,
                                                     int64_t maxLogfileSize,
                                                     int64_t oldFilesToKeep) {
  using Made = Result<std::shared_ptr<FileLogger>>;
  // The name becomes a path component and the suffix of rotated names.
  if (!platform::files::isSafeName(file)) return Made::failure(posixError(EINVAL, "Name", file));

  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) {
    if (errno != ENOENT) return Made::failure(posixError(errno, "Read", folder));
    // Lines may carry what the user typed: the folder is the user's alone.
    if (::mkdir(folder.c_str(), 0700) != 0)
      return Made::failure(posixError(errno, "Create", folder));
  }

  std::shared_ptr<FileLogger> logger(new FileLogger(folder / file, maxLogfileSize, oldFilesToKeep));
  if (::stat(logger->fileUrl_.c_str(), &info) != 0) {
    if (errno == ENOENT) return Made::success(std::move(logger));
    return Made::failure(posixError(errno, "Read", logger->fileUrl_));
  }
  if (S_ISREG(info.st_mode) && info.st_size > maxLogfileSize) {
    Result<void> rotated = rotate(logger->fileUrl_, file, oldFilesToKeep);
    if (rotated.isFailure()) return Made::failure(rotated.failureError());
  }
  return Made::success(std::move(logger));
}

void FileLogger::log(const std::string& message, const std::optional<std::string>& tag,
                     Log::Level) {
  std::string line = lineStamp(wallNow());
  line += ": ";
  line += Redaction::redact(formatLogMessage(message, tag));
  line += '\n';

  std::lock_guard lock(mutex_);
  const int fd = ::open(fileUrl_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    platform::systemlog::error("Can not write log file: " +
                               posixError(errno, "Open", fileUrl_).message());
    return;
  }
  if (!writeAll(fd, line)) {
    platform::systemlog::error("Can not write log file: " +
                               posixError(errno, "Write", fileUrl_).message());
    ::close(fd);
    return;
  }
  // Rotate as soon as the file passed its limit, so that the file never
  // grows by more than one line beyond it. Another process may have rotated
  // first: then the name no longer leads to the file just written.
  struct stat written {};
  struct stat named {};
  if (::fstat(fd, &written) == 0 && written.st_size > maxLogfileSize_ &&
      ::stat(fileUrl_.c_str(), &named) == 0 && named.st_ino == written.st_ino &&
      named.st_dev == written.st_dev) {
    Result<void> rotated = rotate(fileUrl_, fileUrl_.filename().string(), oldFilesToKeep_);
    if (rotated.isFailure())
      platform::systemlog::error("Can not rotate log file: " + rotated.failureError().message());
  }
  ::close(fd);
}

}  // namespace foundationkit
