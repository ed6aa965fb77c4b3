// The selections, recents and defaults of DialectDataSource.
//
// Every change to the stored selection runs as one transaction of the
// settings suite (the keyboard and the container app share it), and its
// notification is posted only after the transaction committed: observers run
// synchronously and may call back into the data source.

#include <algorithm>

#include "TranslationKit/Dialects/DialectDataSource.h"
#include "TranslationKit/Dialects/RegionalPriorities.h"
#include "platform/dispatch/NotificationCenter.h"
#include "platform/text/CaseMap.h"

namespace translationkit {
namespace {

using platform::defaults::Value;
using Transaction = DialectSettings::Store::Transaction;

// Reads through the caller's transaction, so a comparison and the write that follows it rest on
// the same state. A missing value, a value that is no string and a text that names no dialect all
// come back empty.
std::optional<DialectKey> storedKey(const Transaction& t, TranslationPosition position,
                                    TranslationApp app) {
  return DialectSettings::readPosition(t.object(DialectSettings::Key::position(position, app)));
}

// Sets the position and updates the app's recents in the same transaction, so both are committed
// together. Auto is stored for the position, but appendRecentDialect keeps it out of the recents.
void writeSelection(Transaction& t, DialectKey key, TranslationPosition position,
                    TranslationApp app) {
  t.set(DialectSettings::Key::position(position, app), Value(std::string(rawValue(key))));
  DialectSettings::appendRecentDialect(t, key, app);
}

}  // namespace

const std::string& DialectDataSource::kSelectionChangedNotification() {
  static const std::string name = "DialectDataSourceSelectionDidChangeNotification";
  return name;
}

// An absent or unreadable stored key ends here as no selection, which dialectForPosition answers
// by storing a default.
std::optional<Dialect> DialectDataSource::storedSelection(TranslationPosition position,
                                                          TranslationApp app) {
  auto key = defaults_->dialectForPosition(position, app);
  if (!key) return std::nullopt;
  return dialectForKey(*key);
}

// Last resort of the defaults. If the table lacks the key, a bare dialect with only the key filled
// in is built, so callers get a value in either case.
Dialect DialectDataSource::fallbackDialect(TranslationPosition position) {
  const DialectKey key =
      position == TranslationPosition::source ? DialectKey::en_us : DialectKey::es_us;
  if (const Dialect* dialect = find(key)) return *dialect;
  return Dialect(key, std::nullopt, std::nullopt, std::nullopt, 0, std::nullopt, std::nullopt, {});
}

// Works out a default without storing it, which is why the replacement code can call it and leave
// the user's choice alone. Without a region, a priority entry or a matching dialect it ends in
// fallbackDialect.
Dialect DialectDataSource::defaultCandidate(TranslationPosition position) {
  if (locale_.region) {
    const auto priorities = languagePrioritiesByCountry();
    // The lookup uses the lowercased region: "US" is searched as "us".
    auto entry = priorities->find(platform::text::lowercased(*locale_.region));
    if (entry != priorities->end() && !entry->second.empty()) {
      const auto& pair = entry->second.front();
      // The first pair of the country's list decides: element 0 is the source language, element 1
      // the target. A pair with one element still serves the source, while the target goes to the
      // fallback.
      const size_t side = position == TranslationPosition::source ? 0 : 1;
      if (side < pair.size())
        if (const Dialect* dialect = firstOfLanguage(pair[side])) return *dialect;
    }
  }
  return fallbackDialect(position);
}

// Unlike defaultCandidate, this stores the result and announces it, so it must not be called from
// inside a transaction.
Dialect DialectDataSource::defaultDialect(TranslationPosition position, TranslationApp app) {
  Dialect candidate = defaultCandidate(position);
  storeDialect(candidate, position, app, true);
  return candidate;
}

// A read that can write: with nothing usable stored, the first call stores the default and posts a
// change, and observers run before it returns.
Dialect DialectDataSource::dialectForPosition(TranslationPosition position, TranslationApp app) {
  if (auto stored = storedSelection(position, app)) return *stored;
  return defaultDialect(position, app);
}

// Returns the positions that were written with their new keys, or nothing when the store was left
// as it was. With en_us as source and es_us as target, storing auto as target gives auto as source
// and en_us as target, and the record names both.
std::optional<DialectDataSource::ChangeRecord> DialectDataSource::storeDialect(
    const Dialect& dialect, TranslationPosition position, TranslationApp app, bool notify) {
  const DialectKey key = dialect.key();
  // Auto as the target swaps with the source; that needs a stored source,
  // so a missing one is defaulted (and announced) first, outside the swap's
  // transaction, and the swap reads it again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::optional<ChangeRecord> record;
    bool needsSource = false;
    defaults_->transaction([&](Transaction& t) {
      // Choosing the key already stored writes nothing, so the recents keep their order and no
      // change is announced.
      if (storedKey(t, position, app) == key) return false;
      if (position == TranslationPosition::source || key != DialectKey::auto_) {
        writeSelection(t, key, position, app);
        record = ChangeRecord{{std::string(rawValue(position)), std::string(rawValue(key))}};
        return true;
      }
      // The source is read in the transaction that also writes both sides, so the swap can't work
      // from an outdated key.
      const auto source = storedKey(t, TranslationPosition::source, app);
      if (!source) {
        needsSource = true;
        return false;
      }
      // With auto already the source, a swap would only move auto to the target, so the request is
      // dropped.
      if (*source == DialectKey::auto_) return false;
      writeSelection(t, DialectKey::auto_, TranslationPosition::source, app);
      writeSelection(t, *source, TranslationPosition::target, app);
      record = ChangeRecord{{"target", std::string(rawValue(*source))}, {"source", "auto"}};
      return true;
    });
    if (needsSource) {
      // This recursion ends after one level, because storing a source never takes the swap branch.
      // With nothing stored, the first pass defaults the source and the second swaps it into the
      // target.
      defaultDialect(TranslationPosition::source, app);
      continue;
    }
    if (record && notify) postSelectionChange(*record, app);
    return record;
  }
  // Reached when the source was missing in all three passes, for instance because it was removed
  // again between them. The limit keeps this from looping forever.
  return std::nullopt;
}

