/*
 * Identifies an entry by section and item, with ordering and a printable form.
 */
#pragma once

#include <compare>
#include <string>

namespace platform::ui {

struct IndexPath {
  int section = 0;
  int item = 0;  // the row of a table
  int row() const { return item; }
  static IndexPath forRow(int row, int section) { return {section, row}; }
  static IndexPath forItem(int item, int section) { return {section, item}; }
  // Compares in declaration order, section before item, so {0, 9} sorts before {1, 0}.
  auto operator<=>(const IndexPath&) const = default;
};

inline std::string toString(const IndexPath& p) {
  return "[" + std::to_string(p.section) + ", " + std::to_string(p.item) + "]";
}

}  // namespace platform::ui
