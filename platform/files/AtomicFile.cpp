/*
 * Replaces a file through a temporary sibling and removes files or folder trees, giving system
 * errors back as failed Results. The write creates, fills, syncs, closes and renames in that
 * order; a step that fails after creation unlinks the temporary, and errors name the target path.
 */
#include "platform/files/AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "platform/files/RotatingFile.h"

namespace platform::files {

Result<void> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  // The temporary lies in the target's folder because rename works only within one file system. A
  // target "a.json" gives the pattern ".a.json.XXXXXX".
  std::string pattern = (folder / ("." + path.filename().string())).string();
  // The name of the temporary file must stay a valid name however long the
  // target's is.
  if (path.filename().string().size() > 200) pattern = (folder / ".partial").string();
  pattern += ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return Result<void>::failure(posixError(errno, "create", path));
  const std::filesystem::path temporary(name.data());
  auto fail = [&](const char* operation) {
    // Saved first, since close and unlink may overwrite errno.
    const int error = errno;
    ::close(fd);
    ::unlink(temporary.c_str());
    return Result<void>::failure(posixError(error, operation, path));
  };
  if (!writeAll(fd, bytes)) return fail("write");
  // Without the sync before the rename, a crash could leave the target's name on incomplete
  // contents.
  if (::fsync(fd) != 0) return fail("sync");
  // From here on fail must not be used, as it would close fd a second time.
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return Result<void>::failure(posixError(error, "close", path));
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return Result<void>::failure(posixError(error, "rename", path));
  }
  return Result<void>::success();
}

Result<void> removeItemIfPresent(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::remove_all(path, error);
  if (error && error != std::errc::no_such_file_or_directory)
    return Result<void>::failure(posixError(error.value(), "remove", path));
  return Result<void>::success();
}

}  // namespace platform::files
