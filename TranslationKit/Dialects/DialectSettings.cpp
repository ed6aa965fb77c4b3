/*
 * Keeps dialect selections, recents, preferred dialects and configurations as plain strings,
 * arrays and dictionaries in a settings store. The read functions turn stored values into typed
 * keys and treat missing or wrongly shaped data as absent, so callers needn't handle bad data.
 * Changes run as transactions that read, modify and set a value in one go. The append helper that
 * takes a transaction lets a caller commit a selection and its recents together. Removal and
 * export walk the same key list, so a new stored entry must be added there.
 */
#include "TranslationKit/Dialects/DialectSettings.h"

#include <algorithm>

namespace translationkit {
namespace {

using platform::defaults::Array;
using platform::defaults::Dictionary;
using platform::defaults::Value;

constexpr size_t kMaxRecents = 5;

// Keeps one entry per language, newest first. From A1, B1, C1, where the letter is the language,
// appending B2 gives B2, A1, C1: B1 goes although it is another dialect.
std::vector<DialectKey> appendedRecents(std::vector<DialectKey> recents, DialectKey dialect) {
  if (auto it = std::find(recents.begin(), recents.end(), dialect); it != recents.end())
    recents.erase(it);
  const LanguageKey language = languageKey(dialect);
  std::erase_if(recents, [&](DialectKey other) { return languageKey(other) == language; });
  recents.insert(recents.begin(), dialect);
  // One insertion takes a list of at most five to at most six, so dropping the last, oldest entry
  // once is enough.
  if (recents.size() > kMaxRecents) recents.pop_back();
  return recents;
}

Value recentsValue(const std::vector<DialectKey>& recents) {
  Array texts;
  for (DialectKey key : recents) texts.emplace_back(std::string(rawValue(key)));
  return Value(std::move(texts));
}

// The stored map under `key`, or an empty one when there is none or it is
// no map.
Dictionary storedMap(const std::optional<Value>& stored) {
  if (!stored) return {};
  return stored->asDictionary().value_or(Dictionary{});
}

}  // namespace

// The name consists of "dialect.", the position and the app, so each app has its own selection.
// Changing any part would leave values stored so far unread.
std::string DialectSettings::Key::position(TranslationPosition position, TranslationApp app) {
  return "dialect." + std::string(rawValue(position)) + "." +
         std::string(foundationkit::toString(app));
}

std::string DialectSettings::Key::recent(TranslationApp app) {
  return "dialect.recent." + std::string(foundationkit::toString(app));
}

// Three keys for each app plus the two maps shared by all apps. A key left out here would survive
// removeAll and be absent from export_.
std::vector<std::string> DialectSettings::Key::all() {
  std::vector<std::string> keys;
  for (TranslationApp app : foundationkit::TranslationApps::allCases()) {
    keys.push_back(position(TranslationPosition::source, app));
    keys.push_back(position(TranslationPosition::target, app));
    keys.push_back(recent(app));
  }
  keys.emplace_back(configurations);
  keys.emplace_back(preferred);
  return keys;
}

DialectSettings::DialectSettings(std::optional<std::string_view> suiteName)
    : defaults_(foundationkit::UserDefaults::open(suiteName)) {
  // When the suite can't be opened, the standard defaults take its place, so the methods below can
  // use the pointer unchecked.
  if (!defaults_) defaults_ = foundationkit::UserDefaults::standard();
}

// The store must not be null, as the methods use it without a check.
DialectSettings::DialectSettings(std::shared_ptr<Store> defaults)
    : defaults_(std::move(defaults)) {}

// An element that is no string voids the whole list, while a string that names no dialect is only
// skipped. Two known keys and an unknown text give two keys; two known keys and a number give
// none.
std::vector<DialectKey> DialectSettings::readRecents(const std::optional<Value>& stored) {
  if (!stored) return {};
  const Array* list = stored->getIf<Array>();
  if (list == nullptr) return {};
  std::vector<DialectKey> keys;
  for (const Value& element : *list) {
    const std::string* text = element.getIf<std::string>();
    if (text == nullptr) return {};
    if (auto key = fromString<DialectKey>(*text)) keys.push_back(*key);
  }
  return keys;
}

std::optional<DialectKey> DialectSettings::readPosition(const std::optional<Value>& stored) {
  if (!stored) return std::nullopt;
  const std::string* text = stored->getIf<std::string>();
  return text != nullptr ? fromString<DialectKey>(*text) : std::nullopt;
}

// Follows the rule of the recents: a value that is no string empties the result, an unknown
// language or dialect costs only its own entry.
std::map<LanguageKey, DialectKey> DialectSettings::readPreferred(
    const std::optional<Value>& stored) {
  if (!stored) return {};
  const Dictionary* map = stored->getIf<Dictionary>();
  if (map == nullptr) return {};
  std::map<LanguageKey, DialectKey> preferred;
  for (const auto& [language, dialect] : *map) {
    const std::string* text = dialect.getIf<std::string>();
    if (text == nullptr) return {};
    auto languageKey = fromString<LanguageKey>(language);
    auto dialectKey = fromString<DialectKey>(*text);
    if (languageKey && dialectKey) preferred.emplace(*languageKey, *dialectKey);
  }
  return preferred;
}

// More lenient than the other readers: an entry that is no dictionary, has an unknown key or is
// rejected by the parser is skipped alone, and the rest is kept.
std::map<DialectKey, Dialect::Configuration> DialectSettings::readConfigurations(
    const std::optional<Value>& stored) {
  std::map<DialectKey, Dialect::Configuration> configurations;
  if (!stored) return configurations;
  const Dictionary* map = stored->getIf<Dictionary>();
  if (map == nullptr) return configurations;
  for (const auto& [dialect, entry] : *map) {
    auto key = fromString<DialectKey>(dialect);
    const Dictionary* values = entry.getIf<Dictionary>();
    if (!key || values == nullptr) continue;
    if (auto configuration = DialectConfigurationParser::parse(*values))
      configurations.emplace(*key, *configuration);
  }
  return configurations;
}

std::vector<DialectKey> DialectSettings::recentlyUsedDialects(TranslationApp app) const {
  return readRecents(defaults_->object(Key::recent(app)));
}

// The list is read and set through the caller's transaction, so it is committed only with the
// caller's other changes. Auto is no real dialect to offer again and is left out.
void DialectSettings::appendRecentDialect(Store::Transaction& transaction, DialectKey dialect,
                                          TranslationApp app) {
  if (dialect == DialectKey::auto_) return;
  const std::string key = Key::recent(app);
  transaction.set(key,
                  recentsValue(appendedRecents(readRecents(transaction.object(key)), dialect)));
}

void DialectSettings::appendRecentDialect(DialectKey dialect, TranslationApp app) {
  // Checked here as well, so that auto doesn't start a transaction with nothing to write.
  if (dialect == DialectKey::auto_) return;
  transaction([&](Store::Transaction& t) {
    appendRecentDialect(t, dialect, app);
    return true;
  });
}

std::optional<DialectKey> DialectSettings::dialectForPosition(TranslationPosition position,
                                                              TranslationApp app) const {
  return readPosition(defaults_->object(Key::position(position, app)));
}

// A plain write of one position and the recents. The swap for an auto target and the change
// notification belong to DialectDataSource::storeDialect and don't happen here.
bool DialectSettings::setDialect(DialectKey dialect, TranslationPosition position,
                                 TranslationApp app) {
  transaction([&](Store::Transaction& t) {
    t.set(Key::position(position, app), Value(std::string(rawValue(dialect))));
    appendRecentDialect(t, dialect, app);
    return true;
  });
  return true;
}

std::map<LanguageKey, DialectKey> DialectSettings::preferredDialects() const {
  return readPreferred(defaults_->object(Key::preferred));
}

bool DialectSettings::savePreferredDialect(DialectKey dialect) {
  transaction([&](Store::Transaction& t) {
    // Edits the raw stored map, not the result of readPreferred, so entries the reader would skip
    // are written back unchanged.
    Dictionary map = storedMap(t.object(Key::preferred));
    // The language is the map key, so a newly preferred dialect replaces the earlier one of the
    // same language.
    map.insert_or_assign(std::string(rawValue(languageKey(dialect))),
                         Value(std::string(rawValue(dialect))));
    t.set(Key::preferred, Value(std::move(map)));
    return true;
  });
  return true;
}

std::optional<DialectKey> DialectSettings::preferredDialetForLanguageKey(
    LanguageKey language) const {
  const auto preferred = preferredDialects();
  auto it = preferred.find(language);
  if (it == preferred.end()) return std::nullopt;
  return it->second;
}

std::map<DialectKey, Dialect::Configuration> DialectSettings::dialectConfigurations() const {
  return readConfigurations(defaults_->object(Key::configurations));
}

std::optional<Dialect::Configuration> DialectSettings::configurationForDialect(
    DialectKey dialect) const {
  const auto configurations = dialectConfigurations();
  auto it = configurations.find(dialect);
  if (it == configurations.end()) return std::nullopt;
  return it->second;
}

bool DialectSettings::saveDialectConfiguration(const Dialect::Configuration& configuration) {
  transaction([&](Store::Transaction& t) {
    Dictionary map = storedMap(t.object(Key::configurations));
    // Replaces the dialect's earlier entry as a whole; single values of the old configuration are
    // not merged in.
    map.insert_or_assign(std::string(rawValue(configuration.dialect)),
                         Value(DialectConfigurationParser::serialize(configuration)));
    t.set(Key::configurations, Value(std::move(map)));
    return true;
  });
  return true;
}

// Returns the configuration that was removed. An entry the parser rejects is removed too, but then
// the result is empty, so an empty result doesn't prove that nothing was deleted.
std::optional<Dialect::Configuration> DialectSettings::removeDialectConfiguration(
    DialectKey dialect) {
  std::optional<Dialect::Configuration> removed;
  transaction([&](Store::Transaction& t) {
    auto stored = t.object(Key::configurations);
    // The map pointer and the iterator point into the local stored value, which must stay alive
    // while they are used. The change is made on a copy.
    const Dictionary* map = stored ? stored->getIf<Dictionary>() : nullptr;
    if (map == nullptr) return false;
    auto it = map->find(std::string(rawValue(dialect)));
    if (it == map->end()) return false;
    const Dictionary* entry = it->second.getIf<Dictionary>();
    if (entry == nullptr) return false;
    removed = DialectConfigurationParser::parse(*entry);
    Dictionary rest = *map;
    rest.erase(std::string(rawValue(dialect)));
    t.set(Key::configurations, Value(std::move(rest)));
    return true;
  });
  return removed;
}

bool DialectSettings::removeAll() {
  transaction([](Store::Transaction& t) {
    for (const std::string& key : Key::all()) t.removeObject(key);
    return true;
  });
  return true;
}

// Keys without a value are left out, so the result holds only what is really stored.
DialectSettings::Dictionary DialectSettings::export_() const {
  Dictionary values;
  for (const std::string& key : Key::all())
    if (auto value = defaults_->object(key)) values.emplace(key, std::move(*value));
  return values;
}

// Replaces the values under the given keys and leaves all other keys as they are, so a dictionary
// from export_ can be written back with it.
void DialectSettings::register_(const Dictionary& defaults) {
  transaction([&](Store::Transaction& t) {
    for (const auto& [key, value] : defaults) t.set(key, value);
    return true;
  });
}

// The callback reports whether it changed something: the ones in use return true after their
// writes and return false only before writing anything. New callbacks should keep to that.
bool DialectSettings::transaction(const std::function<bool(Store::Transaction&)>& fn) {
  return defaults_->transaction(fn);
}

}  // namespace translationkit
