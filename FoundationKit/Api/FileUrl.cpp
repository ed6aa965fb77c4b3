/*
 * Builds paths under the caches folder from checked names, and reads the decoded path out of file
 * URLs.
 */
#include "FoundationKit/Api/FileUrl.h"

#include "platform/files/Files.h"
#include "platform/net/PercentEncoding.h"

namespace foundationkit {
namespace {

// Refusing "/" also matters for joining: appending an absolute path such as "/tmp" with operator/=
// would replace the folder built so far.
bool isPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

std::optional<std::filesystem::path> cachedFileURL(
    std::string_view fileName, const std::optional<std::vector<std::string>>& subDirectories) {
  if (!isPlainName(fileName)) return std::nullopt;
  // All names are checked before any folder is made, so {"fine", "."} leaves no "fine" behind.
  if (subDirectories)
    for (const std::string& name : *subDirectories)
      if (!isPlainName(name)) return std::nullopt;
  std::optional<std::filesystem::path> folder = platform::files::caches();
  if (!folder) return std::nullopt;
  if (subDirectories)
    for (const std::string& name : *subDirectories) *folder /= name;
  if (!platform::files::makeFolder(*folder)) return std::nullopt;
  return *folder / std::string(fileName);
}

std::optional<std::string> filePath(const platform::net::Url& url) {
  if (url.scheme() != "file") return std::nullopt;
  return platform::net::percentDecode(url.path());
}

}  // namespace foundationkit
