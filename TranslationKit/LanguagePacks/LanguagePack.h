#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "TranslationKit/Dialects/DialectKey.h"
#include "TranslationKit/Dialects/LanguageKey.h"
#include "platform/net/Url.h"

namespace translationkit {

// One downloadable offline translation pack: two languages or dialects, the
// archive it comes in and the provider version the catalogue offers.
struct LanguagePack {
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

    Kind kind;
    bool operator==(const Provider&) const = default;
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

    Kind kind;
  };

  std::optional<platform::net::Url> downloadURL;
  int64_t downloadSize = 0;
  std::string formattedDownloadSize;
  Provider provider = Provider::placeholder();
  std::string packName;
  LanguageIdentifier firstIdentifier = LanguageIdentifier::language(LanguageKey::en);
  LanguageIdentifier secondIdentifier = LanguageIdentifier::language(LanguageKey::en);
  std::optional<platform::net::Url> installationDirectory;
};

}  // namespace translationkit
