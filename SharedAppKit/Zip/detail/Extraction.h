#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "SharedAppKit/Zip/Archive.h"

// Making an entry's item by descriptor: the item `name` directly under an
// open folder, created with O_EXCL and O_NOFOLLOW so that nothing already on
// disk, a link included, is written through.
namespace sharedappkit::detail {

struct ExtractOptions {
  // Output beyond this many bytes fails with `invalidEntrySize` at once.
  std::optional<std::uint64_t> outputLimit;
  // Directory permissions and times are left for the caller to set last.
  bool deferDirectoryAttributes = false;
};

struct Extracted {
  std::uint32_t checksum = 0;
  std::uint64_t size = 0;  // bytes delivered, for files and links
};

platform::Result<Extracted> extractAt(Archive& archive, const Entry& entry, int parentFd,
                                      const std::string& name,
                                      const std::filesystem::path& shownPath,
                                      std::uint32_t bufferSize, platform::Progress* progress,
                                      const ExtractOptions& options);

// The entry's permission bits (never set-id or sticky) and time on the
// directory `name`, which must not be a link.
platform::Result<void> applyDirectoryAttributes(int parentFd, const std::string& name,
                                                const Entry& entry,
                                                const std::filesystem::path& shownPath);

}  // namespace sharedappkit::detail
