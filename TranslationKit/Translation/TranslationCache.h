#pragma once

#include <any>
#include <optional>
#include <string>

#include "TranslationKit/Dialects/Dialect.h"
#include "TranslationKit/Translation/MultipartTranslation.h"

namespace translationkit {

// The parts of a multipart request that a cache already knows (key to
// translation) and those still to translate (key to source text).
struct MultipartMatch {
  MultipartTranslation::Texts hits;
  MultipartTranslation::Texts missing;
};

// Memory of earlier results; entries may vanish at any time.
class TranslationCache {
 public:
  virtual ~TranslationCache() = default;

  // Stores a text result under `key`, as an untyped object: readers check
  // that it holds a std::shared_ptr<const TextTranslationResult>.
  virtual void addTextTranslation(std::any textTranslation, const std::string& key) = 0;
  // The object stored under `key`; empty when there is none.
  virtual std::any textTranslation(const std::string& key) = 0;
  // Learns the translated parts of a multipart result.
  virtual void addMultipartTranslation(const MultipartTranslationResult& multipartTranslation) = 0;
  // Splits `texts` into known and missing parts. Callers read an absent
  // answer as no hits, with every part missing.
  virtual std::optional<MultipartMatch> matchMultipartTranslations(
      const MultipartTranslation::Texts& texts, const Dialect& source, const Dialect& target) = 0;
  virtual void removeAllObjects() = 0;
};

}  // namespace translationkit
