#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "TranslationKit/Dialects/Dialect.h"
#include "TranslationKit/Translation/TextTranslation.h"

namespace translationkit {

// A finished text translation: the source as the service understood it, the
// translation, and the service's whole answer. One instance is shared by
// every holder (callbacks, caches, views) as
// std::shared_ptr<const TextTranslationResult>; it never changes.
class TextTranslationResult {
 public:
  // `data` is a JSON object; its keys are kept sorted, so writing it out
  // gives one text per answer.
  TextTranslationResult(TextTranslation source, TextTranslation target,
                        std::optional<std::string> didYouMean, std::optional<Dialect> wrongLanguage,
                        nlohmann::json data);

  const TextTranslation& source() const { return source_; }
  const TextTranslation& target() const { return target_; }
  const nlohmann::json& data() const { return data_; }
  const std::optional<std::string>& didYouMean() const { return didYouMean_; }
  // The dialect the service names when the source seems to be in another
  // language than the one asked for.
  const std::optional<Dialect>& wrongLanguage() const { return wrongLanguage_; }

  // "en-US -> pt-BR : house -> casa", for diagnostics.
  std::string description() const;

 private:
  TextTranslation source_;
  TextTranslation target_;
  nlohmann::json data_;
  std::optional<std::string> didYouMean_;
  std::optional<Dialect> wrongLanguage_;
};

// One source translated into several targets.
class MultiTargetTextTranslationResult {
 public:
  MultiTargetTextTranslationResult(TextTranslation source, std::vector<TextTranslation> targets,
                                   nlohmann::json data);

  const TextTranslation& source() const { return source_; }
  const std::vector<TextTranslation>& targets() const { return targets_; }
  const nlohmann::json& data() const { return data_; }

  // `en-US -> ["de", "fr"] : house -> ["Haus", "maison"]`.
  std::string description() const;

 private:
  TextTranslation source_;
  std::vector<TextTranslation> targets_;
  nlohmann::json data_;
};

}  // namespace translationkit
