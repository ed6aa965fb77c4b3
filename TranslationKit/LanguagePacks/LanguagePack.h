#pragma once

// Offline translation packs: the record, the built-in catalogue, what is
// installed on disk, and which installed packs serve a translation direction.
//
// A pack pairs English with one other language or dialect. Its identifier
// (the two sides' raw values sorted and joined with "-") is what equality,
// hashing and progress states use; its folder on disk and its download
// archive are named by `packName`.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "TranslationKit/Dialects/DialectKey.h"
#include "TranslationKit/Dialects/DialectPair.h"
#include "TranslationKit/Dialects/LanguageKey.h"
#include "TranslationKit/LanguagePacks/PackDialectType.h"
#include "platform/core/Error.h"
#include "platform/net/Url.h"

namespace translationkit {

// What the pack manager reports, in this order. `unrecognizedLayout`: an
// upgrade's archive unpacked to no layout a translator can read, so the
// installed pack was kept.
enum class LanguagePackError { invalidInstallLocation, userCancelled, unrecognizedLayout };

// The error value that carries one of them to observers, and back.
platform::Error languagePackError(LanguagePackError code);
const LanguagePackError* languagePackErrorCode(const platform::Error& error);

// One downloadable offline translation pack: two languages or dialects, the
// archive it comes in and the provider version the catalogue offers.
struct LanguagePack {
  using Path = std::filesystem::path;

  // Which kind of pack it is and the version the catalogue offers.
  struct Provider {
    struct Quorvex {
      int64_t version = 0;
      bool operator==(const Quorvex&) const = default;
    };
    struct Transformer {
      int64_t version = 0;
      bool operator==(const Transformer&) const = default;
    };
    struct Kelvaro {
      int64_t version = 0;
      bool operator==(const Kelvaro&) const = default;
    };
    struct Placeholder {
      bool operator==(const Placeholder&) const = default;
    };
    using Kind = std::variant<Quorvex, Transformer, Kelvaro, Placeholder>;

    static Provider quorvex(int64_t version) { return {Quorvex{version}}; }
    static Provider transformer(int64_t version) { return {Transformer{version}}; }
    static Provider kelvaro(int64_t version) { return {Kelvaro{version}}; }
    static Provider placeholder() { return {Placeholder{}}; }

    // "quorvex-3", "qv-transformer-5", "quorvex-2" (kelvaro), "placeholder".
    std::string label() const;
    bool isPlaceholder() const { return std::holds_alternative<Placeholder>(kind); }

    Kind kind;
    bool operator==(const Provider&) const = default;
  };

  // The file layout found in an installed pack's folder, with the files an
  // offline translator needs.
  struct Configuration {
    struct Quorvex {
      Path graph;
      Path conf;
      int64_t version = 0;
      bool operator==(const Quorvex&) const = default;
    };
    struct Transformer {
      Path graph;
      Path inVocabulary;
      std::string inLocale;
      Path outVocabulary;
      std::string outLocale;
      int64_t version = 0;
      bool operator==(const Transformer&) const = default;
    };
    struct Kelvaro {
      Path graph;
      Path conf;
      int64_t version = 0;
      bool operator==(const Kelvaro&) const = default;
    };
    struct Unknown {
      bool operator==(const Unknown&) const = default;
    };
    using Kind = std::variant<Quorvex, Transformer, Kelvaro, Unknown>;

    static Configuration unknown() { return {Unknown{}}; }

    // "quorvex-v3", "qv-transformer-v5", "quorvex-v3" (kelvaro), "unknown".
    std::string description() const;
    // Whether the catalogue's `provider` is newer than this layout: always
    // for an unknown layout; otherwise only for the same kind with a higher
    // version.
    bool canUpgrade(const Provider& to) const;
    bool isUnknown() const { return std::holds_alternative<Unknown>(kind); }

    Kind kind;
    bool operator==(const Configuration&) const = default;
  };

  // One side of a pack: a whole language (any of its dialects) or one
  // dialect only.
  struct LanguageIdentifier {
    using Kind = std::variant<LanguageKey, DialectKey>;

    static LanguageIdentifier language(LanguageKey key) { return {Kind(key)}; }
    static LanguageIdentifier dialect(DialectKey key) { return {Kind(key)}; }

