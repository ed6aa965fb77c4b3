/*
 * Builds a Dialect from its key and whatever else the caller gives, and defines its equality, its
 * hash and the detection dialect. The constructor without an interface language fetches the
 * current one and delegates to the other, which does all the deriving. Names are looked up once
 * and stored, so a later change of interface language does not reach a dialect already built.
 */
#include "TranslationKit/Dialects/Dialect.h"

#include "FoundationKit/Utilities/StringUtilities.h"
#include "TranslationKit/Dialects/DialectTable.h"
#include "TranslationKit/Dialects/LanguageNames.h"
#include "TranslationKit/Dialects/detail/Hasher.h"
#include "TranslationKit/Dialects/detail/VoiceHashing.h"
#include "platform/text/CaseMap.h"

namespace translationkit {
namespace {

// The heading an alphabetical list files the dialect under.
std::string indexLetter(std::string_view name) {
  return platform::text::capitalized(foundationkit::firstLetter(name));
}

}  // namespace

Dialect::Dialect(DialectKey key, std::optional<DialectKey> translationKey,
                 std::optional<std::vector<Voice>> voices, std::optional<AsrMap> asr,
                 int64_t priority, std::optional<std::string> dialectName,
                 std::optional<std::string> languageName, std::vector<Feature> features)
    : Dialect(key, translationKey, std::move(voices), std::move(asr), priority,
              std::move(dialectName), std::move(languageName), std::move(features),
              interfaceLanguage()) {}

// Members are initialized in the order the class declares them, not the order written here;
// languageCode3_ can read language_ only because language_ is declared first.
Dialect::Dialect(DialectKey key, std::optional<DialectKey> translationKey,
                 std::optional<std::vector<Voice>> voices, std::optional<AsrMap> asr,
                 int64_t priority, std::optional<std::string> dialectName,
                 std::optional<std::string> languageName, std::vector<Feature> features,
                 std::string_view interfaceLanguage)
    : key_(key),
      translationKey_(translationKey.value_or(key)),
      language_(languageKey(key)),
      languageCode3_(threeLetterCode(language_)),
      writingDirection_(translationkit::writingDirection(key)),
      voices_(std::move(voices)),
      priority_(priority),
      features_(std::move(features)) {
  // An empty map is dropped, so a dialect given one equals a dialect given none.
  if (asr && !asr->empty()) asr_ = std::move(asr);
  const std::string_view nameKey = rawValue(key);
  localizedDialectName_ = dialectName ? std::move(*dialectName)
                                      : languageLocalizationForKey(nameKey, interfaceLanguage);
  // Looked up by the dialect's key, not its language's: a dialect built
  // without a language name shows its dialect name there.
  localizedLanguageName_ = languageName ? std::move(*languageName)
                                        : languageLocalizationForKey(nameKey, interfaceLanguage);
  // Looked up in English even when the caller gives a language name.
  englishLanguageName_ = languageLocalizationForKey(nameKey, "en");
  localizedLanguageNameShort_ = shortLanguageLocalization(language_, interfaceLanguage);
  // Has to follow the assignment of localizedLanguageName_, which it reads; a language name given
  // by the caller thus sets the heading too.
  letterIndex_ = indexLetter(localizedLanguageName_);
}

Dialect Dialect::auto_() { return auto_(dialects()); }

// Returns a copy of the row, so the result does not depend on the table's lifetime. The dialect
// built in its place takes its names from the interface language at the time of the call.
Dialect Dialect::auto_(const DialectTable& table) {
  if (const Dialect* row = table.find(DialectKey::auto_)) return *row;
  return Dialect(DialectKey::auto_, std::nullopt, std::nullopt, std::nullopt, 0, std::nullopt,
                 std::nullopt, {Feature::text});
}

bool Dialect::isRemovable() const { return language_ != LanguageKey::en; }

// Voices compare in list order, so the same voices in another preference order make a different
// dialect, and an absent list differs from an empty one.
bool operator==(const Dialect& a, const Dialect& b) {
  return a.voices_ == b.voices_ && a.asr_ == b.asr_ && a.key_ == b.key_ &&
         a.language_ == b.language_ && a.languageCode3_ == b.languageCode3_ &&
         a.writingDirection_ == b.writingDirection_;
}

}  // namespace translationkit

std::size_t std::hash<translationkit::Dialect>::operator()(
    const translationkit::Dialect& dialect) const noexcept {
  using translationkit::rawValue;
  translationkit::detail::Hasher hasher;
  hasher.combine(rawValue(dialect.key()));
  if (const auto& voices = dialect.voices()) {
    // The leading number tells a list from no list: an empty list feeds 1 and then 0, an absent
    // one feeds just 0. Equality separates the two as well.
    hasher.combine(1).combine(voices->size());
    for (const auto& voice : *voices) translationkit::detail::feed(hasher, voice);
  } else {
    hasher.combine(0);
  }
  hasher.combine(rawValue(dialect.language()))
      .combine(rawValue(dialect.languageCode3()))
      .combine(rawValue(dialect.writingDirection()));
  return hasher.finish();
}
