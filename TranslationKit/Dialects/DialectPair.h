#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "TranslationKit/Dialects/Dialect.h"
#include "TranslationKit/LanguagePacks/PackDialectType.h"

namespace translationkit {

// A translation direction: from `source` to `target`.
struct DialectPair {
  Dialect source;
  Dialect target;

  // The same two dialects the other way round.
  DialectPair inverted() const { return DialectPair{target, source}; }

  // The two case identifiers joined by an arrow, without blanks: en_us→de.
  std::string description() const;

  // The dialect that plays `type` in a pack-served direction: the English
  // one (common) or the other one (distinguishing), the source tried first.
  std::optional<Dialect> packDialect(PackDialectType type) const;

  friend bool operator==(const DialectPair&, const DialectPair&) = default;
};

}  // namespace translationkit

template <>
struct std::hash<translationkit::DialectPair> {
  std::size_t operator()(const translationkit::DialectPair& pair) const noexcept;
};
