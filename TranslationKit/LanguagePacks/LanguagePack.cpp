/*
 * Implements the value side of a language pack: how packs are named, built, ordered and compared
 * with installed layouts, plus the pack errors. A pack starts in make, which derives the download
 * URL and size text from its arguments. Its two identifiers then drive the rest: their sorted raw
 * values form the identity, their languages tell which side is not English, and their distinct
 * dialects decide the order. Variants hold each choice of kind, so callers ask for one alternative
 * and get null or false for the others.
 */
#include "TranslationKit/LanguagePacks/LanguagePack.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "TranslationKit/LanguagePacks/detail/Catalogue.h"

namespace translationkit {

// --- Values ------------------------------------------------------------------

std::string LanguagePack::Provider::label() const {
  struct Label {
    std::string operator()(const Quorvex& p) const {
      return "quorvex-" + std::to_string(p.version);
    }
    std::string operator()(const Transformer& p) const {
      return "qv-transformer-" + std::to_string(p.version);
    }
    // Gives the same text as the first overload for equal versions, so a label alone can't tell
    // these two kinds apart.
    std::string operator()(const Kelvaro& p) const {
      return "quorvex-" + std::to_string(p.version);
    }
    std::string operator()(const Placeholder&) const { return "placeholder"; }
  };
  return std::visit(Label{}, kind);
}

std::string LanguagePack::Configuration::description() const {
  struct Description {
    std::string operator()(const Quorvex& c) const {
      return "quorvex-v" + std::to_string(c.version);
    }
    std::string operator()(const Transformer& c) const {
      return "qv-transformer-v" + std::to_string(c.version);
    }
    std::string operator()(const Kelvaro& c) const {
      return "quorvex-v" + std::to_string(c.version);
    }
    std::string operator()(const Unknown&) const { return "unknown"; }
  };
  return std::visit(Description{}, kind);
}

// Versions are compared only within one kind. Transformer 4 against provider transformer 5 gives
// true; 5 against 5, or transformer 4 against quorvex 9, gives false.
bool LanguagePack::Configuration::canUpgrade(const Provider& to) const {
  // Comes first because an unknown layout has no version to compare; it accepts any provider, even
  // the placeholder.
  if (isUnknown()) return true;
  if (const auto* c = std::get_if<Quorvex>(&kind))
    if (const auto* p = std::get_if<Provider::Quorvex>(&to.kind)) return p->version > c->version;
  if (const auto* c = std::get_if<Transformer>(&kind))
    if (const auto* p = std::get_if<Provider::Transformer>(&to.kind))
      return p->version > c->version;
  if (const auto* c = std::get_if<Kelvaro>(&kind))
    if (const auto* p = std::get_if<Provider::Kelvaro>(&to.kind)) return p->version > c->version;
  return false;
}

std::string LanguagePack::LanguageIdentifier::identifier(
    std::initializer_list<LanguageIdentifier> others) const {
  std::vector<std::string_view> parts;
  for (const LanguageIdentifier& other : others) parts.push_back(other.string());
  parts.push_back(string());
  // Sorting makes the result independent of which side comes first: "pl" with "en" and "en" with
  // "pl" both give "en-pl". Equality and hashing of packs rely on this. Duplicates stay, so two
  // English sides give "en-en".
  std::sort(parts.begin(), parts.end());
  std::string joined;
  for (std::string_view part : parts) {
    if (!joined.empty()) joined += '-';
    joined += part;
  }
  return joined;
}

// The set merges a dialect named on both sides into one entry, which namedDialects relies on when
// it counts.
std::set<DialectKey> LanguagePack::LanguageIdentifier::dialectKeys(
    std::initializer_list<LanguageIdentifier> others) const {
  std::set<DialectKey> keys;
  for (const LanguageIdentifier& side : others)
    if (const auto* key = std::get_if<DialectKey>(&side.kind)) keys.insert(*key);
  if (const auto* key = std::get_if<DialectKey>(&kind)) keys.insert(*key);
  return keys;
}

std::set<LanguageKey> LanguagePack::LanguageIdentifier::languageKeys(
    std::initializer_list<LanguageIdentifier> others) const {
  std::set<LanguageKey> keys;
  for (const LanguageIdentifier& side : others)
    if (const auto* key = std::get_if<LanguageKey>(&side.kind)) keys.insert(*key);
  if (const auto* key = std::get_if<LanguageKey>(&kind)) keys.insert(*key);
  return keys;
}

LanguagePack::TranslatorConfiguration LanguagePack::TranslatorConfiguration::single(
    LanguagePack pack) {
  return {Single{{std::move(pack)}}};
}

LanguagePack::TranslatorConfiguration LanguagePack::TranslatorConfiguration::n2n(
    LanguagePack source, LanguagePack target) {
  return {N2N{{std::move(source), std::move(target)}}};
}

// The pointer leads into this configuration and is valid only while that lives unchanged. Calling
// front needs the one element that single puts there.
const LanguagePack* LanguagePack::TranslatorConfiguration::singlePack() const {
  const auto* single = std::get_if<Single>(&kind);
  return single ? &single->pack.front() : nullptr;
}

const std::vector<LanguagePack>* LanguagePack::TranslatorConfiguration::n2nPacks() const {
  const auto* n2n = std::get_if<N2N>(&kind);
  return n2n ? &n2n->packs : nullptr;
}

std::string formattedByteCount(int64_t bytes) {
  if (bytes == 0) return "Zero KB";
  if (bytes == 1) return "1 byte";
  // Negative counts are accepted too, hence the two-sided test here and fabs below.
  if (bytes > -1024 && bytes < 1024) return std::to_string(bytes) + " bytes";
  static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes) / 1024.0;
  std::size_t unit = 0;
  // Stops at the last unit, so larger counts stay in TB with a growing number instead of running
  // past the array.
  while (unit + 1 < std::size(kUnits) && std::fabs(value) >= 1024.0) {
    value /= 1024.0;
    ++unit;
  }
  char text[64];
  // 1536 bytes become 1.5 and print as "1.5 KB"; 2048 become "2.0" and lose the ending, giving "2
  // KB"; 153600 take the branch below and print as "150 KB".
  if (std::fabs(value) < 100.0) {
    std::snprintf(text, sizeof text, "%.1f", value);
    std::string shown = text;
    if (shown.size() > 2 && shown.compare(shown.size() - 2, 2, ".0") == 0)
      shown.resize(shown.size() - 2);
    return shown + " " + kUnits[unit];
  }
  std::snprintf(text, sizeof text, "%.0f", value);
  return std::string(text) + " " + kUnits[unit];
}

