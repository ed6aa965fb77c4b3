#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/core/Error.h"

// One socket seen as a pair of byte streams, each reporting its events on
// the main run loop.
namespace platform::stream {

enum class StreamEvent {
  openCompleted,
  hasBytesAvailable,
  hasSpaceAvailable,
  endEncountered,
  errorOccurred,
};

std::string_view toString(StreamEvent event);

class Stream {
 public:
  using EventHandler = std::function<void(StreamEvent)>;
  virtual ~Stream() = default;
  virtual void setEventHandler(EventHandler handler) = 0;
  // No event follows; idempotent.
  virtual void close() = 0;
  virtual bool isClosed() const = 0;
  // Why the stream failed, once it has.
  virtual std::optional<Error> streamError() const = 0;
};

class InputStream : public Stream {
 public:
  // Bytes read into `buffer`, 0 when none are waiting, -1 on failure.
  virtual int64_t read(uint8_t* buffer, size_t maxLength) = 0;
  virtual bool hasBytesAvailable() const = 0;
};

class OutputStream : public Stream {
 public:
  // Bytes taken, possibly fewer than given; -1 on failure (see
  // `streamError`).
  virtual int64_t write(const uint8_t* bytes, size_t length) = 0;
  virtual bool hasSpaceAvailable() const = 0;
};

struct StreamPair {
  std::shared_ptr<InputStream> input;
  std::shared_ptr<OutputStream> output;
};

}  // namespace platform::stream