// Observers get the changed positions under their names plus the app under "app". An empty record
// posts nothing and gives false, which the two-sided save returns as "nothing changed".
bool DialectDataSource::postSelectionChange(const ChangeRecord& record, TranslationApp app) {
  if (record.empty()) return false;
  std::map<std::string, std::any> userInfo;
  for (const auto& [position, key] : record) userInfo.emplace(position, key);
  userInfo.emplace("app", std::string(foundationkit::toString(app)));
  platform::dispatch::NotificationCenter::defaultCenter()->post(kSelectionChangedNotification(),
                                                                this, std::move(userInfo));
  return true;
}

bool DialectDataSource::saveDialectSelection(const Dialect& dialect,
                                             TranslationPosition forPosition, TranslationApp app) {
  auto record = storeDialect(dialect, forPosition, app, true);
  return record && !record->empty();
}

// Stores both sides silently and then posts one merged change. The sides are two separate
// transactions. Auto on both sides is refused before anything is written.
bool DialectDataSource::saveDialectSelection(const std::optional<Dialect>& source,
                                             const std::optional<Dialect>& target,
                                             TranslationApp app) {
  if (source && target && source->key() == DialectKey::auto_ && target->key() == DialectKey::auto_)
    return false;
  ChangeRecord merged;
  // The source has to go first, because an auto target swaps with whatever source is stored at
  // that moment.
  if (source)
    if (auto record = storeDialect(*source, TranslationPosition::source, app, false))
      merged = std::move(*record);
  // The target's record may name the source too, and its later value must win. For en_us and auto,
  // the first step may record en_us as source, then the swap records auto as source and en_us as
  // target; the merged change carries the swap's values.
  if (target)
    if (auto record = storeDialect(*target, TranslationPosition::target, app, false))
      for (auto& [position, key] : *record) merged.insert_or_assign(position, key);
  return postSelectionChange(merged, app);
}

