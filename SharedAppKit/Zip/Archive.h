#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "SharedAppKit/Zip/Entry.h"
#include "SharedAppKit/Zip/Records.h"
#include "SharedAppKit/Zip/ZipTypes.h"
#include "platform/core/Progress.h"
#include "platform/core/Result.h"

namespace sharedappkit {

inline constexpr std::uint32_t defaultReadChunkSize = 16384;
inline constexpr std::uint32_t defaultWriteChunkSize = 16384;

// A ZIP archive file, open for its whole life. Reading walks the central
// directory afresh each time; writing grows the file in place; removal
// rewrites it beside the old one and renames it over. One thread at a time.
class Archive : public std::enable_shared_from_this<Archive> {
 public:
  using EndOfCentralDirectoryRecord = sharedappkit::EndOfCentralDirectoryRecord;

  enum class AccessMode : std::uintptr_t { create = 0, read = 1, update = 2 };
  static std::optional<AccessMode> accessModeFromRaw(std::uintptr_t raw);

  struct ArchiveError {
    enum Code : std::int64_t {
      unreadableArchive = 0,
      unwritableArchive,
      invalidEntryPath,
      invalidCompressionMethod,
      invalidStartOfCentralDirectoryOffset,
      missingEndOfCentralDirectoryRecord,
      cancelledOperation,
      // Damaged or hostile archives, and the limits of the format.
      invalidCRC32,
      invalidEntrySize,
      unsupportedEntry,
      overlappingEntries,
      entryNotFound,
      limitExceeded,
    };
    static constexpr std::string_view errorDomain = "SharedAppKit.Archive.ArchiveError";
    Code code = unreadableArchive;
    std::int64_t errorCode() const { return code; }
    friend bool operator==(const ArchiveError&, const ArchiveError&) = default;
  };

  // Null when the file cannot be opened in `mode` or holds no valid end
  // record. `create` refuses a path where anything exists and otherwise
  // writes an empty archive of 22 bytes. `preferredEncoding` is a converter
  // name used for lookups by path instead of each name's own flag.
  static std::shared_ptr<Archive> open(const std::filesystem::path& url, AccessMode mode,
                                       std::optional<std::string> preferredEncoding = {});
  ~Archive();
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  const std::filesystem::path& url() const { return url_; }
  AccessMode accessMode() const { return accessMode_; }
  const EndOfCentralDirectoryRecord& endOfCentralDirectoryRecord() const { return endRecord_; }

  // A walk over the entries in central-directory order, on the end record
  // as it was when the walk began. It ends silently at the first record that
  // does not parse and at an encrypted or ZIP64 entry.
  class Iterator {
   public:
    using value_type = Entry;
    using difference_type = std::ptrdiff_t;
    const Entry& operator*() const {
      start();
      return *current_;
    }
    const Entry* operator->() const { return &**this; }
    Iterator& operator++() {
      start();
      step();
      return *this;
    }
    void operator++(int) { ++*this; }
    friend bool operator==(const Iterator& it, std::default_sentinel_t) {
      it.start();
      return !it.current_;
    }

   private:
    friend class Archive;
    explicit Iterator(std::shared_ptr<Archive> archive);
    // The first entry is read when it is first asked for, not when the
    // iterator is made.
    void start() const;
    void step() const;

    std::shared_ptr<Archive> archive_;
    EndOfCentralDirectoryRecord record_;
    mutable bool started_ = false;
    mutable std::uint32_t delivered_ = 0;
    mutable std::uint64_t nextOffset_ = 0;
    mutable std::optional<Entry> current_;
  };
  Iterator begin();
  std::default_sentinel_t end() { return {}; }

  // The first entry whose name equals `path` under canonical equivalence.
  std::optional<Entry> operator[](std::string_view path);

  std::int64_t totalUnitCountForAddingItem(const std::filesystem::path& url) const;
  std::int64_t totalUnitCountForReading(const Entry& entry) const;
  std::int64_t totalUnitCountForRemoving(const Entry& entry) const;

  // Adds the item at `relativeTo / path`: a file, a directory (named with a
  // trailing "/") or a symbolic link (stored as its target).
  platform::Result<void> addEntry(std::string path, const std::filesystem::path& relativeTo,
                                  CompressionMethod compressionMethod = CompressionMethod::none,
                                  std::uint32_t bufferSize = defaultWriteChunkSize,
                                  platform::Progress* progress = nullptr);
  // Adds one entry whose data `provider` supplies. Any failure rolls the
  // file back to exactly what it was.
  platform::Result<void> addEntry(std::string path, EntryType type, std::uint32_t uncompressedSize,
                                  platform::text::Date modified,
                                  std::optional<std::uint16_t> permissions,
                                  CompressionMethod compressionMethod, std::uint32_t bufferSize,
                                  platform::Progress* progress, const ChunkProvider& provider);
  // Rewrites the archive without `entry`; the archive's file is untouched
  // until the new one is renamed over it.
  platform::Result<void> remove(const Entry& entry, std::uint32_t bufferSize = defaultReadChunkSize,
                                platform::Progress* progress = nullptr);

  // Hands the entry's uncompressed data to `consumer`; returns its CRC-32
  // (0 for a directory) for the caller to compare.
  platform::Result<std::uint32_t> extract(const Entry& entry, std::uint32_t bufferSize,
                                          platform::Progress* progress,
                                          const ChunkConsumer& consumer);
  // Makes the entry's item at `to`, with the entry's permission bits (never
  // set-id or sticky) and time; a link gets only its time, set on the link.
  platform::Result<std::uint32_t> extract(const Entry& entry, const std::filesystem::path& to,
                                          std::uint32_t bufferSize = defaultReadChunkSize,
                                          platform::Progress* progress = nullptr);

  // While a batch is open, additions keep the central directory in memory
  // and leave it unwritten; closing the batch writes it with the end record.
  // The file then holds what the same additions one by one would leave.
  void beginBatch();
  platform::Result<void> endBatch();

  // Where the entry's record really ends: its local header, data and a
  // descriptor of 12 or 16 bytes as the file holds it.
  std::uint64_t storedRecordSize(const Entry& entry);

 private:
  friend class ArchiveAccess;
  Archive(std::filesystem::path url, AccessMode mode, std::optional<std::string> encoding,
          std::FILE* file, EndOfCentralDirectoryRecord record);
  std::optional<Entry> readEntryAt(std::uint64_t centralOffset, std::uint64_t& nextOffset);

  std::filesystem::path url_;
  AccessMode accessMode_;
  std::optional<std::string> preferredEncoding_;
  std::FILE* file_ = nullptr;
  EndOfCentralDirectoryRecord endRecord_;
  bool batching_ = false;
  Bytes batchDirectory_;
};

// The end record found by the first signature within the last 65,999 bytes
// of `file`, or absent.
std::optional<EndOfCentralDirectoryRecord> findEndOfCentralDirectoryRecord(std::FILE* file);

}  // namespace sharedappkit
