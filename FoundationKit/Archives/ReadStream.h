#pragma once

#include <cstddef>
#include <cstdint>
#include <variant>

#include "platform/core/Error.h"

namespace foundationkit {

struct ReadStreamSuccess {
  size_t bytesRead = 0;
  friend bool operator==(const ReadStreamSuccess&, const ReadStreamSuccess&) = default;
};

struct ReadStreamError {
  platform::Error error;
  friend bool operator==(const ReadStreamError&, const ReadStreamError&) = default;
};

struct ReadStreamEndOfFile {
  friend bool operator==(const ReadStreamEndOfFile&, const ReadStreamEndOfFile&) = default;
};

// What one pull from a stream gave: some bytes, a failure, or no more bytes.
using ReadStreamStatus = std::variant<ReadStreamSuccess, ReadStreamError, ReadStreamEndOfFile>;

// A pull-style byte source: the reader asks for at most `maxLength` bytes
// at a time, so a consumer never needs more than one buffer of its own.
class ReadStream {
 public:
  virtual ~ReadStream() = default;
  virtual ReadStreamStatus read(uint8_t* buffer, size_t maxLength) = 0;
};

}  // namespace foundationkit
