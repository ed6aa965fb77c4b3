#include "SharedAppKit/Zip/FileManagerZip.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "SharedAppKit/Zip/ItemProbes.h"
#include "SharedAppKit/Zip/detail/Extraction.h"
#include "SharedAppKit/Zip/detail/Posix.h"
#include "platform/files/FileError.h"
#include "platform/files/RotatingFile.h"

namespace sharedappkit {

namespace {

namespace fs = std::filesystem;
using platform::Error;
using platform::Result;
using platform::files::FileErrorCode;
using ArchiveError = Archive::ArchiveError;

constexpr std::uint32_t chunkSize = 16384;

using detail::archiveError;
using detail::Fd;

std::string standardized(const fs::path& path) {
  return fs::absolute(path).lexically_normal().string();
}

Result<void> listInto(const fs::path& root, const std::string& prefix,
                      std::vector<std::string>& out) {
  const fs::path folder = prefix.empty() ? root : root / prefix;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return Result<void>::failure(platform::files::posixError(errno, "List", folder));
  while (const dirent* item = ::readdir(dir.get())) {
    const std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    const std::string relative = prefix.empty() ? name : prefix + "/" + name;
    out.push_back(relative);
    struct stat info;
    if (::lstat((root / relative).c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      Result<void> inner = listInto(root, relative, out);
      if (inner.isFailure()) return inner;
    }
  }
  return Result<void>::success();
}

bool isLink(int parentFd, const std::string& name) {
  struct stat info;
  return ::fstatat(parentFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISLNK(info.st_mode);
}

// Opens (making where missing) each folder of `components` below `rootFd`
// without following a link anywhere.
Result<Fd> openFolders(int rootFd, const std::vector<std::string>& components, size_t count,
                       const fs::path& shownPath, bool create) {
  Fd current(::dup(rootFd));
  for (size_t i = 0; i < count; ++i) {
    const std::string& name = components[i];
    if (create && ::mkdirat(current.get(), name.c_str(), 0777) != 0 && errno != EEXIST) {
      return Result<Fd>::failure(platform::files::posixError(errno, "Create", shownPath));
    }
    Fd next(::openat(current.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) {
      if (isLink(current.get(), name)) {
        return Result<Fd>::failure(
            platform::files::fileError(FileErrorCode::fileReadInvalidFileName, shownPath));
      }
      return Result<Fd>::failure(platform::files::posixError(errno, "Open", shownPath));
    }
    current = std::move(next);
  }
  return Result<Fd>::success(std::move(current));
}

std::vector<std::string> componentsOf(const fs::path& relative) {
  std::vector<std::string> parts;
  for (const fs::path& part : relative) {
    const std::string text = part.string();
    if (!text.empty() && text != ".") parts.push_back(text);
  }
  return parts;
}

int kindOrder(EntryType type) {
  switch (type) {
    case EntryType::directory:
      return 0;
    case EntryType::file:
      return 1;
    case EntryType::symlink:
      return 2;
  }
  return 1;
}

// Records that share bytes (the overlapping-entry bomb) or reach into the
// central directory.
bool recordsOverlap(Archive& archive, const std::vector<Entry>& entries) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> extents;
  extents.reserve(entries.size());
  for (const Entry& entry : entries) {
    const std::uint64_t start = entry.centralDirectoryStructure.relativeOffsetOfLocalHeader;
    extents.emplace_back(start, start + archive.storedRecordSize(entry));
  }
  std::sort(extents.begin(), extents.end());
  for (size_t i = 0; i < extents.size(); ++i) {
    const std::uint64_t limit =
        i + 1 < extents.size()
            ? extents[i + 1].first
            : archive.endOfCentralDirectoryRecord().offsetToStartOfCentralDirectory;
    if (extents[i].second > limit) return true;
  }
  return false;
}

}  // namespace

bool isContained(const fs::path& url, const fs::path& directory) {
  std::string folder = directory.string();
  if (!folder.ends_with('/')) folder += '/';
  return standardized(url).starts_with(standardized(folder));
}

Result<std::vector<std::string>> subpathsOfDirectory(const fs::path& directory) {
  std::vector<std::string> out;
  Result<void> listed = listInto(directory, "", out);
  if (listed.isFailure()) return Result<std::vector<std::string>>::failure(listed.failureError());
  return Result<std::vector<std::string>>::success(std::move(out));
}

Result<void> zipItem(const fs::path& source, const fs::path& destination, bool shouldKeepParent,
                     CompressionMethod compressionMethod, platform::Progress* progress) {
  if (!platform::files::fileExists(source)) {
    return Result<void>::failure(
        platform::files::fileError(FileErrorCode::fileReadNoSuchFile, source));
  }
  if (platform::files::fileExists(destination)) {
    return Result<void>::failure(
        platform::files::fileError(FileErrorCode::fileWriteFileExists, destination));
  }
  std::shared_ptr<Archive> archive = Archive::open(destination, Archive::AccessMode::create);
  if (!archive) return Result<void>::failure(archiveError(ArchiveError::unwritableArchive));
  Result<EntryType> type = entryType(source);
  if (type.isFailure()) return Result<void>::failure(type.failureError());

  fs::path trimmed = source;
  if (!trimmed.has_filename()) trimmed = trimmed.parent_path();
  const std::string lastComponent = trimmed.filename().string();
  const fs::path parent = trimmed.parent_path();

  if (type.successValue() != EntryType::directory) {
    if (progress) progress->setTotalUnitCount(archive->totalUnitCountForAddingItem(trimmed));
    return archive->addEntry(lastComponent, parent, compressionMethod, chunkSize, progress);
  }

  Result<std::vector<std::string>> listed = subpathsOfDirectory(trimmed);
  if (listed.isFailure()) return Result<void>::failure(listed.failureError());
  // An archive made inside the tree it packs must not pack itself.
  struct stat own;
  const bool knowOwn = ::stat(destination.c_str(), &own) == 0;
  std::vector<std::string> subpaths;
  for (const std::string& subpath : listed.successValue()) {
    struct stat info;
    if (knowOwn && ::lstat((trimmed / subpath).c_str(), &info) == 0 && info.st_dev == own.st_dev &&
        info.st_ino == own.st_ino) {
      continue;
    }
    subpaths.push_back(subpath);
  }
  if (progress) {
    std::int64_t total = 0;
    for (const std::string& subpath : subpaths) {
      total += archive->totalUnitCountForAddingItem(trimmed / subpath);
    }
    progress->setTotalUnitCount(total);
  }
  // One central directory write at the end instead of one per entry; the
  // bytes are those the additions one by one would leave.
  archive->beginBatch();
  for (const std::string& subpath : subpaths) {
    const std::string entryPath = shouldKeepParent ? lastComponent + "/" + subpath : subpath;
    const fs::path base = shouldKeepParent ? parent : trimmed;
    std::shared_ptr<platform::Progress> child;
    if (progress) {
      const std::int64_t units = archive->totalUnitCountForAddingItem(trimmed / subpath);
      child = std::make_shared<platform::Progress>(units);
      progress->addChild(child, units);
    }
    Result<void> added =
        archive->addEntry(entryPath, base, compressionMethod, chunkSize, child.get());
    if (added.isFailure()) {
      archive->endBatch();
      return added;
    }
  }
  return archive->endBatch();
}

Result<void> unzipItem(const fs::path& archivePath, const fs::path& destination,
                       platform::Progress* progress, std::optional<std::string> preferredEncoding) {
  if (!platform::files::fileExists(archivePath)) {
    return Result<void>::failure(
        platform::files::fileError(FileErrorCode::fileReadNoSuchFile, archivePath));
  }
  std::shared_ptr<Archive> archive =
      Archive::open(archivePath, Archive::AccessMode::read, preferredEncoding);
  if (!archive) return Result<void>::failure(archiveError(ArchiveError::unreadableArchive));

  std::vector<Entry> entries;
  for (const Entry& entry : *archive) entries.push_back(entry);
  // The walk ends silently at what it cannot read; extracting the entries
  // before it and calling that success would hide the rest.
  if (entries.size() <
      archive->endOfCentralDirectoryRecord().totalNumberOfEntriesInCentralDirectory) {
    return Result<void>::failure(archiveError(ArchiveError::unsupportedEntry));
  }
  if (recordsOverlap(*archive, entries)) {
    return Result<void>::failure(archiveError(ArchiveError::overlappingEntries));
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return kindOrder(a.type()) < kindOrder(b.type());
  });
  if (progress) {
    std::int64_t total = 0;
    for (const Entry& entry : entries) total += archive->totalUnitCountForReading(entry);
    progress->setTotalUnitCount(total);
  }

  std::error_code madeError;
  fs::create_directories(destination, madeError);
  Fd root(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (root.get() < 0) {
    return Result<void>::failure(platform::files::posixError(errno, "Open", destination));
  }
  const fs::path rootNormal = fs::absolute(destination).lexically_normal();

  struct Deferred {
    std::vector<std::string> components;
    Entry entry;
    fs::path shown;
  };
  std::vector<Deferred> directories;

  for (const Entry& entry : entries) {
    std::string path = preferredEncoding ? entry.path(*preferredEncoding) : entry.path();
    const fs::path url =
        destination / path.substr(std::min(path.find_first_not_of('/'), path.size()));
    if (path.find('\0') != std::string::npos || !isContained(url, destination)) {
      return Result<void>::failure(
          platform::files::fileError(FileErrorCode::fileReadInvalidFileName, url));
    }
    const std::vector<std::string> components =
        componentsOf(fs::absolute(url).lexically_normal().lexically_relative(rootNormal));
    if (components.empty()) {
      // The destination itself: a directory entry for it changes nothing.
      if (entry.type() == EntryType::directory) continue;
      return Result<void>::failure(
          platform::files::fileError(FileErrorCode::fileReadInvalidFileName, url));
    }
    if (components.front() == "..") {
      return Result<void>::failure(
          platform::files::fileError(FileErrorCode::fileReadInvalidFileName, url));
    }
    Result<Fd> parent = openFolders(root.get(), components, components.size() - 1, url, true);
    if (parent.isFailure()) return Result<void>::failure(parent.failureError());

    std::shared_ptr<platform::Progress> child;
    if (progress) {
      const std::int64_t units = archive->totalUnitCountForReading(entry);
      child = std::make_shared<platform::Progress>(units);
      progress->addChild(child, units);
    }
    detail::ExtractOptions options;
    options.deferDirectoryAttributes = true;
    if (entry.type() != EntryType::directory) options.outputLimit = entry.uncompressedSize();
    const std::string& name = components.back();
    const int parentFd = parent.successValue().get();
    Result<detail::Extracted> extracted =
        detail::extractAt(*archive, entry, parentFd, name, url, chunkSize, child.get(), options);
    std::optional<Error> failure;
    if (extracted.isFailure()) {
      failure = extracted.failureError();
    } else if (entry.type() != EntryType::directory) {
      if (extracted.successValue().size != entry.uncompressedSize()) {
        failure = archiveError(ArchiveError::invalidEntrySize);
      } else if (extracted.successValue().checksum != entry.checksum()) {
        failure = archiveError(ArchiveError::invalidCRC32);
      }
    }
    if (failure) {
      // Damaged data leaves no half-written item behind.
      const ArchiveError* kind = failure->as<ArchiveError>();
      if (kind != nullptr && entry.type() != EntryType::directory &&
          (kind->code == ArchiveError::invalidEntrySize ||
           kind->code == ArchiveError::invalidCRC32)) {
        ::unlinkat(parentFd, name.c_str(), 0);
      }
      return Result<void>::failure(*failure);
    }
    if (entry.type() == EntryType::directory) directories.push_back({components, entry, url});
  }

  // Directory permissions and times last, deepest first: files made inside
  // would change the times, and a read-only folder would refuse its files.
  std::stable_sort(directories.begin(), directories.end(),
                   [](const Deferred& a, const Deferred& b) {
                     return a.components.size() > b.components.size();
                   });
  for (const Deferred& directory : directories) {
    Result<Fd> parent = openFolders(root.get(), directory.components,
                                    directory.components.size() - 1, directory.shown, false);
    if (parent.isFailure()) return Result<void>::failure(parent.failureError());
    Result<void> applied = detail::applyDirectoryAttributes(
        parent.successValue().get(), directory.components.back(), directory.entry, directory.shown);
    if (applied.isFailure()) return applied;
  }
  return Result<void>::success();
}

}  // namespace sharedappkit
