#pragma once

#include <filesystem>
#include <system_error>

#include "platform/core/Error.h"

namespace translationkit::detail {

// The file manager's error for a failed system call on `path`: a missing
// item, a refused one, or the system's own message.
platform::Error fileErrorFromErrno(int error, const std::filesystem::path& path);
platform::Error fileErrorFromErrorCode(const std::error_code& error,
                                       const std::filesystem::path& path);

}  // namespace translationkit::detail
