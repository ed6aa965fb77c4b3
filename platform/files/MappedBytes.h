#pragma once
// The bytes of a file that look-ups read in place: the file mapped read-only
// (its pages come in as look-ups touch them, and processes that map it share
// them), or bytes handed over and held in memory. The bytes stay where they
// are for the object's life, so views into them stay valid.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform::files {

class MappedBytes {
 public:
  MappedBytes() = default;
  ~MappedBytes();
  MappedBytes(const MappedBytes&) = delete;
  MappedBytes& operator=(const MappedBytes&) = delete;

  // Maps the regular file at `path`; false, holding nothing, when it cannot
  // be opened or mapped or is empty.
  bool map(const std::filesystem::path& path);
  // Holds `bytes`. A string's buffer is aligned for any scalar type, and a
  // mapping for any page.
  void hold(std::string bytes);

  std::string_view bytes() const { return bytes_; }

  // Takes the pages of a mapped file that look-ups touched out of this
  // process's resident set; they stay in the page cache, so the next
  // look-up maps them again without reading the file. The bytes and every
  // view into them stay valid: nothing in the mapping is ever written.
  void releaseResidentPages() const;

 private:
  void release();

  std::string owned_;
  void* mapped_ = nullptr;
  std::size_t mappedSize_ = 0;
  std::string_view bytes_;
};

}  // namespace platform::files
