/*
 * Appends stamped, redacted log lines to one file and keeps that file within a size limit. `make`
 * does the checks that can fail: it validates the name, creates the folder if absent and rotates
 * an oversized file, and it hands out a logger only when all of that succeeded. `log` then builds
 * the complete line in memory and passes it to a single platform call that both appends and
 * rotates. Errors from `make` return to the caller as a Result, while those from `log` end in the
 * system log.
 */
#include "FoundationKit/Logging/FileLogger.h"

#include <errno.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <chrono>

#include "FoundationKit/Logging/Redaction.h"
#include "platform/dispatch/Clock.h"
#include "platform/files/Files.h"
#include "platform/files/RotatingFile.h"
#include "platform/systemlog/SystemLog.h"

namespace foundationkit {
namespace {

using Path = FileLogger::Path;
using platform::Error;
using platform::Result;
using platform::files::posixError;
using WallTime = platform::dispatch::Clock::WallTime;

WallTime wallNow() { return platform::dispatch::Clock::current().wallNow(); }

// "yy-MM-dd HH:mm:ss.SSS" in the local zone. Built by hand from the
// Gregorian calendar so that no locale (another calendar, other digits) and no
// week-based year can change a stamp that readers parse.
std::string lineStamp(WallTime now) {
  using namespace std::chrono;
  // Rounding down keeps the millisecond remainder between 0 and 999 even before 1970: -1 ms gives
  // second -1 and remainder 999, where truncation would give a negative field.
  const auto millis = floor<milliseconds>(now.time_since_epoch());
  const auto secs = floor<seconds>(millis);
  const time_t time = static_cast<time_t>(secs.count());
  tm local{};
  localtime_r(&time, &local);
  // `tm_year` counts from 1900, so 124 becomes 2024 and then 24. Adding 100 before the second
  // remainder keeps the result non-negative for negative years.
  const int year = ((local.tm_year + 1900) % 100 + 100) % 100;
  char text[64];
  const int length = snprintf(text, sizeof text, "%02d-%02d-%02d %02d:%02d:%02d.%03d", year,
                              local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                              local.tm_sec, static_cast<int>((millis - secs).count()));
  // A negative result from snprintf, its error value, becomes an empty stamp instead of a huge
  // length.
  return std::string(text, static_cast<size_t>(std::max(length, 0)));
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
  // With the error_code overload, a folder that is missing or cannot be opened gives an empty list
  // and not an exception.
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

  // Because lstat does not follow links, even a link without a target counts as present and mkdir
  // is not tried.
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) {
    if (errno != ENOENT) return Made::failure(posixError(errno, "Read", folder));
    // Lines may carry what the user typed: the folder is the user's alone.
    if (::mkdir(folder.c_str(), 0700) != 0)
      return Made::failure(posixError(errno, "Create", folder));
  }

  // The constructor is private, so std::make_shared could not call it.
  std::shared_ptr<FileLogger> logger(new FileLogger(folder / file, maxLogfileSize, oldFilesToKeep));
  // A file left oversized by an earlier run is moved away before the first line is written. If
  // that fails, the new logger is dropped.
  Result<void> rotated = platform::files::rotateIfOversized(logger->fileUrl_, maxLogfileSize,
                                                            oldFilesToKeep, wallNow());
  if (rotated.isFailure()) return Made::failure(rotated.failureError());
  return Made::success(std::move(logger));
}

void FileLogger::log(const std::string& message, const std::optional<std::string>& tag,
                     Log::Level) {
  // The stamp is taken before the lock, so lines of two threads can stand in the file in another
  // order than their stamps.
  std::string line = lineStamp(wallNow());
  line += ": ";
  // Redaction runs on the formatted text, so it covers the tag as well as the message.
  line += Redaction::redact(formatLogMessage(message, tag));
  line += '\n';

  std::lock_guard lock(mutex_);
  // The line goes in whole, with its line feed, because one append per line is what keeps writers
  // in other processes from splitting it.
  auto failure =
      platform::files::appendRotating(fileUrl_, line, maxLogfileSize_, oldFilesToKeep_, wallNow());
  if (!failure) return;
  const bool rotating = failure->step == platform::files::AppendFailure::Step::rotate;
  platform::systemlog::error((rotating ? "Can not rotate log file: " : "Can not write log file: ") +
                             failure->error.message());
}

}  // namespace foundationkit
