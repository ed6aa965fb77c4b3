#include "TranslationKit/LanguagePacks/detail/PackErrors.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/files/FileError.h"

namespace translationkit::detail {

platform::Error fileErrorFromErrno(int error, const std::filesystem::path& path) {
  using platform::files::FileErrorCode;
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return platform::files::fileError(FileErrorCode::fileNoSuchFile, path);
    case EACCES:
    case EPERM:
      return platform::files::fileError(FileErrorCode::fileReadNoPermission, path);
    default:
      return platform::Error(std::string(std::generic_category().name()), error,
                             std::strerror(error) + std::string(": ") + path.string());
  }
}

platform::Error fileErrorFromErrorCode(const std::error_code& error,
                                       const std::filesystem::path& path) {
  return fileErrorFromErrno(error.value(), path);
}

}  // namespace translationkit::detail
