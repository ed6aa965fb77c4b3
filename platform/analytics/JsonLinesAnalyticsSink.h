#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/analytics/AnalyticsSink.h"

namespace platform::analytics {

// Writes each call as one JSON object on a line of its own, for example
//   {"time":"2025-05-01T10:00:00.000Z","call":"logEvent","name":"launch"}
// with the time in UTC to the millisecond. Text that is not valid UTF-8 is
// written with U+FFFD in place of the bad bytes, so every line parses.
//
// To a file: created with mode 0600 in a folder made with mode 0700, each
// line one append (lines of several threads or processes never interleave),
// rotated like the log files when it passes its limit. Or to standard
// output, for the simulator. Nothing leaves the machine.
class JsonLinesAnalyticsSink final : public AnalyticsSink {
 public:
  static constexpr int64_t kDefaultMaxFileSize = 524288;
  static constexpr int64_t kDefaultOldFilesToKeep = 3;

  // Lines go to `file`; its folder is made when missing.
  explicit JsonLinesAnalyticsSink(std::filesystem::path file,
                                  int64_t maxFileSize = kDefaultMaxFileSize,
                                  int64_t oldFilesToKeep = kDefaultOldFilesToKeep);
  // Lines go to standard output.
  static std::shared_ptr<JsonLinesAnalyticsSink> standardOutput();
  // A file at `relativePath` in the program's Application Support folder;
  // null when there is no such folder or the path would leave it.
  static std::shared_ptr<JsonLinesAnalyticsSink> inApplicationSupport(
      const std::filesystem::path& relativePath);

  // Absent for standard output.
  const std::optional<std::filesystem::path>& file() const { return file_; }

  // The line of one call, without its line break.
  static std::string line(const AnalyticsCall& call);

 protected:
  void record(const AnalyticsCall& call) override;

 private:
  JsonLinesAnalyticsSink() = default;

  std::optional<std::filesystem::path> file_;
  int64_t maxFileSize_ = kDefaultMaxFileSize;
  int64_t oldFilesToKeep_ = kDefaultOldFilesToKeep;
};

}  // namespace platform::analytics
