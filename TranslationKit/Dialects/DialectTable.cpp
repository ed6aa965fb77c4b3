#include "TranslationKit/Dialects/DialectTable.h"

#include <stdexcept>
#include <string>

#include "TranslationKit/Dialects/LanguageNames.h"

namespace translationkit {

DialectTable::DialectTable(std::vector<Dialect> dialects) : rows_(std::move(dialects)) {
  index_.fill(kAbsent);
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    int16_t& slot = index_[static_cast<std::size_t>(rows_[i].key())];
    if (slot != kAbsent)
      throw std::invalid_argument("two dialects under the key " +
                                  std::string(rawValue(rows_[i].key())));
    slot = static_cast<int16_t>(i);
  }
}

const Dialect& DialectTable::at(DialectKey key) const {
  if (const Dialect* dialect = find(key)) return *dialect;
  throw std::out_of_range("no dialect under the key " + std::string(rawValue(key)));
}

DialectTable buildDialectTable() { return buildDialectTable(interfaceLanguage()); }

const DialectTable& Dialect::dialects() {
  // A function-local static: the first readers, from any threads, wait for
  // one build, and every later read sees the same table.
  static const DialectTable table = buildDialectTable();
  return table;
}

}  // namespace translationkit
