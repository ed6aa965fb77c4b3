/*
 * Resolves a key in two steps: a hash index built once turns the key into a position in the
 * entries table, and an array of equal length holds the finished text for that position. Each slot
 * has its own once-flag, so threads that ask first for the same entry wait for one lookup, while
 * different entries don't block each other.
 */
#include "StiloraKeyboard/Localization/L10n.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "StiloraKeyboard/Assets/BundleToken.h"

namespace stilora {

namespace {

struct Cached {
  std::once_flag once;
  std::string text;
};

std::array<Cached, kL10nEntryCount>& cache() {
  static std::array<Cached, kL10nEntryCount> cached;
  return cached;
}

const std::unordered_map<std::string_view, std::size_t>& indexByKey() {
  static const std::unordered_map<std::string_view, std::size_t> index = [] {
    std::unordered_map<std::string_view, std::size_t> out;
    const auto& table = L10n::entries();
    // Were a key to occur twice, emplace would keep the position of the first row.
    for (std::size_t i = 0; i < table.size(); ++i) out.emplace(table[i].key, i);
    return out;
  }();
  return index;
}

// Formatting with no arguments: only the escaped per cent sign changes.
std::string formattedWithoutArguments(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    // Skips the second sign of a pair, so "%%%" gives "%%": the pair yields one sign and the third
    // stands alone.
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') ++i;
  }
  return out;
}

}  // namespace

const L10nEntry* L10n::entry(std::string_view key) {
  const auto& index = indexByKey();
  const auto found = index.find(key);
  return found == index.end() ? nullptr : &entries()[found->second];
}

const std::string& L10n::text(std::string_view key) {
  const auto& index = indexByKey();
  const auto found = index.find(key);
  if (found == index.end()) {
    std::fprintf(stderr, "No localized string with the key \"%.*s\".\n",
                 static_cast<int>(key.size()), key.data());
    std::fflush(stderr);
    std::abort();
  }
  Cached& cached = cache()[found->second];
  std::call_once(cached.once,
                 [&] { cached.text = localized(BundleToken::bundle(), entries()[found->second]); });
  // The slot sits in a static array that never moves, so callers may keep this reference.
  return cached.text;
}

std::string L10n::localized(const platform::files::Bundle& bundle, const L10nEntry& entry) {
  return formattedWithoutArguments(bundle.localizedString(entry.key, entry.english, "Localizable"));
}

}  // namespace stilora
