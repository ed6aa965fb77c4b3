// Which packs serve a translation direction: the catalogue questions touch
// no disk; the installed-pack answer is cached per direction until cleared.

#include <algorithm>
#include <map>
#include <mutex>

#include "TranslationKit/LanguagePacks/LanguagePack.h"

namespace translationkit {
namespace {

// The cache and the installed-pack memo, with the one lock held around each
// lookup, store and clear: the pack manager clears from other threads than
// the ones that ask.
struct LookupState {
  std::mutex mutex;
  std::map<std::string, std::optional<LanguagePack::TranslatorConfiguration>> cache;
  std::optional<std::vector<LanguagePack>> installed;
};

LookupState& lookupState() {
  static LookupState state;
  return state;
}

// The pack's non-English side is this dialect, or the whole language of it.
bool matches(const LanguagePack& pack, DialectKey key) {
  const LanguagePack::LanguageIdentifier side = pack.distinguishingIdentifier();
  if (const auto* dialect = std::get_if<DialectKey>(&side.kind)) return *dialect == key;
  return std::get<LanguageKey>(side.kind) == languageKey(key);
}

const LanguagePack* firstMatching(const std::vector<LanguagePack>& packs, DialectKey key) {
  const auto found = std::find_if(packs.begin(), packs.end(),
                                  [&](const LanguagePack& pack) { return matches(pack, key); });
  return found == packs.end() ? nullptr : &*found;
}

std::string cacheKey(const DialectPair& pair) {
  return std::string(rawValue(pair.source.key())) + "-" + std::string(rawValue(pair.target.key()));
}

}  // namespace

bool LanguagePack::supports(const Dialect& dialect) const {
  return firstIdentifier.dialectKeys({secondIdentifier}).contains(dialect.key()) ||
         firstIdentifier.languageKeys({secondIdentifier}).contains(dialect.language());
}

bool LanguagePack::supports(const DialectPair& dialects) const {
  return supports(dialects.source) && supports(dialects.target);
}

std::optional<LanguagePack> LanguagePack::singleLanguagePack(const DialectPair& forDialects) {
  for (const LanguagePack& pack : all())
    if (pack.supports(forDialects)) return pack;
  return std::nullopt;
}

bool LanguagePack::packAvailable(const Dialect& forDialect) {
  return firstMatching(all(), forDialect.key()) ||
         firstMatching(placeholderLanguagePacks(), forDialect.key());
}

bool LanguagePack::translationAvailable(const DialectPair& forDialects) {
  if (singleLanguagePack(forDialects)) return true;
  return firstMatching(all(), forDialects.source.key()) &&
         firstMatching(all(), forDialects.target.key());
}

std::optional<LanguagePack::TranslatorConfiguration> LanguagePack::translatorConfiguration(
    const DialectPair& forDialects) {
  LookupState& state = lookupState();
  std::lock_guard lock(state.mutex);
  const std::string key = cacheKey(forDialects);
  if (const auto cached = state.cache.find(key); cached != state.cache.end()) return cached->second;

  std::optional<TranslatorConfiguration> answer;
  // Only the first covering pack counts: a later one is never tried.
  if (const std::optional<LanguagePack> single = singleLanguagePack(forDialects);
      single && single->isInstalled()) {
    answer = TranslatorConfiguration::single(*single);
  } else {
    if (!state.installed) state.installed = installedLanguagePacks();
    const LanguagePack* source = firstMatching(*state.installed, forDialects.source.key());
    const LanguagePack* target = firstMatching(*state.installed, forDialects.target.key());
    if (source && target) answer = TranslatorConfiguration::n2n(*source, *target);
  }
  state.cache[key] = answer;
  return answer;
}

void LanguagePack::clearTranslatorConfigCache() {
  LookupState& state = lookupState();
  std::lock_guard lock(state.mutex);
  state.cache.clear();
  state.installed.reset();
}

}  // namespace translationkit
