/*
 * Gives a dialect pair its printed form, its hash and the choice of which side fills a given
 * language pack role.
 */
#include "TranslationKit/Dialects/DialectPair.h"

#include "TranslationKit/Dialects/detail/Hasher.h"

namespace translationkit {

std::string DialectPair::description() const {
  return std::string(caseName(source.key())) + "\u2192" + std::string(caseName(target.key()));
}

std::optional<Dialect> DialectPair::packDialect(PackDialectType type) const {
  const bool wantEnglish = type == PackDialectType::common;
  for (const Dialect* dialect : {&source, &target}) {
    // For de→en_us, common gives en_us and distinguishing gives de. For de→fr_fr, common matches
    // neither side, so the loop ends and the result is empty.
    if ((dialect->language() == LanguageKey::en) == wantEnglish) return *dialect;
  }
  return std::nullopt;
}

}  // namespace translationkit

std::size_t std::hash<translationkit::DialectPair>::operator()(
    const translationkit::DialectPair& pair) const noexcept {
  const std::hash<translationkit::Dialect> hashDialect;
  return translationkit::detail::Hasher()
      .combine(hashDialect(pair.source))
      .combine(hashDialect(pair.target))
      .finish();
}
