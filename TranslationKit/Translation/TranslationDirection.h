#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "TranslationKit/Dialects/TranslationPosition.h"

namespace translationkit {

// A source and a target dialect key, by which history records are grouped.
struct TranslationDirection {
  std::string source;
  std::string target;

  // The two keys joined by an arrow, with no blanks: "en→de".
  std::string description() const;

  friend bool operator==(const TranslationDirection&, const TranslationDirection&) = default;
};

// The side of a result (text or multipart) at `position`.
template <typename Result>
requires requires(const Result& result) {
  result.source();
  result.target();
}
const auto& translationForPosition(const Result& result, TranslationPosition position) {
  return position == TranslationPosition::source ? result.source() : result.target();
}

}  // namespace translationkit

// Feeds the source and then the target key.
template <>
struct std::hash<translationkit::TranslationDirection> {
  std::size_t operator()(const translationkit::TranslationDirection& direction) const noexcept;
};
