#pragma once

#include <cstdint>
#include <filesystem>

#include "SharedAppKit/Zip/ZipTypes.h"
#include "platform/text/DateParsing.h"

// What an entry is made from: an item on disk, described by `lstat` so that
// a symbolic link is described itself. Each probe first requires an item at
// the path by the file-exists test, which follows links, so a dangling link
// fails with `fileReadNoSuchFile` naming the path.
namespace sharedappkit {

platform::Result<EntryType> entryType(const std::filesystem::path& path);

// A link's size is the length of its target path. An item of 4 GiB or more
// does not fit the 32-bit size fields of the headers and is refused with
// `fileReadTooLarge`.
platform::Result<std::uint32_t> fileSize(const std::filesystem::path& path);

// Kept to the nanosecond.
platform::Result<platform::text::Date> modificationDate(const std::filesystem::path& path);

// Makes the folder that would hold `path`, with its missing parents.
platform::Result<void> createParentDirectories(const std::filesystem::path& path);

}  // namespace sharedappkit
