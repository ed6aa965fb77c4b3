/*
 * Keeps header fields in a vector for their order, with a hash index from name to vector position
 * for lookup. Setting, adding and removing must keep both in step, because a lookup reads the
 * vector at the indexed position without a further check. The hash and the equality test fold case
 * through the same helper, so differently cased spellings find one entry.
 */
#include "platform/net/HeaderFields.h"

#include <algorithm>
#include <cstdint>

namespace platform::net {
namespace {
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

HeaderFields::HeaderFields(std::initializer_list<Field> fields) {
  for (const Field& field : fields) set(field.first, field.second);
}

bool HeaderFields::namesEqual(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower(x) == lower(y); });
}

std::optional<std::pair<std::string_view, std::string_view>> HeaderFields::parseLine(
    std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  const size_t colon = line.find(':');
  // A status line such as "HTTP/1.1 200 OK" has no colon and is refused here, as is a line with an
  // empty name.
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string_view name = line.substr(0, colon);
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  // Both views point into the caller's text and are valid only as long as it is.
  return std::pair(name, value);
}

// FNV-1a over the lowercased bytes: equal for names that compare equal.
size_t HeaderFields::NameHash::operator()(std::string_view name) const {
  uint64_t hash = 14695981039346656037ull;
  for (char c : name) {
    hash ^= static_cast<uint8_t>(lower(c));
    hash *= 1099511628211ull;
  }
  return static_cast<size_t>(hash);
}

void HeaderFields::set(std::string_view name, std::string value) {
  if (auto it = positions_.find(name); it != positions_.end()) {
    fields_[it->second].second = std::move(value);
    return;
  }
  // The size before the append is the index the new field is about to get, so this must come
  // before `emplace_back`.
  positions_.emplace(std::string(name), fields_.size());
  fields_.emplace_back(std::string(name), std::move(value));
}

void HeaderFields::add(std::string_view name, std::string_view value) {
  if (auto it = positions_.find(name); it != positions_.end()) {
    std::string& existing = fields_[it->second].second;
    existing += ", ";
    existing += value;
    return;
  }
  positions_.emplace(std::string(name), fields_.size());
  fields_.emplace_back(std::string(name), std::string(value));
}

void HeaderFields::remove(std::string_view name) {
  auto it = positions_.find(name);
  if (it == positions_.end()) return;
  const size_t removed = it->second;
  positions_.erase(it);
  fields_.erase(fields_.begin() + static_cast<std::ptrdiff_t>(removed));
  // Fields behind the gap moved down one place: after removing position 1 of 4, positions 2 and 3
  // become 1 and 2.
  for (auto& [_, position] : positions_)
    if (position > removed) --position;
}

std::optional<std::string> HeaderFields::value(std::string_view name) const {
  if (auto it = positions_.find(name); it != positions_.end()) return fields_[it->second].second;
  return std::nullopt;
}

}  // namespace platform::net
