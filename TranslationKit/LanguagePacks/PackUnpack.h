#pragma once

// Unpacking a downloaded pack archive (a gzip-compressed tar) into a private
// temporary folder and moving it into place. Every archive comes from
// outside: names that would leave the folder are skipped, links are never
// followed, and the bytes and entries written are bounded.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "FoundationKit/Archives/GzipStream.h"
#include "FoundationKit/Archives/TarReader.h"

namespace translationkit {

// The bounds of one extraction: "<prefix>.maxUnpackedBytes" and
// "<prefix>.maxEntries" of the configuration, else 1 GiB and 256 entries.
foundationkit::TarReader::Limits unpackLimits(const std::string& settingsPrefix);

inline constexpr uint64_t kDefaultMaxUnpackedBytes = uint64_t{1} << 30;
inline constexpr uint64_t kDefaultMaxEntries = 256;

// What is made while the downloaded file can still be read: the packs
// directory, a fresh temporary folder, and a stream over the file that
// keeps reading after the file is gone.
struct PreparedUnpack {
  std::filesystem::path temporaryFolder;
  std::unique_ptr<foundationkit::GzipStream> stream;
};

// Makes `packsDirectory` (and its parents), a unique temporary folder, and
// opens `archive`. Throws the file system's or the stream's error.
PreparedUnpack prepareUnpack(const std::filesystem::path& archive,
                             const std::filesystem::path& packsDirectory);

// Writes the archive's entries below `into` (inside the temporary folder)
// within `limits`; throws the reader's error.
void extractArchive(PreparedUnpack& prepared, const std::filesystem::path& into,
                    const foundationkit::TarReader::Limits& limits);

}  // namespace translationkit
