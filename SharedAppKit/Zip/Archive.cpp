/*
 * Opens ZIP archives, locates their end record and walks their central directory. Opening reads
 * the end record once and keeps it; iterators copy it and then read one entry at a time through
 * readEntryAt, which pairs each central header with its local header. Lookup by path is such a
 * walk from the start, so its cost grows with the number of entries. All reads share one FILE and
 * its position, which is why each routine seeks before it reads.
 */
#include "SharedAppKit/Zip/Archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "SharedAppKit/Zip/ChunkIO.h"
#include "SharedAppKit/Zip/ItemProbes.h"
#include "SharedAppKit/Zip/detail/LittleEndian.h"
#include "SharedAppKit/Zip/detail/Posix.h"
#include "platform/files/FileError.h"
#include "platform/text/Normalize.h"

namespace sharedappkit {

namespace {

// The comment length in an end record is 16 bits wide, so a record takes at most 22 + 65,535 =
// 65,557 bytes, which this window covers.
constexpr std::size_t endRecordWindow = 65999;

using detail::seekTo;

// Reads on from the current position, so it supplies the variable-length fields only while the
// file stands just behind the fixed part of a header.
ReadRest restFrom(std::FILE* file) {
  return [file](std::size_t count) { return readBytes(count, file); };
}

// A new, empty archive: only an end record. O_EXCL so that nothing already
// at the path, a dangling link included, is written through.
bool createEmptyArchive(const std::filesystem::path& url) {
  const int fd = ::open(url.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const Bytes bytes = EndOfCentralDirectoryRecord{}.serializedData();
  const bool written =
      ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  // Closing comes first in the condition so that the descriptor is released even after a short
  // write, which counts as failure.
  return ::close(fd) == 0 && written;
}

}  // namespace

std::optional<Archive::AccessMode> Archive::accessModeFromRaw(std::uintptr_t raw) {
  if (raw > 2) return std::nullopt;
  return static_cast<AccessMode>(raw);
}

std::optional<EndOfCentralDirectoryRecord> findEndOfCentralDirectoryRecord(std::FILE* file) {
  struct stat info;
  if (::fstat(::fileno(file), &info) != 0) return std::nullopt;
  const auto size = static_cast<std::uint64_t>(info.st_size);
  // Also keeps the subtraction that sets the scan's starting point from wrapping below zero.
  if (size < EndOfCentralDirectoryRecord::fixedSize) return std::nullopt;
  // One read of the whole window; scanning it backwards finds the same first
  // signature as probing the file position by position.
  const std::size_t window =
      static_cast<std::size_t>(std::min<std::uint64_t>(size, endRecordWindow));
  if (!seekTo(file, size - window)) return std::nullopt;
  platform::Result<Bytes> tail = readBytes(window, file);
  if (tail.isFailure() || tail.successValue().size() != window) return std::nullopt;
  const Bytes& bytes = tail.successValue();
  // Starts at the last position where a whole fixed part fits. The index is unsigned, so the loop
  // ends by the test at its bottom instead of a condition here. In an empty archive of 22 bytes
  // the window is 22 and only position 0 is probed.
  for (std::size_t at = window - EndOfCentralDirectoryRecord::fixedSize;; --at) {
    if (detail::le32(bytes, at) == EndOfCentralDirectoryRecord::signature) {
      std::span<const std::uint8_t> all(bytes);
      const std::size_t restStart = at + EndOfCentralDirectoryRecord::fixedSize;
      // The signature nearest the end decides: if this record does not parse, the result is absent
      // and the scan does not go on to earlier ones.
      return EndOfCentralDirectoryRecord::parse(
          all.subspan(at, EndOfCentralDirectoryRecord::fixedSize), [&](std::size_t count) {
            // A stated comment length that runs past the end of the file yields only the bytes
            // there are; parse sees the shorter result.
            const std::size_t n = std::min(count, bytes.size() - restStart);
            return platform::Result<Bytes>::success(
                Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(restStart),
                      bytes.begin() + static_cast<std::ptrdiff_t>(restStart + n)));
          });
    }
    if (at == 0) break;
  }
  return std::nullopt;
}

std::shared_ptr<Archive> Archive::open(const std::filesystem::path& url, AccessMode mode,
                                       std::optional<std::string> preferredEncoding) {
  const char* fopenMode = "rb+e";
  switch (mode) {
    case AccessMode::create:
      // The file has to exist before fopen, since "rb+" does not create one.
      if (platform::files::fileExists(url) || !createEmptyArchive(url)) return nullptr;
      break;
    case AccessMode::read:
      if (!platform::files::fileExists(url) || !platform::files::isReadableFile(url)) {
        return nullptr;
      }
      fopenMode = "rbe";
      break;
    case AccessMode::update:
      if (!platform::files::isWritableFile(url)) return nullptr;
      break;
  }
  std::FILE* file = std::fopen(url.c_str(), fopenMode);
  if (file == nullptr) return nullptr;
  std::optional<EndOfCentralDirectoryRecord> record = findEndOfCentralDirectoryRecord(file);
  if (!record || (mode != AccessMode::read && !seekTo(file, 0))) {
    // Until the Archive exists nothing else owns the stream, so it is closed by hand here;
    // afterwards the destructor does it.
    std::fclose(file);
    return nullptr;
  }
  std::setvbuf(file, nullptr, _IOFBF, defaultReadChunkSize);
  // The constructor is private, which rules out make_shared. Iterators rely on shared ownership
  // through shared_from_this.
  return std::shared_ptr<Archive>(
      new Archive(url, mode, std::move(preferredEncoding), file, std::move(*record)));
}

Archive::Archive(std::filesystem::path url, AccessMode mode, std::optional<std::string> encoding,
                 std::FILE* file, EndOfCentralDirectoryRecord record)
    : url_(std::move(url)),
      accessMode_(mode),
      preferredEncoding_(std::move(encoding)),
      file_(file),
      endRecord_(std::move(record)) {}

Archive::~Archive() {
  if (file_ != nullptr) std::fclose(file_);
}

// Writes nextOffset only after both headers have parsed. The walk depends on this: an unchanged
// offset tells it that the record could not be read.
std::optional<Entry> Archive::readEntryAt(std::uint64_t centralOffset, std::uint64_t& nextOffset) {
  if (!seekTo(file_, centralOffset)) return std::nullopt;
  platform::Result<Bytes> fixed = readBytes(Entry::CentralDirectoryStructure::fixedSize, file_);
  if (fixed.isFailure()) return std::nullopt;
  auto central = Entry::CentralDirectoryStructure::parse(fixed.successValue(), restFrom(file_));
  if (!central) return std::nullopt;

  const std::uint64_t localOffset = central->relativeOffsetOfLocalHeader;
  if (!seekTo(file_, localOffset)) return std::nullopt;
  platform::Result<Bytes> localFixed = readBytes(Entry::LocalFileHeader::fixedSize, file_);
  if (localFixed.isFailure()) return std::nullopt;
  auto local = Entry::LocalFileHeader::parse(localFixed.successValue(), restFrom(file_));
  if (!local) return std::nullopt;

  std::optional<Entry::DataDescriptor> descriptor;
  // Bit 3 says that a data descriptor follows the data. With the local header at 0, a name of 5
  // bytes, no extra field and 100 stored bytes, it is looked for at 0 + 30 + 5 + 100 = 135. If it
  // cannot be read, the descriptor stays absent and Entry::make gets the entry without it.
  if (central->generalPurposeBitFlag & 0x0008) {
    const std::uint64_t at =
        localOffset + Entry::LocalFileHeader::fixedSize + local->fileNameLength +
        local->extraFieldLength +
        (central->compressionMethod == 0 ? central->uncompressedSize : central->compressedSize);
    if (seekTo(file_, at)) {
      platform::Result<Bytes> bytes = readBytes(16, file_);
      if (bytes.isSuccess()) descriptor = Entry::DataDescriptor::parse(bytes.successValue());
    }
  }
  nextOffset = centralOffset + Entry::CentralDirectoryStructure::fixedSize +
               central->fileNameLength + central->extraFieldLength + central->fileCommentLength;
  return Entry::make(std::move(*central), std::move(*local), std::move(descriptor));
}

// Holding the shared pointer keeps the file open while the iterator lives. record_ must stay
// declared before nextOffset_, which is initialized from it.
Archive::Iterator::Iterator(std::shared_ptr<Archive> archive)
    : archive_(std::move(archive)),
      record_(archive_->endRecord_),
      nextOffset_(record_.offsetToStartOfCentralDirectory) {}

void Archive::Iterator::start() const {
  if (started_) return;
  started_ = true;
  step();
}

// Clears current_ first, so each early return leaves the iterator equal to the end sentinel. The
// entry count in the end record bounds the walk, whatever bytes follow the last header.
void Archive::Iterator::step() const {
  current_.reset();
  if (delivered_ >= record_.totalNumberOfEntriesInCentralDirectory) return;
  std::uint64_t next = nextOffset_;
  // A header that does not parse leaves the counters as they are; either way
  // the walk ends at the first entry that is not formed.
  std::optional<Entry> entry = archive_->readEntryAt(nextOffset_, next);
  if (next == nextOffset_) return;
  nextOffset_ = next;
  ++delivered_;
  current_ = std::move(entry);
}

Archive::Iterator Archive::begin() { return Iterator(shared_from_this()); }

// Returns a copy of the first match, so with duplicate names the later entries cannot be reached
// this way.
std::optional<Entry> Archive::operator[](std::string_view path) {
  for (const Entry& entry : *this) {
    const std::string name = preferredEncoding_ ? entry.path(*preferredEncoding_) : entry.path();
    if (platform::text::equalsCanonically(name, path)) return entry;
  }
  return std::nullopt;
}

// Returns -1 when the item's type or size cannot be found out. A directory counts as one unit
// because it has no bytes to count.
std::int64_t Archive::totalUnitCountForAddingItem(const std::filesystem::path& url) const {
  platform::Result<EntryType> type = entryType(url);
  if (type.isFailure()) return -1;
  if (type.successValue() == EntryType::directory) return 1;
  platform::Result<std::uint32_t> size = fileSize(url);
  return size.isSuccess() ? size.successValue() : -1;
}

std::int64_t Archive::totalUnitCountForReading(const Entry& entry) const {
  if (entry.type() == EntryType::directory) return 1;
  return static_cast<std::int64_t>(entry.uncompressedSize());
}

std::int64_t Archive::totalUnitCountForRemoving(const Entry& entry) const {
  // A damaged archive may make this wrap; it is a count for a progress bar.
  return static_cast<std::uint32_t>(endRecord_.offsetToStartOfCentralDirectory -
                                    static_cast<std::uint32_t>(entry.localRecordSize()));
}

// Moves the shared file position when the entry has a descriptor, so a caller in the middle of a
// read or write has to seek again afterwards.
std::uint64_t Archive::storedRecordSize(const Entry& entry) {
  const Entry::LocalFileHeader& local = entry.localFileHeader;
  const std::uint64_t dataLength =
      local.compressionMethod != 0 ? entry.compressedSize() : entry.uncompressedSize();
  std::uint64_t size = Entry::LocalFileHeader::fixedSize + local.fileNameLength +
                       local.extraFieldLength + dataLength;
  if (!entry.dataDescriptor) return size;
  // The walk read the descriptor where the central sizes put it.
  const auto& central = entry.centralDirectoryStructure;
  const std::uint64_t at =
      central.relativeOffsetOfLocalHeader + Entry::LocalFileHeader::fixedSize +
      local.fileNameLength + local.extraFieldLength +
      (central.compressionMethod == 0 ? central.uncompressedSize : central.compressedSize);
  // A descriptor is a checksum and two sizes of 4 bytes each, with an optional signature of 4
  // more. For data ending at 135 in a record that starts at 0, the result is 147 without the
  // signature and 151 with it. If the word cannot be read, 12 stands.
  std::uint64_t descriptorLength = 12;
  if (seekTo(file_, at)) {
    platform::Result<Bytes> word = readBytes(4, file_);
    if (word.isSuccess() && word.successValue().size() == 4 &&
        detail::le32(word.successValue(), 0) == Entry::DataDescriptor::signature) {
      descriptorLength = 16;
    }
  }
  return at - central.relativeOffsetOfLocalHeader + descriptorLength;
}

}  // namespace sharedappkit
