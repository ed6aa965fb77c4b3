#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/core/Error.h"
#include "platform/core/Result.h"

// Append-only files that are moved aside when they pass a size limit: the
// full file becomes "<seconds since 1970>_<name>" beside it, and the oldest
// of those beyond a given count are deleted. The log files and the
// usage-event files rotate this way, so one reader of the folder understands
// both.
namespace platform::files {

using WallTime = std::chrono::system_clock::time_point;

// Moves `live` aside under a rotated name stamped `now` (or just above the
// newest rotated file when the clock has not passed it), then deletes the
// oldest rotated files beyond `oldFilesToKeep`. No rotated file is ever
// replaced. A `live` that is gone (another process moved it first) counts as
// moved.
Result<void> rotateFile(const std::filesystem::path& live, int64_t oldFilesToKeep, WallTime now);

// Rotates `live` when it is a regular file larger than `maxSize`; nothing to
// do for a missing file.
Result<void> rotateIfOversized(const std::filesystem::path& live, int64_t maxSize,
                               int64_t oldFilesToKeep, WallTime now);

// Which step of an append failed.
struct AppendFailure {
  enum class Step { open, write, rotate };
  Step step;
  Error error;
};

// Appends `bytes` in one write to `live` (created with mode 0600 when
// missing, opened for appending so that writers of several processes never
// interleave one record), then rotates when the file passed `maxSize`, so a
// file never grows by more than one record beyond its limit. Rotations of one
// file take turns among processes; another process may have rotated first:
// then the name no longer leads to the file just written and nothing is
// rotated. Absent when everything worked.
std::optional<AppendFailure> appendRotating(const std::filesystem::path& live,
                                            std::string_view bytes, int64_t maxSize,
                                            int64_t oldFilesToKeep, WallTime now);

// Writes all of `bytes` to `fd`, retrying short and interrupted writes;
// false on the first error (errno tells which).
bool writeAll(int fd, std::string_view bytes);

// An error of the POSIX domain naming the operation and the path.
Error posixError(int errnum, std::string_view operation, const std::filesystem::path& path);

}  // namespace platform::files
