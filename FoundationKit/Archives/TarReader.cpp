#include "FoundationKit/Archives/TarReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

#include "FoundationKit/Archives/detail/Posix.h"
#include "platform/text/Utf16.h"

namespace foundationkit {

namespace {

using detail::posixError;
using detail::UniqueFd;

constexpr size_t kNameLength = 100;
constexpr size_t kSizeOffset = 124;
constexpr size_t kSizeLength = 12;
constexpr size_t kChecksumOffset = 148;
constexpr size_t kChecksumLength = 8;
constexpr size_t kTypeOffset = 156;
constexpr size_t kMagicOffset = 257;
constexpr size_t kPrefixOffset = 345;
constexpr size_t kPrefixLength = 155;
// A long name or an extended header larger than this is taken for damage:
// no file system takes names anywhere near it.
constexpr size_t kMaxMetadataSize = 1 << 20;

[[noreturn]] void throwTar(TarReader::Error::Code code) {
  throw platform::Error::from(TarReader::Error{code});
}

bool isOctalDigit(uint8_t c) { return c >= '0' && c <= '7'; }

// Leading blanks skipped, then octal digits up to the first other byte; no
// digits read as 0. Twelve digits fit easily in 64 bits.
std::optional<uint64_t> parseOctal(const uint8_t* field, size_t length) {
  size_t i = 0;
  while (i < length && field[i] == ' ') ++i;
  if (i == length || !isOctalDigit(field[i])) return std::nullopt;
  uint64_t value = 0;
  for (; i < length && isOctalDigit(field[i]); ++i) value = value * 8 + (field[i] - '0');
  return value;
}

// The header's checksum counts its own field as eight blanks. Old tars
// summed signed bytes; GNU tar accepts either sum, and so do we.
bool checksumMatches(const uint8_t* header) {
  std::optional<uint64_t> stored = parseOctal(header + kChecksumOffset, kChecksumLength);
  if (!stored) return false;
  int64_t unsignedSum = 0;
  int64_t signedSum = 0;
  for (size_t i = 0; i < TarReader::blockSize; ++i) {
    bool inField = i >= kChecksumOffset && i < kChecksumOffset + kChecksumLength;
    uint8_t byte = inField ? ' ' : header[i];
    unsignedSum += byte;
    signedSum += static_cast<int8_t>(byte);
  }
  return static_cast<int64_t>(*stored) == unsignedSum || static_cast<int64_t>(*stored) == signedSum;
}

// The name of a plain header: POSIX ustar keeps the leading folders of a
// long name in the prefix field. GNU's own format uses those bytes for
// other things and says so with a different magic.
std::string headerName(const uint8_t* header) {
  const char* text = reinterpret_cast<const char*>(header);
  std::string name(text, strnlen(text, kNameLength));
  if (std::memcmp(header + kMagicOffset, "ustar\0", 6) == 0) {
    const char* prefix = text + kPrefixOffset;
    const size_t length = strnlen(prefix, kPrefixLength);
    if (length > 0) name = std::string(prefix, length) + "/" + name;
  }
  return name;
}

// What an extended header says about the entry that follows it. Of the
// records only the name and the size matter here; a record that cannot be
// read makes the header damaged.
struct Extended {
  std::optional<std::string> path;
  std::optional<uint64_t> size;
};

bool parseDecimal(std::string_view text, uint64_t& value) {
  if (text.empty() || text.size() > 19) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

std::optional<Extended> parseExtended(std::string_view records) {
  Extended out;
  while (!records.empty()) {
    const size_t blank = records.find(' ');
    uint64_t length = 0;
    if (blank == std::string_view::npos || !parseDecimal(records.substr(0, blank), length) ||
        length <= blank + 1 || length > records.size() || records[length - 1] != '\n')
      return std::nullopt;
    std::string_view record = records.substr(blank + 1, length - blank - 2);
    records.remove_prefix(length);
    const size_t equals = record.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    std::string_view key = record.substr(0, equals);
    std::string_view value = record.substr(equals + 1);
    if (key == "path") {
      out.path = std::string(value);
    } else if (key == "size") {
      uint64_t size = 0;
      if (!parseDecimal(value, size)) return std::nullopt;
      out.size = size;
    }
  }
  return out;
}

// Ill-formed bytes turn into U+FFFD on the way to UTF-16, so only
// well-formed text comes back unchanged.
bool isValidUtf8(std::string_view text) {
  return platform::text::fromUtf16(platform::text::toUtf16(text)) == text;
}

// The parts of an entry name below the target folder, with "." and empty
// parts dropped. Absent for a name that could leave the folder: an
// absolute name or one with a ".." part.
std::optional<std::vector<std::string>> safeComponents(std::string_view name) {
  if (name.empty() || name.front() == '/') return std::nullopt;
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = end + 1;
  }
  return parts;
}

// Opens an existing folder below `parent` without following a symbolic
// link; a link there throws (ELOOP), as does a missing folder.
UniqueFd openFolderAt(int parent, const std::string& name, std::string_view path) {
  int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    int error = errno;
    // Linux says "not a directory" for a link refused by O_NOFOLLOW here;
    // name the real reason.
    struct stat info;
    if (error == ENOTDIR && ::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(info.st_mode))
      error = ELOOP;
    throw posixError(error, path);
  }
  return UniqueFd(fd);
}

// Extraction below one folder, every step relative to the folder's
// descriptor, so that the path of the target itself is resolved only once.
class Extractor {
 public:
  Extractor(const std::filesystem::path& url, const TarReader::Limits& limits) : limits_(limits) {
    std::error_code error;
    std::filesystem::create_directories(url, error);
    int fd = ::open(url.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw posixError(errno, url.string());
    target_ = UniqueFd(fd);
  }

  // A file with contents is made when its first data arrives, so that an
  // archive that ends or breaks right after a header leaves no empty file
  // in the entry's place.
  void handle(const TarReader::Command& command) {
    if (const auto* file = std::get_if<TarReader::File>(&command)) {
      closeFile();
      countEntry();
      pendingName_.reset();
      if (file->size == 0) {
        openFile(file->name);
      } else {
        pendingName_ = file->name;
      }
    } else if (const auto* dir = std::get_if<TarReader::Dir>(&command)) {
      closeFile();
      pendingName_.reset();
      countEntry();
      makeFolder(dir->name);
    } else if (const auto* data = std::get_if<TarReader::Data>(&command)) {
      if (file_.valid() || (pendingName_ && isWritten(*pendingName_)))
        countBytes(data->data.size());
      if (pendingName_) {
        openFile(*pendingName_);
        pendingName_.reset();
      }
      append(data->data);
    } else {
      closeFile();
    }
  }

  void closeFile() {
    if (!file_.valid()) return;
    if (int error = file_.close()) throw posixError(error, fileName_);
  }

 private:
  void countEntry() {
    ++entries_;
    if (limits_.maxEntries && entries_ > *limits_.maxEntries)
      throwTar(TarReader::Error::Code::limitExceeded);
  }

  // Before the bytes are written (or their file made), so that crossing the
  // bound leaves at most the bound on disk.
  void countBytes(uint64_t count) {
    if (limits_.maxBytes && count > *limits_.maxBytes - std::min(bytes_, *limits_.maxBytes))
      throwTar(TarReader::Error::Code::limitExceeded);
    bytes_ += count;
  }

  // Whether a file of this name is made at all.
  static bool isWritten(const std::string& name) {
    auto parts = safeComponents(name);
    return parts && !parts->empty() && !parts->back().starts_with("._");
  }

  void openFile(const std::string& name) {
    if (!isWritten(name)) return;
    auto parts = safeComponents(name);
    UniqueFd folder = openParent(*parts, name);
    int fd = ::openat(folder.valid() ? folder.get() : target_.get(), parts->back().c_str(),
                      O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) throw posixError(errno, name);
    file_ = UniqueFd(fd);
    fileName_ = name;
  }

  // The folder that holds the last part; invalid when that is the target.
  UniqueFd openParent(const std::vector<std::string>& parts, std::string_view name) {
    UniqueFd folder;
    for (size_t i = 0; i + 1 < parts.size(); ++i)
      folder = openFolderAt(folder.valid() ? folder.get() : target_.get(), parts[i], name);
    return folder;
  }

  void makeFolder(const std::string& name) {
    auto parts = safeComponents(name);
    if (!parts) return;
    UniqueFd folder;
    for (const std::string& part : *parts) {
      int parent = folder.valid() ? folder.get() : target_.get();
      if (::mkdirat(parent, part.c_str(), 0755) != 0 && errno != EEXIST)
        throw posixError(errno, name);
      folder = openFolderAt(parent, part, name);
    }
  }

  void append(std::span<const uint8_t> bytes) {
    if (!file_.valid()) return;
    while (!bytes.empty()) {
      ssize_t written = ::write(file_.get(), bytes.data(), bytes.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        throw posixError(errno, fileName_);
      }
      bytes = bytes.subspan(static_cast<size_t>(written));
    }
  }

  const TarReader::Limits limits_;
  uint64_t entries_ = 0;
  uint64_t bytes_ = 0;
  UniqueFd target_;
  UniqueFd file_;
  std::string fileName_;
  std::optional<std::string> pendingName_;
};

}  // namespace

std::string TarReader::Error::errorMessage() const {
  switch (code) {
    case Code::truncated:
      return "The archive ends in the middle of an entry.";
    case Code::badHeader:
      return "The archive holds a damaged header.";
    case Code::limitExceeded:
      return "The archive unpacks to more than the allowed size or number of entries.";
  }
  return {};
}

TarReader::TarReader(std::unique_ptr<ReadStream> stream)
    : stream_(std::move(stream)), scratch_(scratchSize) {}

bool TarReader::fillBlock() {
  if (scratchEnd_ - scratchStart_ >= blockSize) return true;
  std::memmove(scratch_.data(), scratch_.data() + scratchStart_, scratchEnd_ - scratchStart_);
  scratchEnd_ -= scratchStart_;
  scratchStart_ = 0;
  while (scratchEnd_ < blockSize) {
    ReadStreamStatus status =
        stream_->read(scratch_.data() + scratchEnd_, scratchSize - scratchEnd_);
    if (const auto* success = std::get_if<ReadStreamSuccess>(&status)) {
      scratchEnd_ += success->bytesRead;
    } else if (auto* failure = std::get_if<ReadStreamError>(&status)) {
      throw std::move(failure->error);
    } else {
      if (scratchEnd_ == 0) return false;
      throwTar(Error::Code::truncated);
    }
  }
  return true;
}

void TarReader::read(const Handler& handler) {
  uint64_t block = 0;
  uint64_t nextHeader = 0;
  uint64_t expected = 0;
  bool reportedFile = false;
  // The data of a GNU long name ('L') or a pax extended header ('x') is
  // collected here; it names (and sizes) the next real entry.
  enum class Metadata { none, longName, extended };
  Metadata collecting = Metadata::none;
  std::string metadata;
  std::optional<std::string> nextName;
  std::optional<uint64_t> nextSize;
  auto flush = [&] {
    if (dataBuffer_.empty()) return;
    handler(Data{dataBuffer_});
    dataBuffer_.clear();
  };
  auto takeMetadata = [&] {
    if (collecting == Metadata::longName) {
      nextName = metadata.substr(0, metadata.find('\0'));
    } else if (collecting == Metadata::extended) {
      std::optional<Extended> extended = parseExtended(metadata);
      if (!extended) throwTar(Error::Code::badHeader);
      if (extended->path) nextName = std::move(extended->path);
      if (extended->size) nextSize = extended->size;
    }
    collecting = Metadata::none;
    metadata.clear();
  };

  for (;;) {
    if (!fillBlock()) {
      if (block < nextHeader) throwTar(Error::Code::truncated);
      flush();
      handler(EndOfFile{});
      return;
    }
    const uint8_t* bytes = scratch_.data() + scratchStart_;

    if (block == nextHeader) {
      flush();
      takeMetadata();
      reportedFile = false;
      uint64_t size = 0;
      // A zero block (the end marker) is a header with no name and no size.
      if (std::any_of(bytes, bytes + blockSize, [](uint8_t b) { return b != 0; })) {
        if (!checksumMatches(bytes)) throwTar(Error::Code::badHeader);
        size = parseOctal(bytes + kSizeOffset, kSizeLength).value_or(0);
        char type = static_cast<char>(bytes[kTypeOffset]);
        if (type == 'L' || type == 'x') {
          // Their names ("././@LongLink", "PaxHeaders/...") are no entries.
          if (size > kMaxMetadataSize) throwTar(Error::Code::badHeader);
          collecting = type == 'L' ? Metadata::longName : Metadata::extended;
        } else if (type != 'K' && type != 'g') {
          // A real entry: it uses up what the headers before it said.
          if (nextSize) size = *nextSize;
          const std::string name = nextName ? std::move(*nextName) : headerName(bytes);
          nextName.reset();
          nextSize.reset();
          if (!name.empty() && name.find('\0') == std::string::npos && isValidUtf8(name)) {
            if (type == '0') {
              reportedFile = true;
              handler(File{name, size});
            } else if (type == '5') {
              handler(Dir{name});
            }
          }
        }
      }
      nextHeader = block + 1 + (size + blockSize - 1) / blockSize;
      expected = size;
      scratchStart_ += blockSize;
      ++block;
      continue;
    }

    // Data blocks: take as many whole blocks as are at hand and due, but
    // never more than fill the data buffer up to the flush size.
    uint64_t blocks =
        std::min<uint64_t>(nextHeader - block, (scratchEnd_ - scratchStart_) / blockSize);
    if (reportedFile) {
      if (dataBuffer_.capacity() < flushSize) dataBuffer_.reserve(flushSize);
      blocks = std::min<uint64_t>(blocks, (flushSize - dataBuffer_.size()) / blockSize);
      size_t take = static_cast<size_t>(std::min<uint64_t>(expected, blocks * blockSize));
      dataBuffer_.insert(dataBuffer_.end(), bytes, bytes + take);
      if (dataBuffer_.size() >= flushSize) flush();
    } else if (collecting != Metadata::none) {
      size_t take = static_cast<size_t>(std::min<uint64_t>(expected, blocks * blockSize));
      metadata.append(reinterpret_cast<const char*>(bytes), take);
    }
    expected -= std::min<uint64_t>(expected, blocks * blockSize);
    scratchStart_ += static_cast<size_t>(blocks * blockSize);
    block += blocks;
  }
}

void TarReader::writeToURL(const std::filesystem::path& url, const Limits& limits) {
  Extractor extractor(url, limits);
  read([&](const Command& command) { extractor.handle(command); });
  extractor.closeFile();
}

}  // namespace foundationkit
