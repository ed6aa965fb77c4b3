#pragma once

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FoundationKit/AppContext/TranslationApp.h"
#include "TranslationKit/Dialects/Dialect.h"
#include "TranslationKit/Dialects/DialectConfigurationDataSource.h"
#include "TranslationKit/Dialects/DialectPair.h"
#include "TranslationKit/Dialects/DialectProvider.h"
#include "TranslationKit/Dialects/DialectSettings.h"
#include "TranslationKit/Dialects/DialectTable.h"
#include "TranslationKit/Dialects/TranslationPosition.h"
#include "TranslationKit/LanguagePacks/LanguagePack.h"
#include "platform/text/Locale.h"

namespace translationkit {

// The one object through which features find dialects and the user's
// dialect selections: lookups by key, text and locale, the lists offered
// to the user, popular pairs for the user's region (DialectDataSource.cpp),
// and the selections, recents and defaults of each app context
// (DialectSelections.cpp).
//
// The locale is fixed at construction; its region drives every regional
// order. Tables are built on first use and kept. The lookup by text
// (`dialectForString`, the DialectProvider face) may be called from any
// thread at any time, also while one other thread uses the rest; every other
// member is used from one thread at a time. Selections live in the settings
// suite and are read afresh on every call.
class DialectDataSource : public DialectProvider {
 public:
  enum class PopolarityRule {
    sourceFirst,
    targetFirst,
    targetFollowedBySource,
    sourceFollowedByTarget
  };

  // A selection as stored or defaulted, and the dialect to use instead when
  // it cannot serve the request.
  struct ComputedDialect {
    Dialect dialect;
    std::optional<Dialect> replacement;
    const Dialect& effective() const { return replacement ? *replacement : dialect; }
    friend bool operator==(const ComputedDialect&, const ComputedDialect&) = default;
  };
  struct ComputedDialectsPair {
    ComputedDialect source;
    ComputedDialect target;
    friend bool operator==(const ComputedDialectsPair&, const ComputedDialectsPair&) = default;
  };
  // Position raw value ("source", "target") → the dialect raw value now
  // stored there; only the positions that changed.
  using ChangeRecord = std::map<std::string, std::string>;

  // Posted on the default notification centre, with the data source as the
  // sender, after a selection changed: the change record plus "app" → the
  // context's raw value.
  static const std::string& kSelectionChangedNotification();

  DialectDataSource(std::shared_ptr<DialectSettings> defaults, platform::text::Locale locale);
  // Over another dialect table than the built-in one, which must outlive
  // the data source (tests).
  DialectDataSource(std::shared_ptr<DialectSettings> defaults, platform::text::Locale locale,
                    const DialectTable& table);

  const std::shared_ptr<DialectSettings>& defaults() const { return defaults_; }
  DialectConfigurationDataSource& configurations() { return configurations_; }
  const platform::text::Locale& locale() const { return locale_; }

  // --- Lookups -----------------------------------------------------------

  std::optional<Dialect> dialectForKey(DialectKey key);
  // The language's dialects in the locale's regional order.
  std::vector<Dialect> dialectsForLanguage(LanguageKey language);
  // A dialect key gives its dialect; a language key its dialects; any other
  // text is normalised as a locale identifier and matched.
  std::vector<Dialect> dialectsForString(std::string_view text);
  std::optional<Dialect> dialectForString(std::string_view text) override;
  std::optional<Dialect> dialectForLocale(const platform::text::Locale& locale);
  // The dialect a locale identifier names best. An identifier whose first
  // piece (split at "_" and "-", lower-cased) is a language key gives one of
  // that language's dialects: the first in regional order whose key ends with
  // the identifier's last piece, else the first ("en_CA" is English, never
  // Catalan). Other identifiers are normalised first (locale::normalize).
  std::optional<Dialect> dialectForLocaleIdentifier(std::string_view identifier);

  // --- Lists -------------------------------------------------------------
  // "By name": by the NFC form of localizedDialectName, byte for byte (code
  // point order), stable.

  // One dialect per language (the preferred one, else the first in regional
  // order), by name, the auto dialect first. Computed afresh on every call.
  std::vector<Dialect> languages();
  std::vector<Dialect> languagesByPriority() { return languages(); }
  std::vector<Dialect> languagesByFeature(Dialect::Feature feature);
  // languages() without the auto dialect, grouped by letterIndex; computed on
  // first read and kept until replaced.
  const std::map<std::string, std::vector<Dialect>>& languagesByIndexLetter();
  void setLanguagesByIndexLetter(std::map<std::string, std::vector<Dialect>> groups);
  // Every dialect by name, the auto dialect first.
  std::vector<Dialect> dialectsByPriority();
  // Every dialect with the feature, by name.
  std::vector<Dialect> dialectsByFeature(Dialect::Feature feature);

