#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/Url.h"

namespace foundationkit {

// `fileName` in the program's caches folder, inside the given subfolders in
// order (each made when missing); the file itself is neither made nor
// checked. Names come from requests, so each must be a plain name: an empty
// one, "." or "..", or one holding "/" or NUL gives none and makes nothing,
// and every result lies under the caches folder. None also when a folder
// cannot be made.
std::optional<std::filesystem::path> cachedFileURL(
    std::string_view fileName, const std::optional<std::vector<std::string>>& subDirectories);

// The URL's path when it is a file URL (percent-escapes decoded), else none.
std::optional<std::string> filePath(const platform::net::Url& url);

}  // namespace foundationkit
