#pragma once

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "TranslationKit/Dialects/DialectProvider.h"
#include "TranslationKit/Translation/Parsing/TextTranslationParser.h"
#include "TranslationKit/Translation/TextTranslationResult.h"
#include "platform/core/Result.h"

namespace translationkit {

// The answer of a text translation: "source" and "target" sides (required),
// "did_you_mean" and "wrong_language" (optional). The source is read whole
// before the target, so its error wins. The answer object becomes `data`.
class TextTranslationResultParser {
 public:
  explicit TextTranslationResultParser(std::shared_ptr<DialectProvider> dialects);

  platform::Result<std::shared_ptr<const TextTranslationResult>> parse(
      const nlohmann::json& answer) const;
  // The same, keeping the answer itself as `data` instead of a copy of it.
  platform::Result<std::shared_ptr<const TextTranslationResult>> parse(
      nlohmann::json&& answer) const;

  // The sides written back in the answer's shape, every known key present
  // (null for absent items), without "footer" and "alternatives". Positions
  // are written in UTF-16 units; a range that is not on character boundaries
  // of its text is written as 0 to 0.
  static nlohmann::json serialize(const TextTranslation& source, const TextTranslation& target,
                                  const std::optional<std::string>& didYouMean,
                                  const std::optional<Dialect>& wrongLanguage);

 private:
  TextTranslationParser translationParser;
};

// The answer with one source and several targets under "targets", taken in
// the decoded object's (sorted) member order.
class MultiTargetTextTranslationResultParser {
 public:
  explicit MultiTargetTextTranslationResultParser(std::shared_ptr<DialectProvider> dialects);

  platform::Result<std::shared_ptr<const MultiTargetTextTranslationResult>> parse(
      const nlohmann::json& answer) const;

 private:
  TextTranslationParser translationParser;
};

}  // namespace translationkit