  // The popular translation directions of a region (the locale's when none
  // is given) as dialect pairs, most popular first; empty for a region
  // without an entry.
  std::vector<DialectPair> popularDialectPairs(std::optional<std::string_view> regionCode);
  // The dialects of the locale region's popular pairs laid out by `rule`,
  // each once.
  std::vector<Dialect> popularDialects(PopolarityRule rule);

  // --- Selections, recents and defaults -----------------------------------

  // The stored selection; when none is stored, the region's default, which is
  // stored and announced.
  Dialect dialectForPosition(TranslationPosition position, TranslationApp app);
  // The selected pair. With `replaceAutoDialect`, a source of auto is shown
  // as the most recent other dialect (or the default source); what is stored
  // stays as it is.
  DialectPair dialectPair(TranslationApp forApp, bool replaceAutoDialect);
  // The selection and, when it cannot serve (auto with `replaceAutoDialect`,
  // or lacking `forFeature`), a replacement from the recents or the default;
  // the stored selection stays.
  ComputedDialect computedDialect(TranslationPosition withPosition, TranslationApp inApp,
                                  std::optional<Dialect::Feature> forFeature,
                                  bool replaceAutoDialect);
  ComputedDialectsPair computedDialectsPair(TranslationApp inApp,
                                            std::optional<Dialect::Feature> forFeature,
                                            bool replaceAutoDialect);
  // Stores and announces the selection; whether anything changed. Auto as
  // target swaps: the source becomes auto and the old source the target.
  bool saveDialectSelection(const Dialect& dialect, TranslationPosition forPosition,
                            TranslationApp app);
  // Stores both (either may be absent) and announces the changes at once;
  // two autos are refused.
  bool saveDialectSelection(const std::optional<Dialect>& source,
                            const std::optional<Dialect>& target, TranslationApp app);
  // Most recent first.
  std::vector<Dialect> recentlyUsedDialects(TranslationApp app);
  std::vector<Dialect> recentlyUsedDialects(TranslationApp inApp,
                                            std::optional<Dialect::Feature> forFeature);
  void savePreferredDialectForLanguage(const Dialect& dialect);
  // Empties every dialect setting and stores the defaults of `main` again.
  void resetToDefaults();
  std::optional<Dialect> lookupLanguagePackDialect(
      const LanguagePack::LanguageIdentifier& forIdentifier);
  std::optional<DialectPair> dialectPairForLanguagePack(const LanguagePack& pack);
  // The dialect one side of a pack stands for: a dialect side's own entry; a
  // language side's first dialect in this source's locale order.
  std::optional<Dialect> dialect(const LanguagePack::LanguageIdentifier& forPackIdentifier);
  // Up to five dialects for the widget: its target in the middle, then the
  // recents of `main` and the popular dialects.
  std::vector<Dialect> likelyDialectsForTodayWidget();

 private:
  using Group = std::vector<const Dialect*>;

  static bool hasFeature(const Dialect& dialect, Dialect::Feature feature);

  const DialectTable& table();
  const Dialect* find(DialectKey key);
  const std::array<Group, caseCount<LanguageKey>>& languageMapping();
  Group sortedGroup(LanguageKey language);
  const Dialect* firstOfLanguage(LanguageKey language);
  std::vector<const Dialect*> matches(std::string_view text);
  const Dialect* bestDialect(std::string_view identifier);
  const Dialect* dialectForIdentifier(std::string_view identifier);
  void sortByName(std::vector<const Dialect*>& dialects);
  std::vector<const Dialect*> languageRepresentatives();
  std::vector<std::pair<const Dialect*, const Dialect*>> popularPairs(
      std::optional<std::string_view> regionCode);

  std::optional<Dialect> storedSelection(TranslationPosition position, TranslationApp app);
  Dialect defaultCandidate(TranslationPosition position);
  Dialect fallbackDialect(TranslationPosition position);
  Dialect defaultDialect(TranslationPosition position, TranslationApp app);
  std::optional<ChangeRecord> storeDialect(const Dialect& dialect, TranslationPosition position,
                                           TranslationApp app, bool notify);
  bool postSelectionChange(const ChangeRecord& record, TranslationApp app);
  Dialect replacementDialect(TranslationPosition position, TranslationApp app,
                             std::optional<Dialect::Feature> feature, bool replaceAutoDialect);

  std::shared_ptr<DialectSettings> defaults_;
  DialectConfigurationDataSource configurations_;
  platform::text::Locale locale_;
  // Built once, together, under `lookupTablesBuilt_`, and only read after:
  // the response parsers look dialects up from the network queues.
  void buildLookupTables();
  std::unique_ptr<std::once_flag> lookupTablesBuilt_ = std::make_unique<std::once_flag>();
  const DialectTable* table_ = nullptr;
  std::optional<std::array<Group, caseCount<LanguageKey>>> languageMapping_;
  std::optional<std::map<std::string, std::vector<Dialect>>> languagesByIndexLetter_;
  // The NFC form of each dialect's name, by key, for ordering by name.
  std::optional<std::array<std::string, caseCount<DialectKey>>> nameKeys_;
};

}  // namespace translationkit
