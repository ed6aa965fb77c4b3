#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TranslationKit/Dialects/Dialect.h"
#include "TranslationKit/Dialects/RawValues.h"
#include "TranslationKit/Translation/Verb.h"
#include "platform/net/Url.h"
#include "platform/text/ByteRange.h"

namespace translationkit {

namespace detail {

// Canonical equality of two payloads: "é" precomposed equals "e" and a
// combining acute.
bool payloadsEqual(std::string_view a, std::string_view b);

// A closed set of named cases and an `other` case that keeps a payload the
// service sent as it came. Equal when the cases are, and for `other` when the
// payloads are canonically equal.
template <typename CaseEnum>
class CaseOrOther {
 public:
  using Case = CaseEnum;

  Case kind() const { return case_; }
  // The payload of `other`; empty for the named cases.
  const std::string& otherValue() const { return other_; }

  friend bool operator==(const CaseOrOther& a, const CaseOrOther& b) {
    return a.case_ == b.case_ && (a.case_ != Case::other || payloadsEqual(a.other_, b.other_));
  }

 protected:
  CaseOrOther(Case kind, std::string other) : case_(kind), other_(std::move(other)) {}

 private:
  Case case_;
  std::string other_;
};

}  // namespace detail

// One side of a translation: a text in one dialect with the dictionary
// information the service may add to it. Immutable once built; no equality.
//
// An absent list (`verbs`, `meanings`) means the answer did not carry the
// item; a present, empty one that none of its elements was usable.
class TextTranslation {
 public:
  // One place where a verb occurs: bytes of the owning text, on character
  // boundaries, and the service's label for the occurrence.
  struct VerbContext {
    platform::text::ByteRange range;
    std::string context;
  };

  struct VerbOccurrences {
    Verb verb;
    std::vector<VerbContext> contexts;
  };

  // The engine that produced a translation. The raw value is what the
  // service sends; the maker's own engine sends the empty text.
  enum class Provider : uint8_t { quorvex, externalEngineA, externalEngineB };

  // The kind of footer note the service attached.
  enum class Footer : uint8_t { translatedBy, rating };

  struct Attribution {
    std::optional<platform::net::Url> link;
    Provider provider = Provider::quorvex;
  };

  enum class GenderCase : uint8_t { female, male, neuter, other };
  enum class WordClassCase : uint8_t { adjective, noun, verb, other };

  // The grammatical gender of a noun. A payload the service sends that is no
  // known code is kept as `other`; an `other` never equals a named case.
  class Gender : public detail::CaseOrOther<GenderCase> {
   public:
    static Gender female() { return Gender(Case::female, {}); }
    static Gender male() { return Gender(Case::male, {}); }
    static Gender neuter() { return Gender(Case::neuter, {}); }
    static Gender other(std::string value) { return Gender(Case::other, std::move(value)); }

    // The key of the article's localized text; an `other` names its own.
    std::string localizationKey() const {
      switch (kind()) {
        case Case::female:
          return "article_female";
        case Case::male:
          return "article_male";
        case Case::neuter:
          return "article_neutral";
        case Case::other:
          break;
      }
      return otherValue();
    }

   private:
    Gender(Case kind, std::string other) : CaseOrOther(kind, std::move(other)) {}
  };

  // The word class of a meaning, ordered adjective < noun < verb < every
  // `other`; two `other`s order by their NFC forms, code point by code point.
  class WordClass : public detail::CaseOrOther<WordClassCase> {
   public:
    static WordClass adjective() { return WordClass(Case::adjective, {}); }
    static WordClass noun() { return WordClass(Case::noun, {}); }
    static WordClass verb() { return WordClass(Case::verb, {}); }
    static WordClass other(std::string value) { return WordClass(Case::other, std::move(value)); }

    friend std::weak_ordering operator<=>(const WordClass& a, const WordClass& b);

   private:
    WordClass(Case kind, std::string other) : CaseOrOther(kind, std::move(other)) {}
  };

  // The translations that belong to one headword or phrase, in the
  // service's order.
  struct Meaning {
    std::optional<WordClass> wordClass;
    std::string context;
    std::vector<TextTranslation> entries;
  };

  struct Alternatives {
    bool supported = false;
    std::optional<std::vector<std::string>> texts;
  };

  TextTranslation(std::string text, Dialect dialect, std::optional<Gender> gender,
                  std::optional<std::vector<VerbOccurrences>> verbs,
                  std::optional<std::string> transliteration,
                  std::optional<Attribution> attribution,
                  std::optional<std::vector<Meaning>> meanings,
                  std::optional<std::string> contribution, std::optional<Footer> footer,
                  std::optional<Alternatives> alternatives);

  // A side with a text and nothing else.
  static TextTranslation plain(std::string text, Dialect dialect);

  const Dialect& dialect() const { return dialect_; }
  const std::string& text() const { return text_; }
  const std::optional<Gender>& gender() const { return gender_; }
  const std::optional<std::vector<VerbOccurrences>>& verbs() const { return verbs_; }
  const std::optional<std::string>& transliteration() const { return transliteration_; }
  const std::optional<Attribution>& attribution() const { return attribution_; }
  const std::optional<std::vector<Meaning>>& meanings() const { return meanings_; }
  const std::optional<std::string>& contribution() const { return contribution_; }
  const std::optional<Footer>& footer() const { return footer_; }
  const std::optional<Alternatives>& alternatives() const { return alternatives_; }

 private:
  Dialect dialect_;
  std::string text_;
  std::optional<Gender> gender_;
  std::optional<std::vector<VerbOccurrences>> verbs_;
  std::optional<std::string> transliteration_;
  std::optional<Attribution> attribution_;
  std::optional<std::vector<Meaning>> meanings_;
  std::optional<std::string> contribution_;
  std::optional<Footer> footer_;
  std::optional<Alternatives> alternatives_;
};

// "" for the maker's engine, and the two outside engines' names as sent.
std::string_view rawValue(TextTranslation::Provider value);
std::string_view caseName(TextTranslation::Provider value);
template <>
std::optional<TextTranslation::Provider> fromString<TextTranslation::Provider>(
    std::string_view text);
template <>
std::span<const TextTranslation::Provider> allCases<TextTranslation::Provider>();

// "translated_by" and "rating".
std::string_view rawValue(TextTranslation::Footer value);
std::string_view caseName(TextTranslation::Footer value);
template <>
std::optional<TextTranslation::Footer> fromString<TextTranslation::Footer>(std::string_view text);
template <>
std::span<const TextTranslation::Footer> allCases<TextTranslation::Footer>();

}  // namespace translationkit

template <>
struct std::hash<translationkit::TextTranslation::Provider>
    : translationkit::RawValueHash<translationkit::TextTranslation::Provider> {};
template <>
struct std::hash<translationkit::TextTranslation::Footer>
    : translationkit::RawValueHash<translationkit::TextTranslation::Footer> {};
