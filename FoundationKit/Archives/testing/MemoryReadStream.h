#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "FoundationKit/Archives/ReadStream.h"

namespace foundationkit::testing {

// Serves bytes held in memory, at most `maxChunk` per call (0: no limit), so
// that tests can drive a reader through many short reads.
class MemoryReadStream final : public ReadStream {
 public:
  explicit MemoryReadStream(std::span<const uint8_t> bytes, size_t maxChunk = 0)
      : bytes_(bytes.begin(), bytes.end()), maxChunk_(maxChunk) {}

  ReadStreamStatus read(uint8_t* buffer, size_t maxLength) override {
    if (offset_ == bytes_.size()) return ReadStreamEndOfFile{};
    size_t n = std::min(maxLength, bytes_.size() - offset_);
    if (maxChunk_ > 0) n = std::min(n, maxChunk_);
    std::memcpy(buffer, bytes_.data() + offset_, n);
    offset_ += n;
    return ReadStreamSuccess{n};
  }

 private:
  std::vector<uint8_t> bytes_;
  size_t maxChunk_;
  size_t offset_ = 0;
};

}  // namespace foundationkit::testing
