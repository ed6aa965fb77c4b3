/*
 * Turns text and chunks into calls of the one virtual `write` that a socket provides. Text is
 * checked as UTF-8 and then viewed as bytes without a copy; a chunk is four such writes in a row.
 */
#include "SpeechKit/Online/StreamConnection.h"

#include <cstdio>

#include "platform/text/Utf8.h"

namespace speechkit {

platform::Error streamConnectionError(StreamConnectionError::Code code) {
  return platform::Error::from(StreamConnectionError{code});
}

const StreamConnectionError* asStreamConnectionError(const platform::Error& error) {
  return error.as<StreamConnectionError>();
}

namespace {

std::span<const uint8_t> bytesOf(std::string_view string) {
  return {reinterpret_cast<const uint8_t*>(string.data()), string.size()};
}

void requireUtf8(std::string_view string) {
  if (!platform::text::isValidUtf8(string)) {
    throw streamConnectionError(StreamConnectionError::Code::invalidUTF8Data);
  }
}

}  // namespace

int64_t StreamConnection::write(std::string_view string) {
  requireUtf8(string);
  return write(bytesOf(string));
}

int64_t StreamConnection::writeChunk(std::span<const uint8_t> data) {
  char size[32];
  // Pads to two places with a space: 5 gives " 5", 300 gives "12C".
  std::snprintf(size, sizeof size, "%2zX", data.size());
  int64_t written = write(std::string_view(size));
  written += write(std::string_view("\r\n"));
  written += write(data);
  written += write(std::string_view("\r\n"));
  return written;
}

int64_t StreamConnection::writeChunk(std::string_view string) {
  // The byte overload below checks nothing, so bad text has to be stopped here, before the size
  // line goes out.
  requireUtf8(string);
  return writeChunk(bytesOf(string));
}

}  // namespace speechkit
