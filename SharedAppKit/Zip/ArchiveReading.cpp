/*
 * Extracts entries, either as chunks handed to a consumer or as items made on disk. The consumer
 * form of Archive::extract does the reading and decompression and computes the checksum;
 * detail::extractAt calls it with consumers that write a file, make a directory or collect a link
 * target. The path form prepares the parent directory, opens it and passes its descriptor to
 * extractAt, so the item is created relative to that descriptor. Checksums are returned and not
 * compared here.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>

#include "SharedAppKit/Zip/Archive.h"
#include "SharedAppKit/Zip/ChunkIO.h"
#include "SharedAppKit/Zip/Crc32.h"
#include "SharedAppKit/Zip/DeflateStream.h"
#include "SharedAppKit/Zip/ItemProbes.h"
#include "SharedAppKit/Zip/detail/Extraction.h"
#include "SharedAppKit/Zip/detail/Posix.h"
#include "platform/files/FileError.h"
#include "platform/files/RotatingFile.h"
#include "platform/text/Charset.h"

namespace sharedappkit {

namespace {

using platform::Error;
using platform::Result;
using platform::files::FileErrorCode;
using ArchiveError = Archive::ArchiveError;

// The longest link target the system can make; more from an archive is a
// damaged or hostile entry and is not read into memory.
constexpr std::uint64_t longestLinkTarget = PATH_MAX;

using detail::archiveError;
using detail::Fd;
using detail::isCancelled;

struct timespec timespecOf(platform::text::Date date) {
  const auto nanos =
      std::chrono::duration_cast<std::chrono::nanoseconds>(date.time_since_epoch()).count();
  struct timespec t;
  t.tv_sec = static_cast<time_t>(nanos / 1000000000);
  t.tv_nsec = static_cast<long>(nanos % 1000000000);
  // Division truncates toward zero, so times before 1970 leave a negative remainder, which the
  // system calls reject. For -1.5 s the parts are -1 and -500000000; borrowing a second makes them
  // -2 and 500000000.
  if (t.tv_nsec < 0) {
    t.tv_nsec += 1000000000;
    t.tv_sec -= 1;
  }
  return t;
}

// Access time left alone, modification time from the entry.
void entryTimes(const Entry& entry, struct timespec times[2]) {
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1] = timespecOf(entry.fileAttributes().modificationDate);
}

}  // namespace

// Reads from the archive's shared file position, so the consumer must not use the same archive
// while this runs. It may be called no times (an empty stored file), once or many times.
Result<std::uint32_t> Archive::extract(const Entry& entry, std::uint32_t bufferSize,
                                       platform::Progress* progress,
                                       const ChunkConsumer& consumer) {
  using R = Result<std::uint32_t>;
  const auto& central = entry.centralDirectoryStructure;
  const auto& local = entry.localFileHeader;
  // Widened to 64 bits first, so an offset near the 32-bit limit does not wrap when the header
  // lengths are added.
  const std::uint64_t dataStart = std::uint64_t{central.relativeOffsetOfLocalHeader} +
                                  Entry::LocalFileHeader::fixedSize + local.fileNameLength +
                                  local.extraFieldLength;
  if (!detail::seekTo(file_, dataStart)) {
    return R::failure(Error::from(DataError{DataError::unreadableFile}));
  }
  if (progress) progress->setTotalUnitCount(totalUnitCountForReading(entry));
  // Used for directories and links, which finish in one step; file data advances the progress
  // chunk by chunk.
  auto finish = [&] {
    if (progress) progress->setCompletedUnitCount(progress->totalUnitCount());
  };

  switch (entry.type()) {
    case EntryType::directory: {
      // A single call with no bytes tells the consumer to act; extractAt makes the directory
      // inside this call.
      Result<void> delivered = consumer({});
      if (delivered.isFailure()) return R::failure(delivered.failureError());
      finish();
      return R::success(0);
    }
    case EntryType::symlink: {
      // Checked before the read, so a large stated size never leads to a large allocation.
      if (local.compressedSize > longestLinkTarget) {
        return R::failure(archiveError(ArchiveError::invalidEntrySize));
      }
      Result<Bytes> target = readBytes(local.compressedSize, file_);
      if (target.isFailure()) return R::failure(target.failureError());
      const std::uint32_t checksum = crc32(target.successValue());
      Result<void> delivered = consumer(target.successValue());
      if (delivered.isFailure()) return R::failure(delivered.failureError());
      finish();
      return R::success(checksum);
    }
    case EntryType::file:
      break;
  }
  // Chunk sizes below derive from bufferSize, so zero is refused. Directories and links return
  // earlier and ignore it.
  if (bufferSize == 0) {
    return R::failure(Error::from(CompressionError{CompressionError::invalidStream}));
  }

  if (local.compressionMethod == static_cast<std::uint16_t>(CompressionMethod::none)) {
    const std::uint64_t size = central.uncompressedSize;
    // An entry of 40000 bytes with a buffer of 16384 is read as 16384, 16384 and 7232. With size 0
    // the loop is skipped and the checksum stays 0.
    const std::uint64_t chunk = std::min<std::uint64_t>(size, bufferSize);
    std::uint32_t checksum = 0;
    for (std::uint64_t done = 0; done < size; done += chunk) {
      const auto want = static_cast<std::size_t>(std::min(size - done, chunk));
      Result<Bytes> bytes = readBytes(want, file_);
      if (bytes.isFailure()) return R::failure(bytes.failureError());
      // Tested between reading and delivering, so a cancelled extraction hands over nothing more.
      if (isCancelled(progress)) return R::failure(archiveError(ArchiveError::cancelledOperation));
      Result<void> delivered = consumer(bytes.successValue());
      if (delivered.isFailure()) return R::failure(delivered.failureError());
      if (progress) {
        progress->addCompletedUnitCount(static_cast<std::int64_t>(bytes.successValue().size()));
      }
      // The previous checksum is the seed for the next chunk, so the final value covers all the
      // bytes in order.
      checksum = crc32(bytes.successValue(), checksum);
      // A short read is a truncated archive: nothing more will come.
      if (bytes.successValue().empty()) break;
    }
    // Truncated data also ends here as a success, with the checksum of what was read; comparing it
    // with the entry's value is up to the caller.
    return R::success(checksum);
  }
  if (local.compressionMethod != static_cast<std::uint16_t>(CompressionMethod::deflate)) {
    return R::failure(archiveError(ArchiveError::invalidCompressionMethod));
  }
  // The file already stands at the start of the data and is read in sequence, so the reader
  // ignores the position it is given. Progress counts decompressed bytes, matching the total set
  // above.
  return runDeflateStream(
      DeflateOperation::decode, central.compressedSize, bufferSize,
      [&](std::int64_t, std::int64_t want) {
        return readBytes(static_cast<std::size_t>(want), file_);
      },
      [&](std::span<const std::uint8_t> out) -> Result<void> {
        if (isCancelled(progress)) {
          return Result<void>::failure(archiveError(ArchiveError::cancelledOperation));
        }
        Result<void> delivered = consumer(out);
        if (delivered.isFailure()) return delivered;
        if (progress) progress->addCompletedUnitCount(static_cast<std::int64_t>(out.size()));
        return delivered;
      });
}

namespace detail {

// Creates the item as `name` inside the directory open at parentFd; shownPath serves only for
// error messages. An existing file or link is never replaced, while an existing directory is
// accepted for a directory entry.
Result<Extracted> extractAt(Archive& archive, const Entry& entry, int parentFd,
                            const std::string& name, const std::filesystem::path& shownPath,
                            std::uint32_t bufferSize, platform::Progress* progress,
                            const ExtractOptions& options) {
  using R = Result<Extracted>;
  const FileAttributes attributes = entry.fileAttributes();
  // Set-id and sticky bits from an archive are never applied.
  const mode_t permissions = attributes.posixPermissions & 0777;
  struct timespec times[2];
  entryTimes(entry, times);
  Extracted extracted;
  // Counts a chunk before it is written, so the one that crosses the limit is not stored. With a
  // limit of 20000 and chunks of 16384, the first passes and the second brings the total to 32768
  // and fails. A total equal to the limit is allowed, and no limit means no check.
  auto limited = [&](std::span<const std::uint8_t> bytes) -> Result<void> {
    extracted.size += bytes.size();
    if (options.outputLimit && extracted.size > *options.outputLimit) {
      return Result<void>::failure(archiveError(ArchiveError::invalidEntrySize));
    }
    return Result<void>::success();
  };

  switch (entry.type()) {
    case EntryType::file: {
      // O_EXCL makes creation fail if anything has the name, links included. Mode 0600 keeps the
      // contents private to the owner until the final permissions are set.
      Fd fd(::openat(parentFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     0600));
      if (fd.get() < 0) {
        if (errno == EEXIST) {
          return R::failure(
              platform::files::fileError(FileErrorCode::fileWriteFileExists, shownPath));
        }
        return R::failure(Error::from(platform::files::FileError{FileErrorCode::fileNoSuchFile}));
      }
      std::FILE* file = ::fdopen(fd.get(), "wb");
      if (file == nullptr) {
        return R::failure(Error::from(platform::files::FileError{FileErrorCode::fileNoSuchFile}));
      }
      // The stream owns the descriptor from here on, and fclose closes it. Releasing it only after
      // fdopen succeeds leaves the failure path above to Fd.
      fd.release();
      Result<std::uint32_t> crc = archive.extract(
          entry, bufferSize, progress, [&](std::span<const std::uint8_t> bytes) -> Result<void> {
            Result<void> within = limited(bytes);
            if (within.isFailure()) return within;
            Result<std::size_t> written = writeBytes(bytes, file);
            if (written.isFailure()) return Result<void>::failure(written.failureError());
            return Result<void>::success();
          });
      // The partly written file stays on disk with mode 0600, without the entry's permissions or
      // time.
      if (crc.isFailure()) {
        std::fclose(file);
        return R::failure(crc.failureError());
      }
      // Buffered bytes must reach the file before its time is set, because a later write would
      // change the modification time again. This also brings out write errors such as a full disk.
      if (std::fflush(file) != 0) {
        std::fclose(file);
        return R::failure(Error::from(DataError{DataError::unwritableFile}));
      }
      const int descriptor = ::fileno(file);
      // Unlike the mode given at creation, fchmod is not reduced by the umask, so the entry's bits
      // apply exactly.
      const bool applied =
          ::fchmod(descriptor, permissions) == 0 && ::futimens(descriptor, times) == 0;
      // Saved because fclose may overwrite errno before the error is built.
      const int savedErrno = errno;
      std::fclose(file);
      if (!applied)
        return R::failure(platform::files::posixError(savedErrno, "Set attributes", shownPath));
      extracted.checksum = crc.successValue();
      return R::success(extracted);
    }
    case EntryType::directory: {
      Result<std::uint32_t> crc = archive.extract(
          entry, bufferSize, progress, [&](std::span<const std::uint8_t>) -> Result<void> {
            if (::mkdirat(parentFd, name.c_str(), 0777) == 0) return Result<void>::success();
            // Not following links here means that a link to a directory does not pass for the
            // directory itself.
            struct stat info;
            if (errno == EEXIST &&
                ::fstatat(parentFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISDIR(info.st_mode)) {
              return Result<void>::success();
            }
            if (errno == EEXIST) {
              return Result<void>::failure(
                  platform::files::fileError(FileErrorCode::fileWriteFileExists, shownPath));
            }
            return Result<void>::failure(platform::files::posixError(errno, "Create", shownPath));
          });
      if (crc.isFailure()) return R::failure(crc.failureError());
      // Adding items to a directory changes its modification time, and a mode without write
      // permission can block them. A caller that fills the directory afterwards defers this step
      // and calls applyDirectoryAttributes at the end.
      if (!options.deferDirectoryAttributes) {
        Result<void> applied = applyDirectoryAttributes(parentFd, name, entry, shownPath);
        if (applied.isFailure()) return R::failure(applied.failureError());
      }
      return R::success(extracted);
    }
    case EntryType::symlink: {
      // Collected in full first, since symlinkat needs the whole target at once.
      std::string target;
      Result<std::uint32_t> crc = archive.extract(
          entry, bufferSize, progress, [&](std::span<const std::uint8_t> bytes) -> Result<void> {
            Result<void> within = limited(bytes);
            if (within.isFailure()) return within;
            target.append(bytes.begin(), bytes.end());
            return Result<void>::success();
          });
      if (crc.isFailure()) return R::failure(crc.failureError());
      // A zero byte would cut the target short when it is passed as a C string, so the link would
      // point somewhere other than the entry says.
      if (target.find('\0') != std::string::npos || !platform::text::toUtf8(target, "UTF-8")) {
        return R::failure(archiveError(ArchiveError::invalidEntryPath));
      }
      if (::symlinkat(target.c_str(), parentFd, name.c_str()) != 0) {
        if (errno == EEXIST) {
          return R::failure(
              platform::files::fileError(FileErrorCode::fileWriteFileExists, shownPath));
        }
        return R::failure(platform::files::posixError(errno, "Link", shownPath));
      }
      // The link's own time; a mode change would reach through to its target.
      if (::utimensat(parentFd, name.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
        return R::failure(platform::files::posixError(errno, "Set attributes", shownPath));
      }
      extracted.checksum = crc.successValue();
      return R::success(extracted);
    }
  }
  // Reached only when the type is none of the three above; nothing has been created then.
  return R::success(extracted);
}

Result<void> applyDirectoryAttributes(int parentFd, const std::string& name, const Entry& entry,
                                      const std::filesystem::path& shownPath) {
  // Opened before the mode changes, so the time can still be set through the descriptor when the
  // new permissions would forbid opening it. A link in the directory's place is refused.
  Fd fd(::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct timespec times[2];
  entryTimes(entry, times);
  // Evaluation stops at the first failing call, so errno still belongs to that call when the error
  // is built.
  if (fd.get() < 0 || ::fchmod(fd.get(), entry.fileAttributes().posixPermissions & 0777) != 0 ||
      ::futimens(fd.get(), times) != 0) {
    return Result<void>::failure(platform::files::posixError(errno, "Set attributes", shownPath));
  }
  return Result<void>::success();
}

}  // namespace detail

Result<std::uint32_t> Archive::extract(const Entry& entry, const std::filesystem::path& to,
                                       std::uint32_t bufferSize, platform::Progress* progress) {
  using R = Result<std::uint32_t>;
  std::filesystem::path target = to;
  // A path such as "out/dir/" has no last component; its parent path "out/dir" names the same item
  // and does have one.
  if (!target.has_filename()) target = target.parent_path();
  if (entry.type() == EntryType::directory) {
    std::error_code error;
    // A bare name such as "a" has an empty parent, which stands for the current directory.
    std::filesystem::create_directories(target.parent_path().empty() ? "." : target.parent_path(),
                                        error);
    if (error) return R::failure(platform::files::posixError(error.value(), "Create", target));
  } else {
    // Checked before parent directories are made, so a taken path fails without side effects.
    // O_EXCL and symlinkat still refuse an item that appears after this check.
    if (platform::files::fileExists(target)) {
      return R::failure(platform::files::fileError(FileErrorCode::fileWriteFileExists, target));
    }
    Result<void> parents = createParentDirectories(target);
    if (parents.isFailure()) return R::failure(parents.failureError());
  }
  const std::filesystem::path parent = target.parent_path().empty() ? "." : target.parent_path();
  // Must stay open until extractAt returns, since the item is created relative to it.
  Fd parentFd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (parentFd.get() < 0) return R::failure(platform::files::posixError(errno, "Open", parent));
  Result<detail::Extracted> extracted = detail::extractAt(
      *this, entry, parentFd.get(), target.filename().string(), target, bufferSize, progress, {});
  if (extracted.isFailure()) return R::failure(extracted.failureError());
  return R::success(extracted.successValue().checksum);
}

}  // namespace sharedappkit
