/*
 * Turns failures of file operations into errors that carry a platform code and the path concerned,
 * and answers simple questions about a path by asking the kernel. Errno values with a matching
 * code go through `fileError`; the others keep their number and the system's text. `fileErrorCode`
 * later reads the code back out. Nothing is stored between calls, so their order is free.
 */
#include "platform/files/FileError.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace platform::files {

std::string FileError::errorMessage() const {
  switch (code) {
    case FileErrorCode::fileNoSuchFile:
    case FileErrorCode::fileReadNoSuchFile:
      return "The file doesn't exist.";
    case FileErrorCode::fileReadNoPermission:
      return "You don't have permission to view the file.";
    case FileErrorCode::fileReadInvalidFileName:
      return "The file name is invalid.";
    case FileErrorCode::fileReadTooLarge:
      return "The file is too large.";
    case FileErrorCode::fileWriteFileExists:
      return "The file couldn't be saved because a file with the same name already exists.";
  }
  return "The file couldn't be opened.";
}

Error fileError(FileErrorCode code, const std::filesystem::path& path) {
  Error error = Error::from(FileError{code});
  error.setUserInfo(std::string(FileError::filePathKey), path.string());
  return error;
}

Error fileErrorFromErrno(int errorNumber, const std::filesystem::path& path) {
  switch (errorNumber) {
    // ENOTDIR means that a parent in the path is no folder: with a plain file `/a/f`, asking for
    // `/a/f/x` ends here, and `x` cannot exist.
    case ENOENT:
    case ENOTDIR:
      return fileError(FileErrorCode::fileNoSuchFile, path);
    case EACCES:
    case EPERM:
      return fileError(FileErrorCode::fileReadNoPermission, path);
    case EEXIST:
    case ENOTEMPTY:
      return fileError(FileErrorCode::fileWriteFileExists, path);
    default:
      return Error(std::string(std::generic_category().name()), errorNumber,
                   std::strerror(errorNumber) + std::string(": ") + path.string());
  }
}

const FileErrorCode* fileErrorCode(const Error& error) {
  const FileError* kind = error.as<FileError>();
  // The pointer is to a field of the FileError that `as` found, so it lasts no longer than that
  // object.
  return kind == nullptr ? nullptr : &kind->code;
}

bool fileExists(const std::filesystem::path& path) {
  // A failed stat counts as absence whatever its errno, so an item behind a folder the user may
  // not search is also reported as not existing.
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

bool isReadableFile(const std::filesystem::path& path) { return ::access(path.c_str(), R_OK) == 0; }

bool isWritableFile(const std::filesystem::path& path) { return ::access(path.c_str(), W_OK) == 0; }

}  // namespace platform::files
