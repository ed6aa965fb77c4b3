#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "TranslationKit/Dialects/Dialect.h"

namespace translationkit {

// Texts under keys the caller chose, all in one dialect. The map is sorted,
// so splitting and printing follow key order.
class MultipartTranslation {
 public:
  using Texts = std::map<std::string, std::string>;

  MultipartTranslation(Texts data, Dialect dialect);

  const Dialect& dialect() const { return dialect_; }
  const Texts& data() const { return data_; }

  // Adds the entries whose keys are not here yet; a key already here keeps
  // its text.
  void appendData(const Texts& texts);

 private:
  Dialect dialect_;
  Texts data_;
};

// The texts to translate as the service returned them, the translations
// under the same keys, and the service's whole answer (a JSON object).
class MultipartTranslationResult {
 public:
  MultipartTranslationResult(MultipartTranslation source, MultipartTranslation target,
                             nlohmann::json data);

  const MultipartTranslation& source() const { return source_; }
  const MultipartTranslation& target() const { return target_; }
  const nlohmann::json& data() const { return data_; }

  // Adds translations under keys the target does not hold yet; the source
  // and the answer stay as they are.
  void mergeWithTranslated(const MultipartTranslation::Texts& translated);

  // The translation under `key`; none when the target lacks it.
  std::optional<std::string> operator[](std::string_view key) const;

  // `en-US -> de : ["a": "x"] -> ["a": "y"]`; an empty map reads "[:]".
  std::string description() const;

 private:
  MultipartTranslation source_;
  MultipartTranslation target_;
  nlohmann::json data_;
};

}  // namespace translationkit
