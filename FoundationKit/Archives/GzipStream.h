#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FoundationKit/Archives/ReadStream.h"
#include "FoundationKit/Archives/detail/Posix.h"
#include "platform/core/Error.h"

namespace foundationkit {

// Inflates a gzip (or zlib-wrapped) file as a stream, `chunkSize` bytes of
// compressed input at a time. Only the first member is read; bytes after its
// end are ignored. Input that stops before the member's end, an empty file
// and corrupt data all end in `error`, never in a quiet `endOfFile`.
class GzipStream final : public ReadStream {
 public:
  struct GzipError {
    enum class Kind { inflate, initialization };

    static constexpr std::string_view errorDomain = "GzipStream.GzipError";

    Kind kind = Kind::inflate;
    // The zlib result code of a failed inflation.
    int code = 0;

    static GzipError inflate(int code) { return {Kind::inflate, code}; }
    static GzipError initialization() { return {Kind::initialization, 0}; }

    int64_t errorCode() const { return static_cast<int64_t>(kind); }
    std::string errorMessage() const;
    friend bool operator==(const GzipError&, const GzipError&) = default;
  };

  static constexpr size_t chunkSize = 8192;

  // Opens the file; a failure to open throws the file system's error as a
  // `platform::Error`, a failure to set up zlib `GzipError::initialization`.
  explicit GzipStream(const std::filesystem::path& url);
  // Takes over an open descriptor (closed with the stream).
  explicit GzipStream(int fileDescriptor);
  ~GzipStream() override;
  GzipStream(const GzipStream&) = delete;
  GzipStream& operator=(const GzipStream&) = delete;

  ReadStreamStatus read(uint8_t* buffer, size_t maxLength) override;

  bool endOfFileReached() const { return endOfFileReached_; }

 private:
  void startInflater();
  // Closes the file and releases the inflater; the stream answers only
  // `endOfFile` (or the failure) from then on.
  void finish();
  ReadStreamStatus fail(platform::Error error);
  size_t handOut(uint8_t* buffer, size_t maxLength);

  detail::UniqueFd file_;
  z_stream zstream_{};
  bool inflaterLive_ = false;
  bool endOfFileReached_ = false;
  std::optional<platform::Error> failure_;
  std::vector<uint8_t> input_;
  // The inflater's output window, used when the caller asks for less than a
  // window; the bytes in [bufStart_, bufEnd_) are inflated but not yet
  // handed out. A caller with room for a whole window gets the inflater's
  // output directly, which saves a copy.
  std::vector<uint8_t> zbuf_;
  size_t bufStart_ = 0;
  size_t bufEnd_ = 0;
};

}  // namespace foundationkit
