#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace translationkit::detail {

// The one table of a vocabulary: a row per case in declaration order (the
// enumerators are 0..N-1), each with at least its `rawValue`. The raw value
// index is sorted at compile time, so reading a key from storage or from a
// server answer is a binary search with no start-up cost and no allocation.
template <typename E, typename Row, std::size_t N>
class RawValueTable {
 public:
  constexpr explicit RawValueTable(const std::array<Row, N>& rows) : rows_(rows) {
    for (std::size_t i = 0; i < N; ++i) {
      cases_[i] = static_cast<E>(i);
      sorted_[i] = {rows[i].rawValue, static_cast<uint16_t>(i)};
    }
    std::sort(sorted_.begin(), sorted_.end(),
              [](const Entry& a, const Entry& b) { return a.rawValue < b.rawValue; });
  }

  constexpr const Row& operator[](E value) const { return rows_[static_cast<std::size_t>(value)]; }
  constexpr std::string_view rawValue(E value) const { return (*this)[value].rawValue; }

  constexpr std::optional<E> find(std::string_view text) const {
    auto it = std::lower_bound(sorted_.begin(), sorted_.end(), text,
                               [](const Entry& e, std::string_view t) { return e.rawValue < t; });
    if (it == sorted_.end() || it->rawValue != text) return std::nullopt;
    return cases_[it->position];
  }

  constexpr std::span<const E> cases() const { return cases_; }
  constexpr std::size_t size() const { return N; }

  // Every case has a row of its own: no row left empty (a short list would
  // leave the last ones so) and no two rows sharing a raw value. Each table
  // checks it with static_assert.
  constexpr bool isWellFormed() const {
    for (std::size_t i = 0; i < N; ++i) {
      if (sorted_[i].rawValue.empty()) return false;
      if (i > 0 && sorted_[i - 1].rawValue == sorted_[i].rawValue) return false;
    }
    return true;
  }

 private:
  struct Entry {
    std::string_view rawValue;
    uint16_t position = 0;
  };
  std::array<Row, N> rows_;
  std::array<E, N> cases_{};
  std::array<Entry, N> sorted_{};
};

// A row holding nothing but the raw value, for the small vocabularies.
struct RawValueRow {
  std::string_view rawValue;
};

}  // namespace translationkit::detail
