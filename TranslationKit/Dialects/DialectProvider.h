#pragma once

#include <optional>
#include <string_view>

#include "TranslationKit/Dialects/Dialect.h"

namespace translationkit {

// What the translation client and its response parsers need of the dialect
// data source: a dialect for a key, identifier or language text.
class DialectProvider {
 public:
  virtual ~DialectProvider() = default;
  virtual std::optional<Dialect> dialectForString(std::string_view text) = 0;
};

}  // namespace translationkit
