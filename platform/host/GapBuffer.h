#pragma once

// Bytes with a movable gap, the host field's storage: an edit at the gap and
// a move of the gap by a few characters cost only the bytes they touch, so
// no call of the field passes over a long text. Offsets are logical (the gap
// is not counted). Internal to the host layer.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::host {

class GapBuffer {
 public:
  std::size_t size() const { return bytes_.size() - (gapEnd_ - gapStart_); }
  // The logical offset at which the gap stands.
  std::size_t gap() const { return gapStart_; }
  std::string_view beforeGap() const { return {bytes_.data(), gapStart_}; }
  std::string_view afterGap() const { return {bytes_.data() + gapEnd_, bytes_.size() - gapEnd_}; }

  // Moves the gap to `offset` (at most size()), copying the bytes between.
  void moveGap(std::size_t offset);
  // Inserts at the gap; the gap ends up after the inserted bytes.
  void insert(std::string_view bytes);
  // Drops `count` bytes right before (after) the gap.
  void eraseBefore(std::size_t count) { gapStart_ -= count; }
  void eraseAfter(std::size_t count) { gapEnd_ += count; }
  // Replaces the contents, with the gap at `gapAt`.
  void assign(std::string_view text, std::size_t gapAt);
  std::string str() const;

 private:
  void reserveGap(std::size_t needed);

  std::string bytes_;
  std::size_t gapStart_ = 0;
  std::size_t gapEnd_ = 0;
};

}  // namespace platform::host
