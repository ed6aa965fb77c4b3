/*
 * Adds entries to an archive file and removes them. An add writes the entry over the old central
 * directory, which has been saved in memory, then puts directory and end record behind it; on
 * failure the file is cut back and the saved bytes are restored. A batch holds the directory in
 * memory between adds and writes it once at the end. A removal copies the remaining entries into a
 * temporary file and renames that over the archive. The stream and endRecord_ must agree, because
 * the record's directory offset decides where the next write goes.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "SharedAppKit/Zip/Archive.h"
#include "SharedAppKit/Zip/ChunkIO.h"
#include "SharedAppKit/Zip/Crc32.h"
#include "SharedAppKit/Zip/DeflateStream.h"
#include "SharedAppKit/Zip/ItemProbes.h"
#include "SharedAppKit/Zip/MsDosTime.h"
#include "SharedAppKit/Zip/detail/LittleEndian.h"
#include "SharedAppKit/Zip/detail/Posix.h"
#include "platform/files/FileError.h"
#include "platform/files/RotatingFile.h"

namespace sharedappkit {

namespace {

using platform::Error;
using platform::Result;
using platform::files::FileErrorCode;
using ArchiveError = Archive::ArchiveError;

// High byte 3 is the Unix host, low byte 21 stands for version 2.1. The host tells readers to find
// a Unix mode in the upper half of the external attributes.
constexpr std::uint16_t unixHostVersion21 = 0x0315;
constexpr std::uint32_t typeFile = 0100000;
constexpr std::uint32_t typeDirectory = 0040000;
constexpr std::uint32_t typeSymlink = 0120000;

using detail::archiveError;
using detail::isCancelled;
using detail::seekTo;

Result<void> writeAll(std::span<const std::uint8_t> bytes, std::FILE* file) {
  Result<std::size_t> written = writeBytes(bytes, file);
  if (written.isFailure()) return Result<void>::failure(written.failureError());
  return Result<void>::success();
}

// For deflate, written is the compressed length. An entry with no stored data keeps the zeros, and
// 0 is also the CRC-32 of empty input.
struct Stored {
  std::uint64_t written = 0;
  std::uint32_t checksum = 0;
};

// Writes an entry's data behind its local header. Counts what the provider
// really supplied: a source that shrinks or grows meanwhile must not give an
// entry whose sizes disagree with its data.
Result<Stored> storeEntryData(std::FILE* file, EntryType type, CompressionMethod method,
                              std::uint32_t size, std::uint32_t bufferSize,
                              platform::Progress* progress, const ChunkProvider& provider) {
  using R = Result<Stored>;
  auto finish = [&] {
    if (progress) progress->setCompletedUnitCount(progress->totalUnitCount());
  };
  if (type == EntryType::directory) {
    // The provider is asked for zero bytes so that it can still report an error; whatever it
    // returns is dropped.
    Result<Bytes> ignored = provider(0, 0);
    if (ignored.isFailure()) return R::failure(ignored.failureError());
    finish();
    return R::success({});
  }
  if (type == EntryType::symlink) {
    // The target comes in one call, whatever bufferSize is. Its length must match size, which the
    // local header already carries.
    Result<Bytes> target = provider(0, size);
    if (target.isFailure()) return R::failure(target.failureError());
    const Bytes& bytes = target.successValue();
    if (bytes.size() != size) return R::failure(archiveError(ArchiveError::invalidEntrySize));
    Result<void> written = writeAll(bytes, file);
    if (written.isFailure()) return R::failure(written.failureError());
    finish();
    return R::success({bytes.size(), crc32(bytes)});
  }
  // Checked here because directories and symlinks do not use the buffer; a request of zero bytes
  // would never advance the loop below.
  if (bufferSize == 0)
    return R::failure(Error::from(CompressionError{CompressionError::invalidStream}));
  Stored stored;
  std::uint64_t supplied = 0;
  if (method == CompressionMethod::none) {
    // Size 40000 with a 16384 buffer asks for 16384, 16384 and 7232 bytes. A provider may return
    // less, and the next request then starts where it stopped. Size 0 skips the loop, so the
    // provider is not called.
    while (supplied < size) {
      if (isCancelled(progress)) return R::failure(archiveError(ArchiveError::cancelledOperation));
      const auto want = std::min<std::uint64_t>(size - supplied, bufferSize);
      Result<Bytes> chunk =
          provider(static_cast<std::int64_t>(supplied), static_cast<std::int64_t>(want));
      if (chunk.isFailure()) return R::failure(chunk.failureError());
      const Bytes& bytes = chunk.successValue();
      // An empty chunk means the source ended early and would repeat forever; a chunk above want
      // would run past the promised size.
      if (bytes.empty() || bytes.size() > want) {
        return R::failure(archiveError(ArchiveError::invalidEntrySize));
      }
      stored.checksum = crc32(bytes, stored.checksum);
      Result<std::size_t> written = writeBytes(bytes, file);
      if (written.isFailure()) return R::failure(written.failureError());
      stored.written += written.successValue();
      supplied += bytes.size();
      if (progress) progress->setCompletedUnitCount(static_cast<std::int64_t>(stored.written));
    }
    return R::success(stored);
  }
  // Progress here counts bytes going in, since the total is the uncompressed size; stored.written
  // counts the bytes coming out.
  Result<std::uint32_t> crc = runDeflateStream(
      DeflateOperation::encode, size, bufferSize,
      [&](std::int64_t position, std::int64_t want) -> Result<Bytes> {
        if (isCancelled(progress)) {
          return Result<Bytes>::failure(archiveError(ArchiveError::cancelledOperation));
        }
        Result<Bytes> chunk = provider(position, want);
        if (chunk.isSuccess()) {
          supplied += chunk.successValue().size();
          if (progress)
            progress->addCompletedUnitCount(static_cast<std::int64_t>(chunk.successValue().size()));
        }
        return chunk;
      },
      [&](std::span<const std::uint8_t> out) -> Result<void> {
        Result<std::size_t> written = writeBytes(out, file);
        if (written.isFailure()) return Result<void>::failure(written.failureError());
        stored.written += written.successValue();
        // Incompressible data can grow, so a size that fits 32 bits going in may exceed the 32-bit
        // compressed size field coming out.
        if (stored.written > std::numeric_limits<std::uint32_t>::max()) {
          return Result<void>::failure(archiveError(ArchiveError::limitExceeded));
        }
        return Result<void>::success();
      });
  if (crc.isFailure()) return R::failure(crc.failureError());
  // Catches a source that ended early or supplied too much, as neither need fail inside the
  // stream.
  if (supplied != size) return R::failure(archiveError(ArchiveError::invalidEntrySize));
  stored.checksum = crc.successValue();
  return R::success(stored);
}

// The 16-bit name length relies on addEntry having refused paths above 65535 bytes.
Entry::LocalFileHeader makeLocalHeader(const std::string& path, CompressionMethod method,
                                       std::uint32_t uncompressed, std::uint32_t compressed,
                                       std::uint32_t checksum, std::uint16_t date,
                                       std::uint16_t time) {
  Entry::LocalFileHeader header;
  header.compressionMethod = static_cast<std::uint16_t>(method);
  header.lastModFileTime = time;
  header.lastModFileDate = date;
  header.crc32 = checksum;
  header.compressedSize = compressed;
  header.uncompressedSize = uncompressed;
  header.fileNameData.assign(path.begin(), path.end());
  header.fileNameLength = static_cast<std::uint16_t>(path.size());
  return header;
}

// Starts from a copy so that the other fields stay as they were. change is +1 or -1, and both
// callers check that directory offset plus size fits 32 bits before the casts here.
EndOfCentralDirectoryRecord changedRecord(const EndOfCentralDirectoryRecord& current,
                                          std::uint64_t directorySize, std::int32_t change,
                                          std::uint32_t start) {
  EndOfCentralDirectoryRecord record = current;
  record.totalNumberOfEntriesOnDisk =
      static_cast<std::uint16_t>(current.totalNumberOfEntriesOnDisk + change);
  record.totalNumberOfEntriesInCentralDirectory =
      static_cast<std::uint16_t>(current.totalNumberOfEntriesInCentralDirectory + change);
  record.sizeOfCentralDirectory = static_cast<std::uint32_t>(directorySize);
  record.offsetToStartOfCentralDirectory = start;
  return record;
}

}  // namespace

// Loads the central directory into memory, where addEntry appends to it. From the first add until
// endBatch the directory on disk is stale, so a batch must be ended to make the new entries
// readable. A second call during a batch does nothing.
void Archive::beginBatch() {
  if (batching_) return;
  batching_ = true;
  batchDirectory_.clear();
  if (seekTo(file_, endRecord_.offsetToStartOfCentralDirectory)) {
    Result<Bytes> saved = readBytes(endRecord_.sizeOfCentralDirectory, file_);
    if (saved.isSuccess()) batchDirectory_ = std::move(saved).value().value();
  }
}

// Without an open batch there is nothing to write and the call succeeds. batching_ is cleared
// first, so the batch is over even when the write fails.
Result<void> Archive::endBatch() {
  if (!batching_) return Result<void>::success();
  batching_ = false;
  Bytes tail = std::move(batchDirectory_);
  batchDirectory_.clear();
  const Bytes record = endRecord_.serializedData();
  tail.insert(tail.end(), record.begin(), record.end());
  if (!seekTo(file_, endRecord_.offsetToStartOfCentralDirectory)) {
    return Result<void>::failure(Error::from(DataError{DataError::unwritableFile}));
  }
  Result<void> written = writeAll(tail, file_);
  std::fflush(file_);
  return written;
}

// The new local header goes where the central directory starts. With that offset at 0, adding
// "small" with 5 stored bytes puts 30 + 5 header bytes at 0, the data at 35 and the directory at
// 40. The header is written twice, because checksum and compressed size are known only after the
// data. Once writing has begun, a failure leads to the rollback at the end.
Result<void> Archive::addEntry(std::string path, EntryType type, std::uint32_t uncompressedSize,
                               platform::text::Date modified,
                               std::optional<std::uint16_t> permissions,
                               CompressionMethod compressionMethod, std::uint32_t bufferSize,
                               platform::Progress* progress, const ChunkProvider& provider) {
  if (accessMode_ == AccessMode::read) {
    return Result<void>::failure(archiveError(ArchiveError::unwritableArchive));
  }
  // The format's 16-bit fields: refused before anything is written.
  if (path.size() > std::numeric_limits<std::uint16_t>::max() ||
      endRecord_.totalNumberOfEntriesInCentralDirectory ==
          std::numeric_limits<std::uint16_t>::max()) {
    return Result<void>::failure(archiveError(ArchiveError::limitExceeded));
  }
  if (progress) progress->setTotalUnitCount(type == EntryType::directory ? 1 : uncompressedSize);

  // Kept for the rollback: endRecord_ may already be the new record when the flush fails.
  const EndOfCentralDirectoryRecord oldRecord = endRecord_;
  const std::uint64_t headerOffset = oldRecord.offsetToStartOfCentralDirectory;
  Bytes savedDirectory;
  if (batching_) {
    // During a batch the copy in memory is the current one; the file's own may have been
    // overwritten by an earlier add.
    savedDirectory = batchDirectory_;
  } else {
    // Read before any write, since the entry's header and data will overwrite these bytes.
    if (!seekTo(file_, headerOffset)) {
      return Result<void>::failure(Error::from(DataError{DataError::unreadableFile}));
    }
    Result<Bytes> saved = readBytes(oldRecord.sizeOfCentralDirectory, file_);
    if (saved.isFailure()) return Result<void>::failure(saved.failureError());
    savedDirectory = std::move(saved).value().value();
  }

  // Directory and symlink data is stored as is, so the header must say so whatever the caller
  // asked for.
  const CompressionMethod method =
      type == EntryType::file ? compressionMethod : CompressionMethod::none;
  const std::uint16_t date = msdosDate(modified);
  const std::uint16_t time = msdosTime(modified);

  // Steps that write; any failure is rolled back below.
  auto write = [&]() -> Result<Entry::CentralDirectoryStructure> {
    using R = Result<Entry::CentralDirectoryStructure>;
    auto failWith = [](const Error& error) { return R::failure(error); };
    if (!seekTo(file_, headerOffset))
      return failWith(Error::from(DataError{DataError::unwritableFile}));
    // Checksum and compressed size are zero for now. They have fixed width, so the final header
    // has the same length and does not disturb the data behind it.
    Entry::LocalFileHeader local =
        makeLocalHeader(path, method, uncompressedSize, 0, 0, date, time);
    Result<void> header = writeAll(local.serializedData(), file_);
    if (header.isFailure()) return failWith(header.failureError());
    Result<Stored> stored =
        storeEntryData(file_, type, method, uncompressedSize, bufferSize, progress, provider);
    if (stored.isFailure()) return failWith(stored.failureError());
    // The position after the data is where the directory will start; with deflate it cannot be
    // known earlier.
    const off_t end = ftello(file_);
    if (end < 0) return failWith(Error::from(DataError{DataError::unwritableFile}));
    const auto newStart = static_cast<std::uint64_t>(end);
    if (newStart > std::numeric_limits<std::uint32_t>::max()) {
      return failWith(archiveError(ArchiveError::invalidStartOfCentralDirectoryOffset));
    }
    local.crc32 = stored.successValue().checksum;
    local.compressedSize = static_cast<std::uint32_t>(stored.successValue().written);
    if (!seekTo(file_, headerOffset))
      return failWith(Error::from(DataError{DataError::unwritableFile}));
    header = writeAll(local.serializedData(), file_);
    if (header.isFailure()) return failWith(header.failureError());
    if (!seekTo(file_, newStart))
      return failWith(Error::from(DataError{DataError::unwritableFile}));

    Entry::CentralDirectoryStructure central = Entry::CentralDirectoryStructure::describing(local);
    central.versionMadeBy = unixHostVersion21;
    const std::uint32_t kind = type == EntryType::directory ? typeDirectory
                               : type == EntryType::symlink ? typeSymlink
                                                            : typeFile;
    // Permissions taken from a file may include the type bits already, and combining them again
    // changes nothing. A plain file with 0755 gives 0100755, or 0x81ED, stored as 0x81ED0000.
    const std::uint32_t mode = permissions.value_or(
        type == EntryType::directory ? defaultDirectoryPermissions : defaultFilePermissions);
    central.externalFileAttributes = (mode | kind) << 16;
    central.relativeOffsetOfLocalHeader = static_cast<std::uint32_t>(headerOffset);

    const Bytes centralBytes = central.serializedData();
    const std::uint64_t directorySize = savedDirectory.size() + centralBytes.size();
    if (newStart + directorySize > std::numeric_limits<std::uint32_t>::max()) {
      return failWith(archiveError(ArchiveError::limitExceeded));
    }
    const EndOfCentralDirectoryRecord record =
        changedRecord(oldRecord, directorySize, +1, static_cast<std::uint32_t>(newStart));
    if (batching_) {
      batchDirectory_.insert(batchDirectory_.end(), centralBytes.begin(), centralBytes.end());
    } else {
      Bytes tail = savedDirectory;
      tail.insert(tail.end(), centralBytes.begin(), centralBytes.end());
      const Bytes recordBytes = record.serializedData();
      tail.insert(tail.end(), recordBytes.begin(), recordBytes.end());
      Result<void> written = writeAll(tail, file_);
      if (written.isFailure()) return failWith(written.failureError());
    }
    endRecord_ = record;
    return R::success(std::move(central));
  };

  Result<Entry::CentralDirectoryStructure> added = write();
  if (added.isSuccess()) {
    if (std::fflush(file_) == 0) return Result<void>::success();
    // The bytes may not all have reached the file; roll back as for any failure.
    added = Result<Entry::CentralDirectoryStructure>::failure(
        Error::from(DataError{DataError::unwritableFile}));
  }
  // Back to exactly the former entries, directory and end record. In a
  // batch the directory stays in memory and only the file is cut back.
  std::clearerr(file_);
  // Empties the stream's buffer before the cut: ftruncate acts on the descriptor, and bytes
  // written out later would make the file longer again. The flush may fail and set the error flag,
  // which the second clearerr resets.
  std::fflush(file_);
  std::clearerr(file_);
  endRecord_ = oldRecord;
  if (batching_) batchDirectory_ = savedDirectory;
  // headerOffset is the old directory start, so this cuts off the partial entry and everything
  // behind it.
  if (::ftruncate(::fileno(file_), static_cast<off_t>(headerOffset)) != 0 ||
      !seekTo(file_, headerOffset)) {
    return Result<void>::failure(Error::from(DataError{DataError::unwritableFile}));
  }
  if (!batching_) {
    Bytes tail = savedDirectory;
    const Bytes recordBytes = oldRecord.serializedData();
    tail.insert(tail.end(), recordBytes.begin(), recordBytes.end());
    Result<void> restored = writeAll(tail, file_);
    std::fflush(file_);
    // A failed restore is reported in place of the first error, since the archive is then no
    // longer as it was.
    if (restored.isFailure()) return restored;
  }
  return Result<void>::failure(added.failureError());
}

// Probes the item on disk, then hands its type, size, time and mode to the other addEntry with a
// provider that reads it. The size is fixed at probing, so a file or link that changes length
// before it is read makes the add fail.
Result<void> Archive::addEntry(std::string path, const std::filesystem::path& relativeTo,
                               CompressionMethod compressionMethod, std::uint32_t bufferSize,
                               platform::Progress* progress) {
  // path doubles as the entry name. An absolute path replaces relativeTo under the / operator.
  const std::filesystem::path item = relativeTo / path;
  if (!platform::files::fileExists(item)) {
    return Result<void>::failure(
        platform::files::fileError(FileErrorCode::fileReadNoSuchFile, item));
  }
  if (!platform::files::isReadableFile(item)) {
    return Result<void>::failure(
        platform::files::fileError(FileErrorCode::fileReadNoPermission, item));
  }
  Result<EntryType> type = entryType(item);
  if (type.isFailure()) return Result<void>::failure(type.failureError());
  Result<platform::text::Date> modified = modificationDate(item);
  if (modified.isFailure()) return Result<void>::failure(modified.failureError());
  std::uint32_t size = 0;
  if (type.successValue() != EntryType::directory) {
    Result<std::uint32_t> probed = fileSize(item);
    if (probed.isFailure()) return Result<void>::failure(probed.failureError());
    size = probed.successValue();
  }
  struct stat info;
  if (::lstat(item.c_str(), &info) != 0) {
    return Result<void>::failure(
        platform::files::fileError(FileErrorCode::fileReadNoSuchFile, item));
  }
  const auto permissions = static_cast<std::uint16_t>(info.st_mode & 0xFFFF);

  switch (type.successValue()) {
    case EntryType::file: {
      std::FILE* file = std::fopen(item.c_str(), "rbe");
      if (file == nullptr) {
        return Result<void>::failure(
            Error::from(platform::files::FileError{FileErrorCode::fileNoSuchFile}));
      }
      const std::uint32_t chunk = bufferSize;
      Result<void> added = addEntry(
          std::move(path), EntryType::file, size, modified.successValue(), permissions,
          compressionMethod, bufferSize, progress,
          [&](std::int64_t position, std::int64_t want) -> Result<Bytes> {
            // Reads a full buffer instead of want and ignores position, which works as long as
            // requests come in sequence. If 10 bytes were probed and the file now has 12, all 12
            // come back and are refused as too many. If the probed size ends exactly at a full
            // buffer, fgetc below finds the extra byte.
            Result<Bytes> bytes = readBytes(static_cast<std::size_t>(chunk), file);
            if (bytes.isFailure()) return bytes;
            // At the probed end, a file that has grown is refused too.
            if (static_cast<std::uint64_t>(position) + bytes.successValue().size() >= size &&
                std::fgetc(file) != EOF) {
              return Result<Bytes>::failure(archiveError(ArchiveError::invalidEntrySize));
            }
            (void)want;
            return bytes;
          });
      std::fclose(file);
      return added;
    }
    case EntryType::directory:
      if (!path.ends_with('/')) path += '/';
      return addEntry(std::move(path), EntryType::directory, 0, modified.successValue(),
                      permissions, compressionMethod, bufferSize, progress,
                      [](std::int64_t, std::int64_t) { return Result<Bytes>::success({}); });
    case EntryType::symlink:
      return addEntry(std::move(path), EntryType::symlink, size, modified.successValue(),
                      permissions, compressionMethod, bufferSize, progress,
                      [&](std::int64_t, std::int64_t) -> Result<Bytes> {
                        std::error_code error;
                        // The link text is stored as found, without resolving it, so relative and
                        // dangling targets survive.
                        const std::filesystem::path target =
                            std::filesystem::read_symlink(item, error);
                        if (error) {
                          return Result<Bytes>::failure(
                              platform::files::posixError(error.value(), "Read link", item));
                        }
                        const std::string& text = target.native();
                        return Result<Bytes>::success(Bytes(text.begin(), text.end()));
                      });
  }
  return Result<void>::success();
}

namespace {

// A new file beside the archive, so that the replacement is one rename on
// the same file system; removed again unless `keep` is called.
class TemporaryArchive {
 public:
  // file() stays null if creation fails, which callers must check. mkostemp replaces the X's
  // inside pattern, so path_ is set only afterwards; for a.zip the name is .a.zip. followed by six
  // generated characters.
  explicit TemporaryArchive(const std::filesystem::path& beside) {
    std::string pattern =
        (beside.parent_path() / ("." + beside.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return;
    path_ = pattern;
    file_ = ::fdopen(fd, "wb+");
    if (file_ == nullptr) {
      ::close(fd);
      ::unlink(path_.c_str());
      path_.clear();
      return;
    }
    std::setvbuf(file_, nullptr, _IOFBF, defaultWriteChunkSize);
  }
  ~TemporaryArchive() {
    if (file_ != nullptr) std::fclose(file_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TemporaryArchive(const TemporaryArchive&) = delete;
  TemporaryArchive& operator=(const TemporaryArchive&) = delete;

  std::FILE* file() const { return file_; }
  const std::filesystem::path& path() const { return path_; }
  // Hands the open stream over once the file is in place.
  std::FILE* keep() {
    // An empty path_ and a null file_ make the destructor do nothing; the caller now has to close
    // the stream.
    path_.clear();
    std::FILE* file = file_;
    file_ = nullptr;
    return file;
  }

 private:
  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
};

}  // namespace

// Builds the new archive completely before touching the old one, so an error or cancel before the
// rename leaves the archive as it was and the temporary file is deleted. Entry values fetched
// earlier may hold offsets that no longer apply afterwards.
Result<void> Archive::remove(const Entry& entry, std::uint32_t bufferSize,
                             platform::Progress* progress) {
  if (accessMode_ == AccessMode::read) {
    return Result<void>::failure(archiveError(ArchiveError::unwritableArchive));
  }
  if (bufferSize == 0)
    return Result<void>::failure(Error::from(CompressionError{CompressionError::invalidStream}));
  // All entries first: one the walk cannot read would otherwise be dropped
  // from the rewritten archive without a word.
  std::vector<Entry> entries;
  for (const Entry& each : *this) entries.push_back(each);
  if (entries.size() < endRecord_.totalNumberOfEntriesInCentralDirectory) {
    return Result<void>::failure(archiveError(ArchiveError::unsupportedEntry));
  }
  const auto removed = std::find(entries.begin(), entries.end(), entry);
  if (removed == entries.end()) {
    return Result<void>::failure(archiveError(ArchiveError::entryNotFound));
  }

  TemporaryArchive temporary(url_);
  if (temporary.file() == nullptr) {
    return Result<void>::failure(archiveError(ArchiveError::unwritableArchive));
  }
  if (progress) progress->setTotalUnitCount(totalUnitCountForRemoving(entry));

  Bytes directory;
  bool skipped = false;
  for (const Entry& each : entries) {
    // If two entries compare equal, just the first is left out, which matches the count going down
    // by one.
    if (!skipped && each == entry) {
      skipped = true;
      continue;
    }
    // Each entry lands where the new file has got to, whatever gaps or
    // order the old file had, with its descriptor at its real length.
    const off_t newOffset = ftello(temporary.file());
    std::uint64_t remaining = storedRecordSize(each);
    if (newOffset < 0 ||
        !seekTo(file_, each.centralDirectoryStructure.relativeOffsetOfLocalHeader)) {
      return Result<void>::failure(Error::from(DataError{DataError::unreadableFile}));
    }
    if (static_cast<std::uint64_t>(newOffset) + remaining >
        std::numeric_limits<std::uint32_t>::max()) {
      return Result<void>::failure(archiveError(ArchiveError::limitExceeded));
    }
    // The record is copied as raw bytes, without decompressing, so the checksum and sizes in the
    // directory still describe it.
    while (remaining > 0) {
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, bufferSize));
      Result<Bytes> chunk = readBytes(want, file_);
      if (chunk.isFailure()) return Result<void>::failure(chunk.failureError());
      if (isCancelled(progress)) {
        return Result<void>::failure(archiveError(ArchiveError::cancelledOperation));
      }
      if (chunk.successValue().size() != want) {
        return Result<void>::failure(archiveError(ArchiveError::invalidEntrySize));
      }
      Result<void> written = writeAll(chunk.successValue(), temporary.file());
      if (written.isFailure()) return written;
      if (progress) progress->addCompletedUnitCount(static_cast<std::int64_t>(want));
      remaining -= want;
    }
    Entry::CentralDirectoryStructure central = each.centralDirectoryStructure;
    // Only the offset changes. With records of 100, 50 and 70 bytes back to back, removing the
    // second moves the third from 150 to 100.
    central.relativeOffsetOfLocalHeader = static_cast<std::uint32_t>(newOffset);
    const Bytes bytes = central.serializedData();
    directory.insert(directory.end(), bytes.begin(), bytes.end());
  }

  const off_t start = ftello(temporary.file());
  if (start < 0 || static_cast<std::uint64_t>(start) + directory.size() >
                       std::numeric_limits<std::uint32_t>::max()) {
    return Result<void>::failure(archiveError(ArchiveError::limitExceeded));
  }
  const EndOfCentralDirectoryRecord record =
      changedRecord(endRecord_, directory.size(), -1, static_cast<std::uint32_t>(start));
  const Bytes recordBytes = record.serializedData();
  directory.insert(directory.end(), recordBytes.begin(), recordBytes.end());
  Result<void> written = writeAll(directory, temporary.file());
  if (written.isFailure()) return written;
  // Everything must be out of the stream's buffer before the rename, or the archive's name could
  // point at an incomplete file.
  if (std::fflush(temporary.file()) != 0) {
    return Result<void>::failure(Error::from(DataError{DataError::unwritableFile}));
  }
  // mkostemp creates the file with access for its owner alone, so the old archive's permissions
  // are copied over.
  struct stat info;
  if (::fstat(::fileno(file_), &info) == 0)
    ::fchmod(::fileno(temporary.file()), info.st_mode & 07777);
  if (::rename(temporary.path().c_str(), url_.c_str()) != 0) {
    return Result<void>::failure(platform::files::posixError(errno, "Replace", url_));
  }
  // The old stream stayed open until here in case the rename failed. The new stream is already
  // open on the file that now has the archive's name.
  std::fclose(file_);
  file_ = temporary.keep();
  endRecord_ = record;
  return Result<void>::success();
}

}  // namespace sharedappkit
