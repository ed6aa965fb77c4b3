/*
 * Resolves keys, free text and locale identifiers to dialects and builds the sorted, filtered and
 * popular lists. Internally the work is done on pointers into the dialect table, and public
 * methods copy the dialects out at the end. The table and its grouping by language are built
 * together on first use, behind one once-flag, and reached through table() and languageMapping().
 * Groups are copied before being put in regional order, so text lookups on several threads share
 * only data that no longer changes. The name keys and the index-letter groups are cached without a
 * lock.
 */
#include "TranslationKit/Dialects/DialectDataSource.h"

#include <algorithm>

#include "TranslationKit/Dialects/RegionalPriorities.h"
#include "platform/text/CaseMap.h"
#include "platform/text/Normalize.h"

namespace translationkit {
namespace {

// The identifier lower-cased and split at every "_" and "-", empty pieces
// kept.
std::vector<std::string> pieces(std::string_view identifier) {
  // Starting with one empty piece means front() and back() are valid even for an empty identifier.
  // "en_CA" gives "en" and "ca"; "en_" gives "en" and "".
  std::vector<std::string> out(1);
  for (char c : platform::text::lowercased(identifier)) {
    if (c == '_' || c == '-') {
      out.emplace_back();
    } else {
      out.back().push_back(c);
    }
  }
  return out;
}

// The raw values in lower case, made once: they are compared on every match.
bool endsWithPiece(const Dialect* dialect, const std::string& piece) {
  // The language guarantees that a local static is initialised once even when threads arrive
  // together, which the text lookup needs.
  static const auto lowered = [] {
    std::array<std::string, caseCount<DialectKey>> keys;
    for (DialectKey key : allCases<DialectKey>())
      keys[static_cast<size_t>(key)] = platform::text::lowercased(rawValue(key));
    return keys;
  }();
  // An empty piece matches every key, so an identifier ending in a separator takes the first
  // dialect tried. "br" matches "pt-BR" through its lowered form "pt-br".
  return lowered[static_cast<size_t>(dialect->key())].ends_with(piece);
}

std::vector<Dialect> copies(const std::vector<const Dialect*>& dialects) {
  std::vector<Dialect> out;
  out.reserve(dialects.size());
  for (const Dialect* dialect : dialects) out.push_back(*dialect);
  return out;
}

}  // namespace

bool DialectDataSource::hasFeature(const Dialect& dialect, Dialect::Feature feature) {
  const auto& features = dialect.features();
  return std::find(features.begin(), features.end(), feature) != features.end();
}

// `configurations_` is built from the member, since the parameter has been moved from by then.
// This needs `defaults_` to stay declared before it.
DialectDataSource::DialectDataSource(std::shared_ptr<DialectSettings> defaults,
                                     platform::text::Locale locale)
    : defaults_(std::move(defaults)), configurations_(defaults_), locale_(std::move(locale)) {}

DialectDataSource::DialectDataSource(std::shared_ptr<DialectSettings> defaults,
                                     platform::text::Locale locale, const DialectTable& table)
    : DialectDataSource(std::move(defaults), std::move(locale)) {
  // Set before any lookup can run, so buildLookupTables finds it and leaves the built-in table
  // aside.
  table_ = &table;
}

// Runs inside call_once, so it must read `table_` directly: calling table() or languageMapping()
// from here would enter the same flag again and hang.
void DialectDataSource::buildLookupTables() {
  if (table_ == nullptr) table_ = &Dialect::dialects();
  std::array<Group, caseCount<LanguageKey>> mapping;
  // In table order, so that the groups come out the same in every process;
  // the dialect named like its language leads its group.
  for (const Dialect& dialect : *table_) {
    // Groups hold addresses of table entries, so the table must neither move nor change
    // afterwards.
    Group& group = mapping[static_cast<size_t>(dialect.language())];
    if (rawValue(dialect.language()) == rawValue(dialect.key())) {
      group.insert(group.begin(), &dialect);
    } else {
      group.push_back(&dialect);
    }
  }
  languageMapping_ = std::move(mapping);
}

const DialectTable& DialectDataSource::table() {
  std::call_once(*lookupTablesBuilt_, [this] { buildLookupTables(); });
  return *table_;
}

const Dialect* DialectDataSource::find(DialectKey key) { return table().find(key); }

const std::array<DialectDataSource::Group, caseCount<LanguageKey>>&
DialectDataSource::languageMapping() {
  // The same flag as in table(): whichever is called first builds both, and other threads wait
  // until it is done.
  std::call_once(*lookupTablesBuilt_, [this] { buildLookupTables(); });
  return *languageMapping_;
}

DialectDataSource::Group DialectDataSource::sortedGroup(LanguageKey language) {
  // Sorting a copy leaves the shared mapping untouched while other threads read it.
  Group group = languageMapping()[static_cast<size_t>(language)];
  sortByRegion(group, locale_.region);
  return group;
}

const Dialect* DialectDataSource::firstOfLanguage(LanguageKey language) {
  Group group = sortedGroup(language);
  // The pointer outlives the local group because it points into the table.
  return group.empty() ? nullptr : group.front();
}

std::optional<Dialect> DialectDataSource::dialectForKey(DialectKey key) {
  const Dialect* dialect = find(key);
  if (dialect == nullptr) return std::nullopt;
  return *dialect;
}

std::vector<Dialect> DialectDataSource::dialectsForLanguage(LanguageKey language) {
  return copies(sortedGroup(language));
}

// Matches by pieces, for text that is not a dialect key itself. Null means that the table is empty
// or that no piece led to a dialect.
const Dialect* DialectDataSource::bestDialect(std::string_view identifier) {
  if (table().empty()) return nullptr;
  const auto split = pieces(identifier);
  const std::string& last = split.back();

  // A language key in front names the language: the match is one of its
  // dialects, whatever the later pieces look like ("en_CA" is not Catalan).
  if (auto language = fromString<LanguageKey>(split.front())) {
    // For "en_CA" this looks through the English dialects for a key ending in "ca" and otherwise
    // takes the first. A language without dialects gives null here; later pieces are not tried.
    const Group group = sortedGroup(*language);
    for (const Dialect* dialect : group)
      if (endsWithPiece(dialect, last)) return dialect;
    return group.empty() ? nullptr : group.front();
  }

  // The first piece is no language, so the dialects of every piece that is one are gathered in
  // piece order, each dialect once.
  Group candidates;
  for (const std::string& piece : split)
    if (auto language = fromString<LanguageKey>(piece))
      for (const Dialect* dialect : sortedGroup(*language))
        if (std::find(candidates.begin(), candidates.end(), dialect) == candidates.end())
          candidates.push_back(dialect);
  for (const Dialect* dialect : candidates)
    if (endsWithPiece(dialect, last)) return dialect;
  // A last piece that is itself a language outranks the languages of earlier pieces, whose
  // dialects stand further forward in `candidates`.
  if (auto language = fromString<LanguageKey>(last))
    if (const Dialect* first = firstOfLanguage(*language)) return first;
  return candidates.empty() ? nullptr : candidates.front();
}

const Dialect* DialectDataSource::dialectForIdentifier(std::string_view identifier) {
  // Normalising is skipped when a language leads, so that "en_CA" reaches bestDialect with its
  // pieces as given.
  const bool namesLanguage = fromString<LanguageKey>(pieces(identifier).front()).has_value();
  const std::string normalized =
      namesLanguage ? std::string(identifier) : locale::normalize(identifier);
  // A key can be valid yet have no row in this table; the search then goes on by pieces.
  if (auto key = fromString<DialectKey>(normalized))
    if (const Dialect* dialect = find(*key)) return dialect;
  return bestDialect(normalized);
}

// Tries the exact forms before the loose one. Text that is both a dialect key and a language key
// gives the single dialect, and a language key without dialects gives an empty list without going
// on to normalisation.
std::vector<const Dialect*> DialectDataSource::matches(std::string_view text) {
  if (auto key = fromString<DialectKey>(text))
    if (const Dialect* dialect = find(*key)) return {dialect};
  if (auto language = fromString<LanguageKey>(text)) return sortedGroup(*language);
  const std::string normalized = locale::normalize(text);
  if (auto key = fromString<DialectKey>(normalized))
    if (const Dialect* dialect = find(*key)) return {dialect};
  if (const Dialect* best = bestDialect(normalized)) return {best};
  return {};
}

std::vector<Dialect> DialectDataSource::dialectsForString(std::string_view text) {
  return copies(matches(text));
}

std::optional<Dialect> DialectDataSource::dialectForString(std::string_view text) {
  const auto found = matches(text);
  if (found.empty()) return std::nullopt;
  return *found.front();
}

std::optional<Dialect> DialectDataSource::dialectForLocale(const platform::text::Locale& locale) {
  return dialectForLocaleIdentifier(locale.identifier);
}

std::optional<Dialect> DialectDataSource::dialectForLocaleIdentifier(std::string_view identifier) {
  const Dialect* dialect = dialectForIdentifier(identifier);
  if (dialect == nullptr) return std::nullopt;
  return *dialect;
}

void DialectDataSource::sortByName(std::vector<const Dialect*>& dialects) {
  // Filled once for the whole table and without a lock, so the text lookup, which may run on any
  // thread, must not come through here. The pointers sorted have to be from this table, as others
  // would find no name.
  if (!nameKeys_) {
    nameKeys_.emplace();
    for (const Dialect& dialect : table())
      (*nameKeys_)[static_cast<size_t>(dialect.key())] =
          platform::text::nfc(dialect.localizedDialectName());
  }
  const auto& names = *nameKeys_;
  std::stable_sort(dialects.begin(), dialects.end(), [&](const Dialect* a, const Dialect* b) {
    return names[static_cast<size_t>(a->key())] < names[static_cast<size_t>(b->key())];
  });
}

std::vector<const Dialect*> DialectDataSource::languageRepresentatives() {
  const auto preferred = defaults_->preferredDialects();
  std::vector<const Dialect*> representatives;
  std::array<bool, caseCount<LanguageKey>> seen{};
  for (const Dialect& dialect : table()) {
    const LanguageKey language = dialect.language();
    if (seen[static_cast<size_t>(language)]) continue;
    seen[static_cast<size_t>(language)] = true;
    // Stays null when no dialect is preferred or the preferred key has no row, and the regional
    // first then stands in.
    const Dialect* representative = nullptr;
    if (auto it = preferred.find(language); it != preferred.end())
      representative = find(it->second);
    if (representative == nullptr) representative = firstOfLanguage(language);
    // Auto is held back here and put in front after the sort, which would otherwise file it under
    // its name.
    if (representative != nullptr && representative->key() != DialectKey::auto_)
      representatives.push_back(representative);
  }
  sortByName(representatives);
  if (const Dialect* automatic = find(DialectKey::auto_))
    representatives.insert(representatives.begin(), automatic);
  return representatives;
}

std::vector<Dialect> DialectDataSource::languages() { return copies(languageRepresentatives()); }

std::vector<Dialect> DialectDataSource::languagesByFeature(Dialect::Feature feature) {
  std::vector<const Dialect*> list = languageRepresentatives();
  // The filter runs after one dialect per language is chosen, so a language drops out when its
  // representative lacks the feature, even if another of its dialects has it.
  std::erase_if(list, [&](const Dialect* d) { return !hasFeature(*d, feature); });
  return copies(list);
}

const std::map<std::string, std::vector<Dialect>>& DialectDataSource::languagesByIndexLetter() {
  if (!languagesByIndexLetter_) {
    // Representatives arrive sorted by name, so each letter's list is in that order too. A
    // preferred dialect saved after the first read does not show here.
    std::map<std::string, std::vector<Dialect>> groups;
    for (const Dialect* dialect : languageRepresentatives())
      if (dialect->key() != DialectKey::auto_) groups[dialect->letterIndex()].push_back(*dialect);
    languagesByIndexLetter_ = std::move(groups);
  }
  return *languagesByIndexLetter_;
}

void DialectDataSource::setLanguagesByIndexLetter(
    std::map<std::string, std::vector<Dialect>> groups) {
  // An empty map counts as a value as well, so it is returned as it is and not computed again.
  languagesByIndexLetter_ = std::move(groups);
}

std::vector<Dialect> DialectDataSource::dialectsByPriority() {
  std::vector<const Dialect*> all;
  for (const Dialect& dialect : table()) all.push_back(&dialect);
  sortByName(all);
  if (const Dialect* automatic = find(DialectKey::auto_)) {
    // Auto is taken out of its place by name before going to the front, or it would be listed
    // twice.
    auto it =
        std::find_if(all.begin(), all.end(), [&](const Dialect* d) { return *d == *automatic; });
    if (it != all.end()) all.erase(it);
    all.insert(all.begin(), automatic);
  }
  return copies(all);
}

// Checks every table row rather than one per language, and leaves auto, if it has the feature, at
// its place by name.
std::vector<Dialect> DialectDataSource::dialectsByFeature(Dialect::Feature feature) {
  std::vector<const Dialect*> all;
  for (const Dialect& dialect : table())
    if (hasFeature(dialect, feature)) all.push_back(&dialect);
  sortByName(all);
  return copies(all);
}

std::vector<std::pair<const Dialect*, const Dialect*>> DialectDataSource::popularPairs(
    std::optional<std::string_view> regionCode) {
  std::optional<std::string> region;
  if (regionCode) {
    region = std::string(*regionCode);
  } else if (locale_.region) {
    region = *locale_.region;
  }
  if (!region) return {};
  const auto priorities = languagePrioritiesByCountry();
  // Region codes are looked up in lower case, so "US" and "us" find the same entry.
  auto entry = priorities->find(platform::text::lowercased(*region));
  if (entry == priorities->end()) return {};
  std::vector<std::pair<const Dialect*, const Dialect*>> pairs;
  for (const auto& pair : entry->second) {
    // Every built-in pair names two languages; an assigned map may not.
    if (pair.size() < 2) continue;
    // The region code chooses the language pairs, but the dialect for each language follows the
    // locale's region, even when another code is passed.
    const Dialect* source = firstOfLanguage(pair[0]);
    const Dialect* target = firstOfLanguage(pair[1]);
    // A pair with a language that has no dialect in the table is left out, so the result can be
    // shorter than the entry.
    if (source != nullptr && target != nullptr) pairs.emplace_back(source, target);
  }
  return pairs;
}

std::vector<DialectPair> DialectDataSource::popularDialectPairs(
    std::optional<std::string_view> regionCode) {
  std::vector<DialectPair> pairs;
  for (const auto& [source, target] : popularPairs(regionCode))
    pairs.push_back(DialectPair{*source, *target});
  return pairs;
}

// For the pairs en→es and en→fr, sourceFirst gives en, es, fr; targetFirst gives es, en, fr;
// targetFollowedBySource gives es, fr, en; and sourceFollowedByTarget gives en, es, fr.
std::vector<Dialect> DialectDataSource::popularDialects(PopolarityRule rule) {
  const auto pairs = popularPairs(std::nullopt);
  std::vector<const Dialect*> sequence;
  switch (rule) {
    case PopolarityRule::sourceFirst:
      for (const auto& [s, t] : pairs) sequence.insert(sequence.end(), {s, t});
      break;
    case PopolarityRule::targetFirst:
      for (const auto& [s, t] : pairs) sequence.insert(sequence.end(), {t, s});
      break;
    case PopolarityRule::targetFollowedBySource:
      for (const auto& pair : pairs) sequence.push_back(pair.second);
      for (const auto& pair : pairs) sequence.push_back(pair.first);
      break;
    case PopolarityRule::sourceFollowedByTarget:
      for (const auto& pair : pairs) sequence.push_back(pair.first);
      for (const auto& pair : pairs) sequence.push_back(pair.second);
      break;
  }
  std::vector<Dialect> unique;
  // The first occurrence keeps its place and later ones are dropped, so a dialect stands where its
  // most popular pair put it under the rule.
  for (const Dialect* dialect : sequence)
    if (std::find(unique.begin(), unique.end(), *dialect) == unique.end())
      unique.push_back(*dialect);
  return unique;
}

}  // namespace translationkit