LanguagePack LanguagePack::make(LanguageIdentifier first, LanguageIdentifier second,
                                std::string packName, int64_t downloadSize, Provider provider,
                                std::optional<platform::net::Url> installationDirectory) {
  LanguagePack pack;
  // The URL stays empty when there is no base, or when the components give no string or fail to
  // parse; the pack is still built.
  if (const std::optional<platform::net::Url> base = detail::packDownloadBase()) {
    platform::net::UrlComponents components = base->components();
    components.appendingPathComponent(packName + ".tar.gz");
    if (const std::optional<std::string> text = components.string())
      pack.downloadURL = platform::net::Url::parse(*text);
  }
  pack.downloadSize = downloadSize;
  pack.formattedDownloadSize = formattedByteCount(downloadSize);
  pack.provider = provider;
  // Must follow the URL step above, which still reads packName before it is moved from.
  pack.packName = std::move(packName);
  pack.firstIdentifier = first;
  pack.secondIdentifier = second;
  pack.installationDirectory = std::move(installationDirectory);
  return pack;
}

// A dialect counts as its language here, so the first side whose language isn't English wins.
LanguageKey LanguagePack::packLanguage() const {
  if (firstIdentifier.language() != commonLanguageKey) return firstIdentifier.language();
  if (secondIdentifier.language() != commonLanguageKey) return secondIdentifier.language();
  return commonLanguageKey;
}

LanguagePack::LanguageIdentifier LanguagePack::distinguishingIdentifier() const {
  // With English on both sides this yields the second identifier, so the result isn't always a
  // non-English one.
  return firstIdentifier.language() != commonLanguageKey ? firstIdentifier : secondIdentifier;
}

namespace {
std::size_t namedDialects(const LanguagePack& pack) {
  return pack.firstIdentifier.dialectKeys({pack.secondIdentifier}).size();
}
}  // namespace

bool packLess(const LanguagePack& a, const LanguagePack& b) {
  // The comparison is reversed so that an ascending sort puts dialect packs first: a pack naming
  // one dialect is less than a pack naming none. It must stay strict, as std::sort requires. Packs
  // with equal counts are neither less nor greater, yet need not be equal under operator==.
  return namedDialects(a) > namedDialects(b);
}
bool packLessOrEqual(const LanguagePack& a, const LanguagePack& b) { return !packLess(b, a); }
bool packGreater(const LanguagePack& a, const LanguagePack& b) { return packLess(b, a); }
bool packGreaterOrEqual(const LanguagePack& a, const LanguagePack& b) { return !packLess(a, b); }

namespace {

struct LanguagePackErrorKind {
  static constexpr std::string_view errorDomain = "LanguagePack.LanguagePackError";
  LanguagePackError code = LanguagePackError::invalidInstallLocation;
  // The code is the enumerator's position, 0 to 2, so reordering LanguagePackError changes the
  // reported numbers.
  int64_t errorCode() const { return static_cast<int64_t>(code); }
  std::string errorMessage() const {
    switch (code) {
      case LanguagePackError::invalidInstallLocation:
        return "There is no folder to install language packs in.";
      case LanguagePackError::userCancelled:
        return "The download was cancelled.";
      case LanguagePackError::unrecognizedLayout:
        return "The downloaded language pack holds no files a translator can read.";
    }
    // Reached only for a value outside the enumerators, which gets an empty message.
    return {};
  }
};

}  // namespace

platform::Error languagePackError(LanguagePackError code) {
  return platform::Error::from(LanguagePackErrorKind{code});
}

// Null means the error holds another kind. Otherwise the pointer leads to the stored code itself,
// not to a copy, so it must not outlive the object that holds it.
const LanguagePackError* languagePackErrorCode(const platform::Error& error) {
  const auto* kind = error.as<LanguagePackErrorKind>();
  return kind == nullptr ? nullptr : &kind->code;
}

}  // namespace translationkit
