/*
 * Turns a downloaded archive into files in two steps, so that the archive may be deleted between
 * them. prepareUnpack does the work that needs the archive's path and leaves an open stream in
 * PreparedUnpack. extractArchive then spends that stream, writing below a folder within limits the
 * caller passes in.
 */
#include "TranslationKit/LanguagePacks/PackUnpack.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "FoundationKit/Configuration/Configuration.h"
#include "TranslationKit/LanguagePacks/PackFileHelpers.h"
#include "TranslationKit/LanguagePacks/detail/PackErrors.h"
#include "platform/files/Files.h"

namespace translationkit {
namespace {

// Zero is kept as a real bound, while a missing, fractional, textual or negative value counts as
// absent: 0 stays 0, but -1 for maxEntries ends as 256.
std::optional<uint64_t> configuredCount(const std::string& path) {
  const nlohmann::json* value = foundationkit::Configuration::current()->value(path);
  if (value == nullptr || !value->is_number_integer()) return std::nullopt;
  const auto count = value->get<int64_t>();
  if (count < 0) return std::nullopt;
  return static_cast<uint64_t>(count);
}

}  // namespace

foundationkit::TarReader::Limits unpackLimits(const std::string& settingsPrefix) {
  foundationkit::TarReader::Limits limits;
  limits.maxBytes =
      configuredCount(settingsPrefix + ".maxUnpackedBytes").value_or(kDefaultMaxUnpackedBytes);
  limits.maxEntries = configuredCount(settingsPrefix + ".maxEntries").value_or(kDefaultMaxEntries);
  return limits;
}

PreparedUnpack prepareUnpack(const std::filesystem::path& archive,
                             const std::filesystem::path& packsDirectory) {
  // EIO stands in when errno is 0, since an error built from 0 would describe success.
  if (!platform::files::makeFolder(packsDirectory))
    throw detail::fileErrorFromErrno(errno != 0 ? errno : EIO, packsDirectory);
  PreparedUnpack prepared;
  prepared.temporaryFolder = createUniqueTemporaryDirectoryURL();
  // The descriptor keeps the file readable after the download client
  // removes it.
  const int fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw detail::fileErrorFromErrno(errno, archive);
  prepared.stream = std::make_unique<foundationkit::GzipStream>(fd);
  return prepared;
}

void extractArchive(PreparedUnpack& prepared, const std::filesystem::path& into,
                    const foundationkit::TarReader::Limits& limits) {
  // Leaves `prepared.stream` null, so one PreparedUnpack serves one extraction; temporaryFolder
  // stays set for the later move.
  foundationkit::TarReader reader(std::move(prepared.stream));
  reader.writeToURL(into, limits);
}

}  // namespace translationkit