DialectPair DialectDataSource::dialectPair(TranslationApp forApp, bool replaceAutoDialect) {
  Dialect source = dialectForPosition(TranslationPosition::source, forApp);
  Dialect target = dialectForPosition(TranslationPosition::target, forApp);
  if (replaceAutoDialect && source == Dialect::auto_(table())) {
    // Shown in place of auto; the stored "Detect Language" choice stays.
    std::optional<Dialect> recent;
    for (const Dialect& dialect : recentlyUsedDialects(forApp)) {
      if (dialect.key() != DialectKey::auto_ && dialect.key() != target.key()) {
        recent = dialect;
        break;
      }
    }
    source = recent ? *recent : defaultCandidate(TranslationPosition::source);
  }
  return DialectPair{std::move(source), std::move(target)};
}

DialectDataSource::ComputedDialect DialectDataSource::computedDialect(
    TranslationPosition withPosition, TranslationApp inApp,
    std::optional<Dialect::Feature> forFeature, bool replaceAutoDialect) {
  ComputedDialect computed{dialectForPosition(withPosition, inApp), std::nullopt};
  const bool needed = (replaceAutoDialect && computed.dialect.key() == DialectKey::auto_) ||
                      (forFeature && !hasFeature(computed.dialect, *forFeature));
  if (needed)
    computed.replacement = replacementDialect(withPosition, inApp, forFeature, replaceAutoDialect);
  return computed;
}

Dialect DialectDataSource::replacementDialect(TranslationPosition position, TranslationApp app,
                                              std::optional<Dialect::Feature> feature,
                                              bool replaceAutoDialect) {
  // The target looks at the computed source, but the source looks only at the stored target. This
  // asymmetry ends the recursion; if each side computed the other, two sides in need of a
  // replacement would call each other endlessly.
  const Dialect counterpart =
      position == TranslationPosition::target
          ? computedDialect(TranslationPosition::source, app, feature, replaceAutoDialect)
                .effective()
          : dialectForPosition(TranslationPosition::target, app);
  // The recents are already filtered by feature and run from newest to oldest, so the first one
  // that passes both checks is the latest usable choice.
  for (const Dialect& dialect : recentlyUsedDialects(app, feature)) {
    if (replaceAutoDialect && dialect.key() == DialectKey::auto_) continue;
    if (dialect.key() == counterpart.key()) continue;
    return dialect;
  }
  // Only a stand-in for this request: the user's stored choice stays.
  return defaultCandidate(position);
}

// A target that needs a replacement computes the source again with the same arguments, so its
// choice among the recents avoids the source's effective dialect.
DialectDataSource::ComputedDialectsPair DialectDataSource::computedDialectsPair(
    TranslationApp inApp, std::optional<Dialect::Feature> forFeature, bool replaceAutoDialect) {
  ComputedDialect source =
      computedDialect(TranslationPosition::source, inApp, forFeature, replaceAutoDialect);
  ComputedDialect target =
      computedDialect(TranslationPosition::target, inApp, forFeature, replaceAutoDialect);
  return ComputedDialectsPair{std::move(source), std::move(target)};
}

// Keeps the stored order, newest first. Keys the table doesn't know are skipped, so the result can
// be shorter than the stored list.
std::vector<Dialect> DialectDataSource::recentlyUsedDialects(TranslationApp app) {
  std::vector<Dialect> recents;
  for (DialectKey key : defaults_->recentlyUsedDialects(app))
    if (const Dialect* dialect = find(key)) recents.push_back(*dialect);
  return recents;
}

