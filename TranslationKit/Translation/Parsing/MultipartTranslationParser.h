#pragma once

#include <memory>

#include <nlohmann/json.hpp>

#include "TranslationKit/Dialects/DialectProvider.h"
#include "TranslationKit/Translation/MultipartTranslation.h"
#include "platform/core/Result.h"

namespace translationkit {

// One side of a multipart answer: "dialect" (required, must resolve) and
// "data", an object of texts; anything else under "data" is an empty map.
class MultipartTranslationParser {
 public:
  explicit MultipartTranslationParser(std::shared_ptr<DialectProvider> dialects);

  platform::Result<MultipartTranslation> parse(const nlohmann::json& object) const;

 private:
  std::shared_ptr<DialectProvider> dialects;
};

// The multipart answer: "source" and "target" sides, the target's texts not
// empty. The source is read whole before the target.
class MultipartTranslationResultParser {
 public:
  explicit MultipartTranslationResultParser(std::shared_ptr<DialectProvider> dialects);

  platform::Result<MultipartTranslationResult> parse(const nlohmann::json& answer) const;
  // An error passes through unchanged.
  platform::Result<MultipartTranslationResult> parse(
      const platform::Result<nlohmann::json>& answer) const;

 private:
  MultipartTranslationParser translationParser;
};

}  // namespace translationkit
