/*
 * Writes tables of strings into one block of bytes and reads them back in place. Both ways of
 * loading first give the bytes to file_, then pass through one layout check that fills bytes_ and
 * tables_; a table that fails it is not handed out. Look-ups go through the offsets in a table's
 * index and return views into those bytes, so the table must outlive the views.
 */
#include "platform/files/StringTable.h"

#include <cstring>
#include <limits>

namespace platform::files {
namespace {

constexpr std::string_view kMagic{"STRTAB1\n"};
constexpr std::size_t kTableHeader = 8;  // entry count, index offset

// Shifting bytes gives the same number on any host: 2C 01 00 00 reads as 300. The copy allows
// unaligned positions; the caller ensures that four bytes exist at `at`.
std::uint32_t read32(std::string_view bytes, std::size_t at) {
  unsigned char b[4];
  std::memcpy(b, bytes.data() + at, 4);
  return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
         std::uint32_t{b[3]} << 24;
}

void append32(std::string& out, std::size_t value) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
}

void put32(std::string& out, std::size_t at, std::size_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

// For one table holding ("ab", "1") the directory is at 12, the index at 20 and the strings at 32.
// The index holds 32, 34 and 35, and the file is 35 bytes long.
std::string StringTable::build(const std::vector<Entries>& tables) {
  std::string out(kMagic);
  append32(out, tables.size());
  const std::size_t directory = out.size();
  // The headers are reserved now and filled in later, because an index position is known only once
  // the preceding tables are written.
  out.resize(out.size() + tables.size() * kTableHeader);
  for (std::size_t t = 0; t < tables.size(); ++t) {
    const Entries& entries = tables[t];
    const std::size_t index = out.size();
    put32(out, directory + t * kTableHeader, entries.size());
    put32(out, directory + t * kTableHeader + 4, index);
    out.resize(index + (2 * entries.size() + 1) * 4);
    std::size_t slot = 0;
    // Slot 0 is the start of the first string. Each later slot is the end of one string and the
    // start of the next, so no lengths are stored.
    put32(out, index, out.size());
    for (const auto& [key, value] : entries) {
      out += key;
      put32(out, index + 4 * ++slot, out.size());
      out += value;
      put32(out, index + 4 * ++slot, out.size());
    }
  }
  return out;
}

std::shared_ptr<const StringTable> StringTable::fromBytes(std::string bytes) {
  // The constructor is private, which rules out make_shared.
  std::shared_ptr<StringTable> table(new StringTable());
  table->file_.hold(std::move(bytes));
  return checked(std::move(table));
}

std::shared_ptr<const StringTable> StringTable::open(const std::filesystem::path& path) {
  std::shared_ptr<StringTable> table(new StringTable());
  if (!table->file_.map(path)) return nullptr;
  return checked(std::move(table));
}

std::shared_ptr<const StringTable> StringTable::checked(std::shared_ptr<StringTable> table) {
  // The view is taken after the bytes are in their final holder, so it must not move ahead of hold
  // or map.
  const std::string_view bytes = table->bytes_ = table->file_.bytes();
  // Offsets are 32 bits wide.
  if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) return nullptr;
  if (bytes.size() < kMagic.size() + 4 || bytes.substr(0, kMagic.size()) != kMagic) return nullptr;
  const std::size_t count = read32(bytes, kMagic.size());
  const std::size_t directory = kMagic.size() + 4;
  // Dividing the room left avoids an overflowing product and bounds the reserve below. In a
  // 35-byte file (35 - 12) / 8 allows at most 2 tables.
  if (count > (bytes.size() - directory) / kTableHeader) return nullptr;
  // Each table's strings follow its index, and the tables follow each other.
  // Only the first and last offset of each table are checked here: checking
  // every one would read the whole file into memory, which is what mapping
  // it saves. Every string is checked as it is read instead.
  std::size_t end = directory + count * kTableHeader;
  table->tables_.reserve(count);
  for (std::size_t t = 0; t < count; ++t) {
    Table entry{read32(bytes, directory + t * kTableHeader),
                read32(bytes, directory + t * kTableHeader + 4)};
    // Requiring the exact position excludes gaps and overlaps. It also keeps the index within the
    // file, so the subtraction below cannot wrap.
    if (entry.index != end) return nullptr;
    // An index of n entries takes 4 + 8n bytes: with 15 bytes left, n can be at most 1.
    if (bytes.size() - entry.index < 4 || entry.count > (bytes.size() - entry.index - 4) / 8)
      return nullptr;
    const std::size_t strings = entry.index + 4 * (2 * entry.count + 1);
    if (read32(bytes, entry.index) != strings) return nullptr;
    // This is slot 2n, the end of the last value. With no entries it is the same slot as the first
    // offset.
    end = read32(bytes, entry.index + 8 * entry.count);
    if (end < strings || end > bytes.size()) return nullptr;
    table->tables_.push_back(entry);
  }
  // Bytes after the last table are refused as well.
  if (end != bytes.size()) return nullptr;
  return table;
}

std::uint32_t StringTable::offset(const Table& table, std::size_t at) const {
  return read32(bytes_, table.index + 4 * at);
}

std::string_view StringTable::slice(const Table& table, std::size_t at) const {
  // A damaged offset gives the empty string, never bytes outside the file.
  const std::uint32_t begin = offset(table, at);
  // The last string has a following slot too, thanks to the extra offset in the index.
  const std::uint32_t end = offset(table, at + 1);
  if (begin > end || end > bytes_.size()) return {};
  return bytes_.substr(begin, end - begin);
}

// Neither number is range-checked; the caller keeps them below tableCount() and size(table).
std::string_view StringTable::key(std::size_t table, std::size_t entry) const {
  return slice(tables_[table], 2 * entry);
}

std::string_view StringTable::value(std::size_t table, std::size_t entry) const {
  return slice(tables_[table], 2 * entry + 1);
}

// Keys before `low` are less than `wanted`, and those from `high` on are not. Equal keys move
// `high` down, so the first of several duplicates is found. Damaged keys can mislead the search,
// but the result stays between 0 and the count.
std::size_t StringTable::lowerBound(std::size_t table, std::string_view wanted) const {
  const Table& t = tables_[table];
  std::size_t low = 0, high = t.count;
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (slice(t, 2 * middle) < wanted)
      low = middle + 1;
    else
      high = middle;
  }
  return low;
}

std::optional<std::string_view> StringTable::find(std::size_t table,
                                                  std::string_view wanted) const {
  const std::size_t at = lowerBound(table, wanted);
  // The count is compared first, since there is no key to read at that position.
  if (at == tables_[table].count || key(table, at) != wanted) return std::nullopt;
  return value(table, at);
}

}  // namespace platform::files