std::vector<Dialect> DialectDataSource::recentlyUsedDialects(
    TranslationApp inApp, std::optional<Dialect::Feature> forFeature) {
  std::vector<Dialect> recents = recentlyUsedDialects(inApp);
  if (forFeature)
    std::erase_if(recents, [&](const Dialect& d) { return !hasFeature(d, *forFeature); });
  return recents;
}

void DialectDataSource::savePreferredDialectForLanguage(const Dialect& dialect) {
  defaults_->savePreferredDialect(dialect.key());
}

// Clearing comes first, or it would delete the new defaults. It covers all apps, but only the main
// app gets defaults here; the others get theirs at their next dialectForPosition call.
void DialectDataSource::resetToDefaults() {
  defaults_->removeAll();
  Dialect source = defaultDialect(TranslationPosition::source, TranslationApp::main);
  Dialect target = defaultDialect(TranslationPosition::target, TranslationApp::main);
  saveDialectSelection(source, target, TranslationApp::main);
}

// An identifier holds either a dialect key, which is looked up exactly, or a language key, which
// gives the first dialect of that language.
std::optional<Dialect> DialectDataSource::lookupLanguagePackDialect(
    const LanguagePack::LanguageIdentifier& forIdentifier) {
  const Dialect* dialect = nullptr;
  if (const auto* key = std::get_if<DialectKey>(&forIdentifier.kind)) {
    dialect = find(*key);
  } else {
    dialect = firstOfLanguage(std::get<LanguageKey>(forIdentifier.kind));
  }
  if (dialect == nullptr) return std::nullopt;
  return *dialect;
}

// Both identifiers must resolve; a pack with one unknown side gives no pair.
std::optional<DialectPair> DialectDataSource::dialectPairForLanguagePack(const LanguagePack& pack) {
  auto source = lookupLanguagePackDialect(pack.firstIdentifier);
  auto target = lookupLanguagePackDialect(pack.secondIdentifier);
  if (!source || !target) return std::nullopt;
  return DialectPair{std::move(*source), std::move(*target)};
}

std::optional<Dialect> DialectDataSource::dialect(
    const LanguagePack::LanguageIdentifier& forPackIdentifier) {
  if (const auto* key = std::get_if<DialectKey>(&forPackIdentifier.kind))
    return dialectForKey(*key);
  std::vector<Dialect> dialects =
      dialectsForLanguage(std::get<LanguageKey>(forPackIdentifier.kind));
  if (dialects.empty()) return std::nullopt;
  return std::move(dialects.front());
}

// Collects candidates by rank: the widget's target, then the main app's recents, then popular
// dialects. Duplicates keep their first, higher place.
std::vector<Dialect> DialectDataSource::likelyDialectsForTodayWidget() {
  std::vector<Dialect> list{
      dialectForPosition(TranslationPosition::target, TranslationApp::todayWidget)};
  auto append = [&](const std::vector<Dialect>& more) {
    for (const Dialect& dialect : more)
      if (std::find(list.begin(), list.end(), dialect) == list.end()) list.push_back(dialect);
  };
  append(recentlyUsedDialects(TranslationApp::main));
  append(popularDialects(PopolarityRule::targetFirst));
  // Cutting from the back drops the lowest ranks first, and the target at the front is never lost.
  if (list.size() > 5) list.erase(list.begin() + 5, list.end());
  if (list.size() > 2) {
    Dialect target = list.front();
    list.erase(list.begin());
    // Moves the target to the middle. T, A, B, C, D becomes A, B, T, C, D, as four remain and 4 /
    // 2 is 2; T, A, B, C becomes A, T, B, C. Lists of one or two keep their order.
    const auto middle = static_cast<std::ptrdiff_t>(list.size() / 2);
    list.insert(list.begin() + middle, std::move(target));
  }
  return list;
}

}  // namespace translationkit
