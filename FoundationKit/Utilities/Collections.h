#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace foundationkit {

template <typename T>
struct Match {
  T head;
  std::vector<T> tail;

  friend bool operator==(const Match&, const Match&) = default;
};

// The first element and the rest in order; absent for an empty array.
template <typename T>
std::optional<Match<T>> match(const std::vector<T>& array) {
  if (array.empty()) return std::nullopt;
  return Match<T>{array.front(), std::vector<T>(array.begin() + 1, array.end())};
}

// The elements in order of first occurrence. Needs only equality, not
// hashing or ordering, so it is quadratic; it serves short lists.
template <std::equality_comparable T>
std::vector<T> unique(const std::vector<T>& array) {
  std::vector<T> out;
  for (const auto& element : array) {
    if (std::find(out.begin(), out.end(), element) == out.end()) out.push_back(element);
  }
  return out;
}

// The element at `index`, or absent when the index is negative or past the end.
template <typename T>
std::optional<T> objectOrNil(const std::vector<T>& array, std::ptrdiff_t index) {
  if (index < 0 || static_cast<size_t>(index) >= array.size()) return std::nullopt;
  return array[static_cast<size_t>(index)];
}

// Splits a map into maps of at most `size` entries in the map's own
// iteration order: all but the last hold exactly `size`, every entry lands in
// exactly one, and an empty or small enough map comes back as the only
// element. A size below 1 counts as 1, so the split always ends.
template <typename Map>
requires requires { typename Map::mapped_type; }
std::vector<Map> chunk(const Map& map, std::ptrdiff_t size) {
  const size_t limit = size < 1 ? 1 : static_cast<size_t>(size);
  if (map.size() <= limit) return {map};
  std::vector<Map> out;
  out.reserve((map.size() + limit - 1) / limit);
  Map current;
  for (const auto& entry : map) {
    current.insert(entry);
    if (current.size() == limit) {
      out.push_back(std::move(current));
      current = Map();
    }
  }
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

}  // namespace foundationkit
