#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "TranslationKit/Dialects/DialectProvider.h"
#include "TranslationKit/Translation/TextTranslation.h"
#include "TranslationKit/Translation/Verb.h"
#include "platform/text/ByteRange.h"
#include "platform/text/Graphemes.h"

namespace translationkit {

// The verb entries of a translation answer. Everything here is lenient: an
// unreadable item is absent or left out of its list, never an error.
// Positions in the answer count characters (extended grapheme clusters) of
// the text they refer to; they are stored as byte ranges of that text.

// A "start" and "end" pair of integers with start < end; the caller tests
// the bounds against its text.
class RangeParser {
 public:
  std::optional<std::pair<int64_t, int64_t>> parse(const nlohmann::json& object) const;

  // The byte range of characters [start, end) of the indexed text, when
  // 0 <= start and end <= the character count.
  static std::optional<platform::text::ByteRange> bytesOf(std::pair<int64_t, int64_t> range,
                                                          const platform::text::TextIndex& index);
};

class ConjugationParser {
 public:
  std::optional<Verb::Conjugation> parse(const nlohmann::json& object) const;

 private:
  RangeParser rangeParser;
};

class VerbModusParser {
 public:
  std::optional<Verb::Modus> parse(const nlohmann::json& object) const;

 private:
  ConjugationParser conjugationsPaser;
};

class VerbFormParser {
 public:
  std::optional<Verb::Form> parse(const nlohmann::json& object) const;

 private:
  VerbModusParser modusParser;
};

class VerbFormContainerParser {
 public:
  struct Forms {
    Verb::Form presentTenseForm;
    std::vector<Verb::Form> forms;
  };
  std::optional<Forms> parse(const nlohmann::json& object) const;

 private:
  VerbFormParser formParser;
};

// The occurrences of a verb in its side's text ("ranges_in_text").
class VerbContextParser {
 public:
  std::vector<TextTranslation::VerbContext> parse(const nlohmann::json& ranges,
                                                  std::string_view text) const;
  std::vector<TextTranslation::VerbContext> parse(const nlohmann::json& ranges,
                                                  const platform::text::TextIndex& index) const;

 private:
  RangeParser rangeParser;
};

class VerbParser {
 public:
  explicit VerbParser(std::shared_ptr<DialectProvider> dialects);

  std::optional<Verb> parse(const nlohmann::json& object) const;
  // The verb with its valid occurrences in `text`; absent without any.
  std::optional<TextTranslation::VerbOccurrences> parseWithContext(const nlohmann::json& object,
                                                                   std::string_view text) const;
  // A side's "verbs" array over the side's text: the readable verbs with
  // their occurrences, in order; the text is indexed once for all of them.
  std::vector<TextTranslation::VerbOccurrences> parseList(const nlohmann::json& verbs,
                                                          std::string_view text) const;

 private:
  std::optional<TextTranslation::VerbOccurrences> parseWithContext(
      const nlohmann::json& object, const platform::text::TextIndex& index) const;

  std::shared_ptr<DialectProvider> dialects;
  VerbFormContainerParser formContainerParser;
  VerbContextParser contextParser;
};

}  // namespace translationkit
