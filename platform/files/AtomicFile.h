#pragma once

#include <filesystem>
#include <string_view>

#include "platform/core/Result.h"

namespace platform::files {

// Writes `bytes` to a new file beside `path` and renames it over `path`, so
// that a reader sees the old file or the whole new one, never a part. The
// folder must exist; on failure nothing is left behind and an existing file
// stays as it was. The new file gets mode 0600.
Result<void> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// Removes a file, or a folder with everything in it; nothing there is no
// error.
Result<void> removeItemIfPresent(const std::filesystem::path& path);

}  // namespace platform::files
