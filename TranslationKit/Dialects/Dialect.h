#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "TranslationKit/Dialects/Asr.h"
#include "TranslationKit/Dialects/DialectFeature.h"
#include "TranslationKit/Dialects/DialectKey.h"
#include "TranslationKit/Dialects/Iso6392Code.h"
#include "TranslationKit/Dialects/LanguageKey.h"
#include "TranslationKit/Dialects/Voice.h"
#include "TranslationKit/Dialects/WritingDirection.h"

namespace translationkit {

class DialectTable;

// One selectable dialect: its keys, language, recognition entries, voices,
// display names, ordering weight and capabilities. Immutable once built.
//
// Dialects deliberately have no `<`: their order is by priority alone, under
// which different dialects tie, so ordered containers and sort-then-unique
// code would merge them. Order them with the named comparisons below and key
// ordered containers by DialectKey.
class Dialect {
 public:
  using WritingDirection = translationkit::WritingDirection;
  using Feature = DialectFeature;
  // The user's voice and speed for one dialect (DialectConfiguration.h).
  struct Configuration;
  // Upper-case region code → the regional dialects preferred there.
  using RegionalOrders = std::unordered_map<std::string, std::vector<DialectKey>>;

  // Everything not given is derived from `key`: the translation key defaults
  // to it; language, three-letter code and writing direction follow it; an
  // empty recognition map counts as none (an empty voice list stays empty);
  // names not given are looked up in the current interface language.
  Dialect(DialectKey key, std::optional<DialectKey> translationKey,
          std::optional<std::vector<Voice>> voices, std::optional<AsrMap> asr, int64_t priority,
          std::optional<std::string> dialectName, std::optional<std::string> languageName,
          std::vector<Feature> features);
  // The same, with the names looked up in `interfaceLanguage`.
  Dialect(DialectKey key, std::optional<DialectKey> translationKey,
          std::optional<std::vector<Voice>> voices, std::optional<AsrMap> asr, int64_t priority,
          std::optional<std::string> dialectName, std::optional<std::string> languageName,
          std::vector<Feature> features, std::string_view interfaceLanguage);

  // The built-in table: one row for every DialectKey, built on first use
  // (safe for concurrent first readers) and never changed afterwards. Its
  // names are those of the interface language at that first use.
  static const DialectTable& dialects();

  // The preferred order of the Arabic, English, Spanish, French, Portuguese
  // and Chinese dialects in fifteen regions (RegionalPriorities.cpp). Built
  // on first use, never changed.
  static const RegionalOrders& prioritiesByCountry();

  // The dialect that stands for detecting the source language: the `auto`
  // row of the table, or when a table lacks it, one built with features
  // [text] and nothing else.
  static Dialect auto_();
  static Dialect auto_(const DialectTable& table);

  DialectKey key() const { return key_; }
  // The key sent to the translation service.
  DialectKey translationKey() const { return translationKey_; }
  LanguageKey language() const { return language_; }
  Iso6392Code languageCode3() const { return languageCode3_; }
  WritingDirection writingDirection() const { return writingDirection_; }
  // Absent when no recogniser serves the dialect; never an empty map.
  const std::optional<AsrMap>& asr() const { return asr_; }
  // In preference order; absent when the dialect has none.
  const std::optional<std::vector<Voice>>& voices() const { return voices_; }
  const std::string& localizedDialectName() const { return localizedDialectName_; }
  const std::string& localizedLanguageName() const { return localizedLanguageName_; }
  const std::string& englishLanguageName() const { return englishLanguageName_; }
  const std::string& localizedLanguageNameShort() const { return localizedLanguageNameShort_; }
  // Lower sorts first among the dialects of one language.
  int64_t priority() const { return priority_; }
  // The first character of the localized language name, capitalized: the
  // heading under which an alphabetical list files the dialect.
  const std::string& letterIndex() const { return letterIndex_; }
  const std::vector<Feature>& features() const { return features_; }

  // English dialects cannot be removed from a selection; every other can.
  bool isRemovable() const;

  // Equal when key, language, three-letter code, writing direction, voices
  // and recognition entries are; names, translation key, priority, index
  // letter and features take no part.
  friend bool operator==(const Dialect& a, const Dialect& b);

  // Order by priority alone; dialects of equal priority are neither less
  // nor greater than each other.
  static bool priorityLess(const Dialect& a, const Dialect& b) { return a.priority_ < b.priority_; }
  static bool priorityLessOrEqual(const Dialect& a, const Dialect& b) {
    return a.priority_ <= b.priority_;
  }
  static bool priorityGreater(const Dialect& a, const Dialect& b) {
    return a.priority_ > b.priority_;
  }
  static bool priorityGreaterOrEqual(const Dialect& a, const Dialect& b) {
    return a.priority_ >= b.priority_;
  }

 private:
  DialectKey key_;
  DialectKey translationKey_;
  LanguageKey language_;
  Iso6392Code languageCode3_;
  WritingDirection writingDirection_;
  std::optional<AsrMap> asr_;
  std::optional<std::vector<Voice>> voices_;
  std::string localizedDialectName_;
  std::string localizedLanguageName_;
  std::string englishLanguageName_;
  std::string localizedLanguageNameShort_;
  int64_t priority_;
  std::string letterIndex_;
  std::vector<Feature> features_;
};

}  // namespace translationkit

// Hashes everything equality compares except the recognition entries, so
// equal dialects hash alike.
template <>
struct std::hash<translationkit::Dialect> {
  std::size_t operator()(const translationkit::Dialect& dialect) const noexcept;
};
