#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "platform/core/Error.h"

namespace speechkit {

// The socket layer's error kinds, in this order: a text that is not UTF-8,
// a stream error of the socket, and the end of the stream (the server ended
// it, or a request was used after its end or after `close()`).
struct StreamConnectionError {
  enum class Code : int64_t { invalidUTF8Data = 0, socketError = 1, endOfStream = 2 };
  static constexpr std::string_view errorDomain = "SpeechKit.StreamConnectionError";

  Code code = Code::socketError;

  int64_t errorCode() const { return static_cast<int64_t>(code); }
  friend bool operator==(const StreamConnectionError&, const StreamConnectionError&) = default;
};

platform::Error streamConnectionError(StreamConnectionError::Code code);
// The kind of `error` when it is a stream-connection error.
const StreamConnectionError* asStreamConnectionError(const platform::Error& error);

class StreamConnection;

class StreamConnectionDelegate {
 public:
  virtual ~StreamConnectionDelegate() = default;
  virtual void connection(StreamConnection& connection, std::span<const uint8_t> didReceive) = 0;
  // `error` is a stream-connection error.
  virtual void connection(StreamConnection& connection,
                          const platform::Error& didFailWithError) = 0;
};

// A byte stream the online request is written against.
class StreamConnection {
 public:
  virtual ~StreamConnection() = default;

  // Held weakly.
  virtual std::shared_ptr<StreamConnectionDelegate> delegate() const = 0;
  virtual void setDelegate(std::weak_ptr<StreamConnectionDelegate> delegate) = 0;
  virtual void close() = 0;
  // Queues the bytes; gives how many went to the socket during the call.
  // Throws the stream's error.
  virtual int64_t write(std::span<const uint8_t> bytes) = 0;

  // The UTF-8 bytes of `string`, through `write(bytes)`; text that is not
  // UTF-8 throws `invalidUTF8Data` and writes nothing.
  int64_t write(std::string_view string);
  // One HTTP chunk: the size as "%2X", CR LF, the bytes, CR LF; gives the sum
  // of the four counts. The first failing write ends it and its error is
  // thrown; what was written before stays written.
  int64_t writeChunk(std::span<const uint8_t> data);
  // The UTF-8 bytes of `string` as one chunk.
  int64_t writeChunk(std::string_view string);
};

}  // namespace speechkit