    // The language itself, or the dialect's language.
    LanguageKey language() const {
      if (const auto* dialect = std::get_if<DialectKey>(&kind))
        return translationkit::languageKey(*dialect);
      return std::get<LanguageKey>(kind);
    }
    // The raw value of the key it carries: "en", "zh-CN", "pt-BR".
    std::string_view string() const {
      return std::visit([](auto key) { return rawValue(key); }, kind);
    }

    // The raw values of `others` and this one, sorted by character code and
    // joined with "-".
    std::string identifier(std::initializer_list<LanguageIdentifier> others = {}) const;
    // The dialects (languages) among `others` and this one; a dialect is
    // never turned into its language.
    std::set<DialectKey> dialectKeys(std::initializer_list<LanguageIdentifier> others = {}) const;
    std::set<LanguageKey> languageKeys(std::initializer_list<LanguageIdentifier> others = {}) const;

    Kind kind;
  };

  // How installed packs serve one direction: one pack for both dialects, or
  // two packs through English, the source's first.
  struct TranslatorConfiguration {
    struct Single {
      std::vector<LanguagePack> pack;  // exactly one
    };
    struct N2N {
      std::vector<LanguagePack> packs;  // exactly two
    };
    static TranslatorConfiguration single(LanguagePack pack);
    static TranslatorConfiguration n2n(LanguagePack source, LanguagePack target);

    const LanguagePack* singlePack() const;
    const std::vector<LanguagePack>* n2nPacks() const;

    std::variant<Single, N2N> kind;
  };

  // The language every catalogue pack shares.
  static constexpr LanguageKey commonLanguageKey = LanguageKey::en;

  std::optional<platform::net::Url> downloadURL;
  int64_t downloadSize = 0;
  std::string formattedDownloadSize;
  Provider provider = Provider::placeholder();
  std::string packName;
  LanguageIdentifier firstIdentifier = LanguageIdentifier::language(LanguageKey::en);
  LanguageIdentifier secondIdentifier = LanguageIdentifier::language(LanguageKey::en);
  std::optional<platform::net::Url> installationDirectory;

  // A pack with its download location ("<secure API>/v4/packs/translation/
  // <packName>.tar.gz"; absent while no secure host is configured) and its
  // formatted size.
  static LanguagePack make(LanguageIdentifier first, LanguageIdentifier second,
                           std::string packName, int64_t downloadSize, Provider provider,
                           std::optional<platform::net::Url> installationDirectory = std::nullopt);

  std::string identifier() const { return firstIdentifier.identifier({secondIdentifier}); }
  // The language the pack adds to English (English for the placeholder).
  LanguageKey packLanguage() const;
  // The side that is not English, a dialect kept a dialect.
  LanguageIdentifier distinguishingIdentifier() const;

  friend bool operator==(const LanguagePack& a, const LanguagePack& b) {
    return a.identifier() == b.identifier();
  }

  // --- The built-in catalogue --------------------------------------------

  static const LanguagePack& en_pr_br();  // Brazilian Portuguese
  static const LanguagePack& en_pt_pt();
  static const LanguagePack& en_zh_cn();
  static const LanguagePack& en_pl();
  static const LanguagePack& en_ar();
  static const LanguagePack& en_ru();
  static const LanguagePack& en_nl();
  static const LanguagePack& en_tr();
  static const LanguagePack& en_id();
  static const LanguagePack& en_ro();
  static const LanguagePack& en_sv();
  static const LanguagePack& en_da();
  static const LanguagePack& en_no();
  static const LanguagePack& en_th();
  static const LanguagePack& en_jw();  // Hebrew ("iw")
  static const LanguagePack& en_ja();
  static const LanguagePack& en_vi();
  static const LanguagePack& en_fi();
  static const LanguagePack& en_el();
  static const LanguagePack& en_fa();
  static const LanguagePack& en_sq();
  static const LanguagePack& en_zh();  // "zh-TW"
  static const LanguagePack& en_hu();
  static const LanguagePack& en_ko();
  static const LanguagePack& en_bg();
  static const LanguagePack& en_hr();
  static const LanguagePack& en_sr();
  static const LanguagePack& en_bs();
  static const LanguagePack& en_it();
  static const LanguagePack& en_cs();
  static const LanguagePack& en_sk();
  static const LanguagePack& en_lt();
  static const LanguagePack& en_lv();
  static const LanguagePack& en_mk();
  static const LanguagePack& en_et();
  static const LanguagePack& en_is();
  static const LanguagePack& en_sl();
  static const LanguagePack& en_de();
  static const LanguagePack& en_es();
  static const LanguagePack& en_fr();

