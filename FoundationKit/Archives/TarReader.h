#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "FoundationKit/Archives/ReadStream.h"

namespace foundationkit {

// Cuts a ustar byte stream into 512-byte blocks and reports its entries in
// archive order, holding at most `scratchSize` bytes of input and
// `flushSize` bytes of file data at a time. Of each header only the name,
// size and type flag are used (after the checksum is checked). A name is
// read whole: from a GNU long-name entry or a pax extended header ("path",
// which may also give the size) before the entry, else from the name field
// after the ustar prefix field.
class TarReader {
 public:
  struct File {
    std::string name;
    uint64_t size = 0;
    friend bool operator==(const File&, const File&) = default;
  };
  struct Dir {
    std::string name;
    friend bool operator==(const Dir&, const Dir&) = default;
  };
  // A piece of the current file's contents. It points into the reader's own
  // buffer and is valid only until the handler returns.
  struct Data {
    std::span<const uint8_t> data;
  };
  struct EndOfFile {
    friend bool operator==(const EndOfFile&, const EndOfFile&) = default;
  };
  using Command = std::variant<File, Dir, Data, EndOfFile>;
  using Handler = std::function<void(const Command&)>;

  struct Error {
    enum class Code { truncated, badHeader, limitExceeded };

    static constexpr std::string_view errorDomain = "TarReader.Error";

    Code code = Code::truncated;

    int64_t errorCode() const { return static_cast<int64_t>(code); }
    std::string errorMessage() const;
    friend bool operator==(const Error&, const Error&) = default;
  };

  // Bounds on what `writeToURL` may make of an archive from outside: file
  // bytes written in all, and entries (files and folders, skipped ones
  // included) listed. Absent means no bound.
  struct Limits {
    std::optional<uint64_t> maxBytes;
    std::optional<uint64_t> maxEntries;
  };

  static constexpr size_t blockSize = 512;
  static constexpr size_t scratchSize = 204'800;
  static constexpr size_t flushSize = 1'048'576;

  explicit TarReader(std::unique_ptr<ReadStream> stream);

  // Reads the whole stream, calling `handler` for every command and last
  // with `EndOfFile`. Throws (as `platform::Error`) what the stream reports,
  // `Error::truncated` when the stream ends inside a header or inside data
  // still due, and `Error::badHeader` for a header whose checksum fails;
  // whatever the handler throws passes through. No command follows an error.
  void read(const Handler& handler);

  // Extracts the archive below the folder `url` (created when missing).
  // Absolute names and names with a ".." component are skipped, as are
  // files whose last component begins with "._"; a symbolic link met at any
  // component below the folder throws, so nothing is created or written
  // outside it. A file's folder must have been listed before the file.
  // Files written before an error stay; a file whose data had not begun to
  // arrive when the error came is not made. Crossing one of `limits` throws
  // `Error::limitExceeded` before the entry or the bytes that would cross it
  // are written.
  void writeToURL(const std::filesystem::path& url, const Limits& limits = {});

 private:
  // Makes at least one block available; false at a clean end of the stream.
  bool fillBlock();

  std::unique_ptr<ReadStream> stream_;
  std::vector<uint8_t> scratch_;
  // Bytes in [scratchStart_, scratchEnd_) are input not yet cut into blocks.
  size_t scratchStart_ = 0;
  size_t scratchEnd_ = 0;
  std::vector<uint8_t> dataBuffer_;
};

}  // namespace foundationkit
