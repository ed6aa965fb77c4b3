/*
 * Answers questions about an item on disk from a single stat record, and makes the folders above a
 * path. The three readers share `probe`, which turns a missing item into a failure that they pass
 * on unchanged. Nothing is cached, so two calls can see different states of the same item.
 */
#include "SharedAppKit/Zip/ItemProbes.h"

#include <sys/stat.h>

#include <chrono>
#include <system_error>

#include "platform/files/FileError.h"
#include "platform/files/RotatingFile.h"

namespace sharedappkit {

namespace {

using platform::Result;
using platform::files::FileErrorCode;

Result<struct stat> probe(const std::filesystem::path& path) {
  struct stat info;
  // The second test also catches an item that vanishes after the first; either way the caller gets
  // the same error code.
  if (!platform::files::fileExists(path) || ::lstat(path.c_str(), &info) != 0) {
    return Result<struct stat>::failure(
        platform::files::fileError(FileErrorCode::fileReadNoSuchFile, path));
  }
  return Result<struct stat>::success(info);
}

}  // namespace

Result<EntryType> entryType(const std::filesystem::path& path) {
  return probe(path).map([](const struct stat& info) {
    if (S_ISDIR(info.st_mode)) return EntryType::directory;
    if (S_ISLNK(info.st_mode)) return EntryType::symlink;
    // Whatever is neither folder nor link counts as a file, a FIFO for instance.
    return EntryType::file;
  });
}

Result<std::uint32_t> fileSize(const std::filesystem::path& path) {
  Result<struct stat> info = probe(path);
  if (info.isFailure()) return Result<std::uint32_t>::failure(info.failureError());
  const off_t size = info.successValue().st_size;
  // 4294967295 bytes still pass; one more is refused, where the cast below would wrap to 0.
  if (size < 0 || static_cast<std::uint64_t>(size) > UINT32_MAX) {
    return Result<std::uint32_t>::failure(
        platform::files::fileError(FileErrorCode::fileReadTooLarge, path));
  }
  return Result<std::uint32_t>::success(static_cast<std::uint32_t>(size));
}

Result<platform::text::Date> modificationDate(const std::filesystem::path& path) {
  return probe(path).map([](const struct stat& info) {
    const auto since =
        std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
    return platform::text::Date(std::chrono::duration_cast<platform::text::Date::duration>(since));
  });
}

Result<void> createParentDirectories(const std::filesystem::path& path) {
  const std::filesystem::path parent = path.parent_path();
  if (parent.empty() || platform::files::fileExists(parent)) return Result<void>::success();
  // With an error code passed in, filesystem failures come back as a value instead of an
  // exception.
  std::error_code error;
  std::filesystem::create_directories(parent, error);
  if (error) {
    return Result<void>::failure(platform::files::posixError(error.value(), "Create", parent));
  }
  return Result<void>::success();
}

}  // namespace sharedappkit
