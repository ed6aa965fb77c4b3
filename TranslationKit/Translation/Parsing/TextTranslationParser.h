#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "TranslationKit/Dialects/DialectProvider.h"
#include "TranslationKit/Translation/Parsing/VerbParser.h"
#include "TranslationKit/Translation/TextTranslation.h"
#include "platform/core/Result.h"

namespace translationkit {

// "provider" and an absolute "link", both required.
class AttributionParser {
 public:
  std::optional<TextTranslation::Attribution> parse(const nlohmann::json& object) const;
};

// "type": "translated_by" or "rating".
class FooterParser {
 public:
  std::optional<TextTranslation::Footer> parse(const nlohmann::json& object) const;
};

// "supported" (required) and "texts" (an array of texts, optional).
class AlternativesParser {
 public:
  std::optional<TextTranslation::Alternatives> parse(const nlohmann::json& object) const;
};

class TextTranslationParser;

// Dictionary meanings; their entries are sides, read by the owning parser.
class MeaningParser {
 public:
  explicit MeaningParser(const TextTranslationParser& translationParser);

  std::optional<TextTranslation::Meaning> parse(const nlohmann::json& object) const;

  // The one-line form "house [noun]: Haus [n]; Gebäude [n]", with entries
  // in `dialect`.
  std::optional<TextTranslation::Meaning> parseCSVContentString(std::string_view line,
                                                                const Dialect& dialect) const;

 private:
  // The owner, which outlives this parser.
  const TextTranslationParser& translationParser;
};

// One side of an answer (and every meaning entry). Only a missing, mistyped
// or empty "text" and a missing, mistyped or unknown "dialect" fail; every
// other item is read leniently. Holds no state that changes, so one parser
// serves several threads.
class TextTranslationParser {
 public:
  explicit TextTranslationParser(std::shared_ptr<DialectProvider> dialects);
  TextTranslationParser(const TextTranslationParser&) = delete;
  TextTranslationParser& operator=(const TextTranslationParser&) = delete;

  platform::Result<TextTranslation> parse(const nlohmann::json& object) const;

  const std::shared_ptr<DialectProvider>& dialects() const { return dialects_; }

 private:
  // Throws the JSONError and text failures; `parse` catches them.
  TextTranslation read(const nlohmann::json& object) const;

  std::shared_ptr<DialectProvider> dialects_;
  VerbParser verbParser;
  // Made with the parser, so that concurrent parses never race to make it.
  std::unique_ptr<MeaningParser> meaningsParser;
  AttributionParser attributionParser;
  FooterParser footerParser;
  AlternativesParser alternativesParser;
};

// "f", "m", "n", or any other non-empty text as `other`.
std::optional<TextTranslation::Gender> genderFromCode(std::string_view code);
// "adjective"/"a", "noun"/"n", "verb"/"v", or any other non-empty text.
std::optional<TextTranslation::WordClass> wordClassFromCode(std::string_view code);

}  // namespace translationkit
