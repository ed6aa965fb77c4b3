#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/core/Error.h"

// The file errors of the platform's file manager, with the platform's codes,
// so that callers can tell a missing item from a refused name or an item
// that is already there.
namespace platform::files {

enum class FileErrorCode : int64_t {
  fileNoSuchFile = 4,
  fileReadNoPermission = 257,
  fileReadInvalidFileName = 258,
  fileReadNoSuchFile = 260,
  fileReadTooLarge = 263,
  fileWriteFileExists = 516,
};

struct FileError {
  static constexpr std::string_view errorDomain = "NSCocoaErrorDomain";
  // The user-info key under which the path concerned is kept.
  static constexpr std::string_view filePathKey = "NSFilePath";

  FileErrorCode code = FileErrorCode::fileNoSuchFile;

  int64_t errorCode() const { return static_cast<int64_t>(code); }
  std::string errorMessage() const;
  friend bool operator==(const FileError&, const FileError&) = default;
};

// An error of `code` naming `path`; `as<FileError>()` gives the code back.
Error fileError(FileErrorCode code, const std::filesystem::path& path);

// The error of a failed system call on `path`: a missing item, a refused
// one, an item already there, or the system's own message (the errno value
// as the code).
Error fileErrorFromErrno(int errorNumber, const std::filesystem::path& path);

// The code of a file error, or absent for an error of another kind.
const FileErrorCode* fileErrorCode(const Error& error);

// The file manager's tests. `fileExists` follows symbolic links, so a
// dangling link does not exist; the other two ask the kernel for access as
// the running user.
bool fileExists(const std::filesystem::path& path);
bool isReadableFile(const std::filesystem::path& path);
bool isWritableFile(const std::filesystem::path& path);

}  // namespace platform::files
