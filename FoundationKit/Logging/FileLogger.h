#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FoundationKit/Logging/Logger.h"
#include "platform/core/Result.h"

namespace foundationkit {

// Appends time-stamped lines to a file in the "Logs" folder and rotates it
// when it grows past its limit: the full file is renamed to
// "<seconds since 1970>_<file>" and the oldest rotated files beyond
// `oldFilesToKeep` are deleted.
//
// Lines are "yy-MM-dd HH:mm:ss.SSS: [tag] message\n" in the local time zone,
// always with Gregorian ASCII digits, whatever the locale. Each line passes
// through `Redaction` and is one append of its own, so lines of several
// threads or processes never interleave.
class FileLogger final : public Logger {
 public:
  using Path = std::filesystem::path;

  // Part of the interface for callers that report a missing logs folder.
  struct FileLoggerError {
    enum class Code { CouldNotAccessLogFileDirectory = 0 };
    static constexpr std::string_view errorDomain = "FileLogger.FileLoggerError";
    Code code = Code::CouldNotAccessLogFileDirectory;
    int64_t errorCode() const { return static_cast<int64_t>(code); }
    std::string errorMessage() const { return "Could not access the log file directory."; }
  };

  // A logger for `file` in `filesUrl()`. Makes the logs folder when missing
  // (its parent must exist) and rotates an oversized file. Fails with the
  // file-system error of the step that failed.
  static platform::Result<std::shared_ptr<FileLogger>> make(const std::string& file,
                                                            int64_t maxLogfileSize,
                                                            int64_t oldFilesToKeep);
  // The same in a given logs folder.
  static platform::Result<std::shared_ptr<FileLogger>> make(const Path& folder,
                                                            const std::string& file,
                                                            int64_t maxLogfileSize,
                                                            int64_t oldFilesToKeep);

  // Writes one line; the level is not used. Never fails: a line that cannot
  // be written is reported to the system log and lost.
  void log(const std::string& message, const std::optional<std::string>& tag,
           Log::Level level) override;

  int64_t maxLogfileSize() const { return maxLogfileSize_; }
  int64_t oldFilesToKeep() const { return oldFilesToKeep_; }
  const Path& fileUrl() const { return fileUrl_; }

  // "Logs" in Application Support; the program's temporary folder itself
  // when there is no Application Support; absent when neither exists.
  static std::optional<Path> filesUrl();
  // The visible items of the logs folder; empty when it cannot be read.
  static std::vector<Path> files();

 private:
  FileLogger(Path fileUrl, int64_t maxLogfileSize, int64_t oldFilesToKeep);

  const int64_t maxLogfileSize_;
  const int64_t oldFilesToKeep_;
  const Path fileUrl_;
  // One writer at a time within the process; between processes the append
  // mode keeps each line whole.
  std::mutex mutex_;
};

}  // namespace foundationkit
