#pragma once
// Tables of string pairs in one file that is mapped read-only and used in
// place: a list or map read at every keystroke costs the pages a look-up
// touches instead of a copy of every string on the heap, and processes that
// open the same file share its pages.
//
// A file holds any number of tables; each table is a sequence of entries, a
// key and a value (possibly empty). A table whose keys were given in order
// (byte order) answers look-ups by binary search; any table lists its
// entries in the order they were given.
//
// The file: the magic "STRTAB1\n", the table count (32 bits, little endian),
// per table its entry count and the offset of its index; an index is 2n + 1
// offsets (32 bits each) into the file, where entry i's key runs from offset
// 2i to 2i + 1 and its value from 2i + 1 to 2i + 2. Opening checks the
// layout of the tables, so that a truncated file is refused; an offset
// damaged inside a table gives an empty string, never a read outside the
// file.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files/MappedBytes.h"

namespace platform::files {

class StringTable {
 public:
  using Entries = std::vector<std::pair<std::string, std::string>>;

  // The file's bytes for `tables`, entries in the order given.
  static std::string build(const std::vector<Entries>& tables);

  // The tables in `bytes`, checked whole; absent when they are not a
  // complete file.
  static std::shared_ptr<const StringTable> fromBytes(std::string bytes);
  // The tables of the file, mapped read-only; absent when it cannot be read
  // or is not a complete file.
  static std::shared_ptr<const StringTable> open(const std::filesystem::path& path);

  StringTable(const StringTable&) = delete;
  StringTable& operator=(const StringTable&) = delete;

  std::size_t tableCount() const { return tables_.size(); }
  std::size_t size(std::size_t table) const { return tables_[table].count; }
  std::string_view key(std::size_t table, std::size_t entry) const;
  std::string_view value(std::size_t table, std::size_t entry) const;

  // The first entry whose key is not less than `key`, in a table whose keys
  // are in order; size(table) when there is none.
  std::size_t lowerBound(std::size_t table, std::string_view key) const;
  // The value of the first entry with exactly `key`, in a table whose keys
  // are in order.
  std::optional<std::string_view> find(std::size_t table, std::string_view key) const;

  // See MappedBytes::releaseResidentPages; views given out stay valid.
  void releaseResidentPages() const { file_.releaseResidentPages(); }

 private:
  struct Table {
    std::size_t count = 0;
    std::size_t index = 0;  // file offset of the table's offsets
  };

  StringTable() = default;
  static std::shared_ptr<const StringTable> checked(std::shared_ptr<StringTable> table);
  std::uint32_t offset(const Table& table, std::size_t at) const;
  std::string_view slice(const Table& table, std::size_t at) const;

  MappedBytes file_;
  std::string_view bytes_;
  std::vector<Table> tables_;
};

}  // namespace platform::files
