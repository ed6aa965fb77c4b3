#include "FoundationKit/Archives/GzipStream.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace foundationkit {

namespace {

// 15 window bits (32 KiB) plus 32: zlib recognises a gzip or a zlib header.
constexpr int kWindowBits = 15 + 32;

}  // namespace

std::string GzipStream::GzipError::errorMessage() const {
  if (kind == Kind::initialization) return "The gzip inflater could not be initialised.";
  switch (code) {
    case Z_BUF_ERROR:
      return "The compressed data ends before the end of the stream (zlib code -5).";
    case Z_DATA_ERROR:
      return "The compressed data is corrupt (zlib code -3).";
    default:
      return "Inflating the compressed data failed (zlib code " + std::to_string(code) + ").";
  }
}

GzipStream::GzipStream(const std::filesystem::path& url) {
  int fd = ::open(url.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw detail::posixError(errno, url.string());
  file_ = detail::UniqueFd(fd);
  startInflater();
}

GzipStream::GzipStream(int fileDescriptor) : file_(fileDescriptor) {
  if (!file_.valid()) throw detail::posixError(EBADF, "gzip input");
  startInflater();
}

GzipStream::~GzipStream() {
  if (inflaterLive_) inflateEnd(&zstream_);
}

void GzipStream::startInflater() {
  zstream_ = z_stream{};
  if (inflateInit2(&zstream_, kWindowBits) != Z_OK)
    throw platform::Error::from(GzipError::initialization());
  inflaterLive_ = true;
  input_.resize(chunkSize);
  zbuf_.resize(chunkSize);
}

void GzipStream::finish() {
  endOfFileReached_ = true;
  file_.close();
  if (inflaterLive_) {
    inflateEnd(&zstream_);
    inflaterLive_ = false;
  }
}

ReadStreamStatus GzipStream::fail(platform::Error error) {
  finish();
  failure_ = error;
  return ReadStreamError{std::move(error)};
}

size_t GzipStream::handOut(uint8_t* buffer, size_t maxLength) {
  size_t n = std::min(bufEnd_ - bufStart_, maxLength);
  std::memcpy(buffer, zbuf_.data() + bufStart_, n);
  bufStart_ += n;
  return n;
}

ReadStreamStatus GzipStream::read(uint8_t* buffer, size_t maxLength) {
  if (bufStart_ < bufEnd_) return ReadStreamSuccess{handOut(buffer, maxLength)};
  // A failed stream keeps saying so: a caller that asks again must not take
  // the silence after an error for a clean end.
  if (failure_) return ReadStreamError{*failure_};
  if (endOfFileReached_) return ReadStreamEndOfFile{};
  if (maxLength == 0) return ReadStreamSuccess{0};

  const bool direct = maxLength >= chunkSize;
  // Input whose inflation produced nothing (a long header, an empty stored
  // block) does not end the stream: read on until bytes come or it ends.
  for (;;) {
    if (zstream_.avail_in == 0) {
      ssize_t got;
      do {
        got = ::read(file_.get(), input_.data(), input_.size());
      } while (got < 0 && errno == EINTR);
      if (got < 0) return fail(detail::posixError(errno, "reading compressed data"));
      if (got == 0) {
        // The file ended before the compressed stream did (or held nothing).
        return fail(platform::Error::from(GzipError::inflate(Z_BUF_ERROR)));
      }
      zstream_.next_in = input_.data();
      zstream_.avail_in = static_cast<uInt>(got);
    }

    uint8_t* out = direct ? buffer : zbuf_.data();
    size_t capacity = direct ? std::min<size_t>(maxLength, UINT32_MAX) : zbuf_.size();
    zstream_.next_out = out;
    zstream_.avail_out = static_cast<uInt>(capacity);
    int result = inflate(&zstream_, Z_NO_FLUSH);
    size_t produced = capacity - zstream_.avail_out;
    switch (result) {
      case Z_STREAM_END:
        finish();
        break;
      case Z_NEED_DICT:
      case Z_STREAM_ERROR:
      case Z_DATA_ERROR:
      case Z_MEM_ERROR:
        return fail(platform::Error::from(GzipError::inflate(result)));
      case Z_BUF_ERROR:
        // No progress with input at hand would loop forever; zlib does not
        // do that, but a stuck inflater must not hang the reader.
        if (zstream_.avail_in > 0 && produced == 0)
          return fail(platform::Error::from(GzipError::inflate(result)));
        break;
      default:
        break;
    }

    if (produced > 0) {
      if (direct) return ReadStreamSuccess{produced};
      bufStart_ = 0;
      bufEnd_ = produced;
      return ReadStreamSuccess{handOut(buffer, maxLength)};
    }
    if (endOfFileReached_) return ReadStreamEndOfFile{};
  }
}

}  // namespace foundationkit
