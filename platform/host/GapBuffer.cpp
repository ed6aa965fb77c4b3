/*
 * Keeps text in one string with a hole in it, from gapStart_ to gapEnd_, so that an edit mostly
 * moves the ends of the hole. moveGap slides the bytes between the old and the new place across
 * it, insert fills it from the front, and reserveGap widens it first when the new bytes do not
 * fit. What lies inside the gap is stale and no part of the text.
 */
#include "platform/host/GapBuffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace platform::host {
namespace {
// Room left at the gap after growing, so that typing does not reallocate on
// every character of a small field.
constexpr std::size_t kMinimumGap = 64;
}  // namespace

void GapBuffer::moveGap(std::size_t offset) {
  char* data = bytes_.data();
  if (offset < gapStart_) {
    const std::size_t count = gapStart_ - offset;
    // The two ranges overlap when the move is longer than the gap, hence memmove.
    std::memmove(data + gapEnd_ - count, data + offset, count);
    gapStart_ -= count;
    gapEnd_ -= count;
  } else if (offset > gapStart_) {
    const std::size_t count = offset - gapStart_;
    std::memmove(data + gapStart_, data + gapEnd_, count);
    gapStart_ += count;
    gapEnd_ += count;
  }
}

void GapBuffer::insert(std::string_view bytes) {
  reserveGap(bytes.size());
  std::memcpy(bytes_.data() + gapStart_, bytes.data(), bytes.size());
  gapStart_ += bytes.size();
}

// `gapAt` is at most text.size(), and `text` must not view this buffer, whose storage is
// overwritten first.
void GapBuffer::assign(std::string_view text, std::size_t gapAt) {
  bytes_.assign(text.size() + kMinimumGap, '\0');
  std::memcpy(bytes_.data(), text.data(), gapAt);
  std::memcpy(bytes_.data() + gapAt + kMinimumGap, text.data() + gapAt, text.size() - gapAt);
  gapStart_ = gapAt;
  gapEnd_ = gapAt + kMinimumGap;
}

std::string GapBuffer::str() const {
  std::string text;
  text.reserve(size());
  text.append(beforeGap());
  text.append(afterGap());
  return text;
}

void GapBuffer::reserveGap(std::size_t needed) {
  if (gapEnd_ - gapStart_ >= needed) return;
  // Doubling keeps a run of inserts linear overall.
  const std::size_t after = bytes_.size() - gapEnd_;
  // The second term wins for a small buffer: 10 bytes into an empty one give max(0, 0 + 10 + 64) =
  // 74.
  const std::size_t capacity = std::max(bytes_.size() * 2, size() + needed + kMinimumGap);
  std::string grown(capacity, '\0');
  std::memcpy(grown.data(), bytes_.data(), gapStart_);
  std::memcpy(grown.data() + capacity - after, bytes_.data() + gapEnd_, after);
  bytes_ = std::move(grown);
  gapEnd_ = capacity - after;
}

}  // namespace platform::host
