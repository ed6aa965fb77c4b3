#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "TranslationKit/Dialects/Dialect.h"

namespace translationkit {

// Dialects by key, at most one per key, kept in the order they were given.
// A lookup is an index into an array, so reading the built-in table costs
// nothing worth measuring.
class DialectTable {
 public:
  using const_iterator = std::vector<Dialect>::const_iterator;

  DialectTable() { index_.fill(kAbsent); }
  // Throws std::invalid_argument when two dialects share a key.
  explicit DialectTable(std::vector<Dialect> dialects);

  // The dialect stored under `key`; null when there is none.
  const Dialect* find(DialectKey key) const {
    const int16_t position = index_[static_cast<std::size_t>(key)];
    return position == kAbsent ? nullptr : &rows_[static_cast<std::size_t>(position)];
  }
  bool contains(DialectKey key) const { return find(key) != nullptr; }
  // Throws std::out_of_range when there is no dialect under `key`.
  const Dialect& at(DialectKey key) const;

  std::size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  const_iterator begin() const { return rows_.begin(); }
  const_iterator end() const { return rows_.end(); }

 private:
  static constexpr int16_t kAbsent = -1;
  std::vector<Dialect> rows_;
  std::array<int16_t, caseCount<DialectKey>> index_;
};

// Builds the 102 rows of the built-in table, with names in the current
// interface language or in the one given. Dialect::dialects() calls this
// once; tests and benchmarks call it directly.
DialectTable buildDialectTable();
DialectTable buildDialectTable(std::string_view interfaceLanguage);

}  // namespace translationkit