  // The forty built-in packs, packs naming dialects first.
  static const std::vector<LanguagePack>& all();
  // The short list, packs naming dialects first.
  static const std::vector<LanguagePack>& availableLanguagePacks();
  // The placeholder for English itself: installed without files, never in
  // `all`.
  static const std::vector<LanguagePack>& placeholderLanguagePacks();

  // --- On disk -----------------------------------------------------------

  // "<Application Support>/LanguagePacks"; absent without Application
  // Support. Neither checked nor created.
  static std::optional<Path> languagePacksDirectoryURL();
  // The pack's folder: its installation directory when that is a file URL,
  // else an item of that name among the bundle's resources, else an existing
  // item in the packs directory.
  std::optional<std::string> languagePackPath() const;
  std::optional<Path> proposedInstallationDirectory() const;
  bool isInstalled() const;
  // The catalogue's installed packs, in catalogue order; read afresh.
  static std::vector<LanguagePack> installedLanguagePacks();

  // The layout of the pack's folder (of `folder`, of files already listed);
  // `hint` picks the direction to look for.
  Configuration guessConfiguration(const std::optional<DialectPair>& hint = std::nullopt) const;
  static Configuration guessConfiguration(const Path& forUrl,
                                          const std::optional<DialectPair>& hint);
  static Configuration guessConfiguration(const std::vector<Path>& withFiles, const Path& at,
                                          const std::optional<DialectPair>& hint);

  bool canUpgrade() const;
  static std::vector<LanguagePack> upgradeablePacks();
  static std::vector<LanguagePack> upgradeablePacks(const std::vector<LanguagePack>& packs);

  // Deletes the pack's folder in the packs directory when the pack is
  // installed; throws the file error of a failed removal (also for a pack
  // installed only among the bundle's resources, whose packs-directory
  // folder is missing).
  void remove() const;
  // Deletes the packs directory with everything in it; throws a failure.
  static void removeAll();
  // Bytes of the pack's folder in the packs directory; 0 on any failure.
  int64_t sizeOnDisk() const;

  // The built-in pack to propose for the current locale's region, unless it
  // is installed already.
  static std::optional<LanguagePack> systemDefaultLanguagePackToInstall();
  // A folder in the packs directory named by the identifier.
  std::optional<Path> suggestedPackUrl() const;

  // --- Which packs serve a direction -------------------------------------

  bool supports(const Dialect& dialect) const;
  bool supports(const DialectPair& dialects) const;
  // The first catalogue pack covering both dialects, installed or not.
  static std::optional<LanguagePack> singleLanguagePack(const DialectPair& forDialects);
  // Whether a catalogue (or placeholder) pack has the dialect as its
  // non-English side.
  static bool packAvailable(const Dialect& forDialect);
  // Whether the catalogue can serve the pair, directly or through English.
  static bool translationAvailable(const DialectPair& forDialects);
  // From the installed packs; answers (none included) are cached per
  // direction until the cache is cleared.
  static std::optional<TranslatorConfiguration> translatorConfiguration(
      const DialectPair& forDialects);
  static void clearTranslatorConfigCache();
};

// The pack order: packs that name more distinct dialects come first; packs
// naming as many are not ordered against each other.
bool packLess(const LanguagePack& a, const LanguagePack& b);
bool packLessOrEqual(const LanguagePack& a, const LanguagePack& b);
bool packGreater(const LanguagePack& a, const LanguagePack& b);
bool packGreaterOrEqual(const LanguagePack& a, const LanguagePack& b);

// The platform's binary byte-count text: "Zero KB", "1 byte", "512 bytes",
// "12.2 MB" (1,024 steps; one decimal below 100, a trailing ".0" dropped).
std::string formattedByteCount(int64_t bytes);

namespace testing {
// Forgets the download base and the catalogue, so that the next use reads
// the configuration again.
void resetLanguagePackCatalogue();
}  // namespace testing

}  // namespace translationkit

template <>
struct std::hash<translationkit::LanguagePack> {
  std::size_t operator()(const translationkit::LanguagePack& pack) const noexcept {
    return std::hash<std::string>{}(pack.identifier());
  }
};
