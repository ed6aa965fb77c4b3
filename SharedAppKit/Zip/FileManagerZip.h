#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "SharedAppKit/Zip/Archive.h"

// The file-level face of the archive code: a file or a folder tree packed
// into a new archive, and every entry of an archive unpacked below a folder.
namespace sharedappkit {

// Packs `source` into a new archive at `destination`. A folder's contents
// are stored below its own name with `shouldKeepParent`, else at the top;
// the folder itself gets no entry. A failure leaves the archive with the
// entries added before it.
platform::Result<void> zipItem(const std::filesystem::path& source,
                               const std::filesystem::path& destination,
                               bool shouldKeepParent = false,
                               CompressionMethod compressionMethod = CompressionMethod::none,
                               platform::Progress* progress = nullptr);

// Unpacks every entry below `destination`: directories, then files, then
// links. Refuses archives it cannot read whole, entries whose records
// overlap, names that leave the destination or pass through a link on disk,
// and data whose size or CRC-32 disagree with the entry (removing that
// entry's partial item). What was extracted before a failure stays.
platform::Result<void> unzipItem(const std::filesystem::path& archive,
                                 const std::filesystem::path& destination,
                                 platform::Progress* progress = nullptr,
                                 std::optional<std::string> preferredEncoding = {});

// Whether `url` lies inside `directory`, by their standardised paths ("."
// and ".." resolved, links not): the directory's own path counts only with
// its trailing "/".
bool isContained(const std::filesystem::path& url, const std::filesystem::path& directory);

// Every item below `directory` as a relative path: pre-order, siblings in
// directory order, links not followed.
platform::Result<std::vector<std::string>> subpathsOfDirectory(
    const std::filesystem::path& directory);

}  // namespace sharedappkit
