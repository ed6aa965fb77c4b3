/*
 * Gives the recognition providers their raw values and hashes an Asr by key and provider, the same
 * two fields its defaulted equality compares, so equal entries hash alike.
 */
#include "TranslationKit/Dialects/Asr.h"

#include "TranslationKit/Dialects/detail/Hasher.h"
#include "TranslationKit/Dialects/detail/RawValueTable.h"

namespace translationkit {
namespace {

// Rows follow the enum by position: the third enumerator takes "qv_online". The 4 has to grow with
// the enum.
constexpr detail::RawValueTable<Asr::Provider, detail::RawValueRow, 4> kProviders(
    {{{"apple"}, {"android"}, {"qv_online"}, {"qv_offline"}}});
static_assert(kProviders.isWellFormed());

}  // namespace

std::string_view rawValue(Asr::Provider provider) { return kProviders.rawValue(provider); }

template <>
std::optional<Asr::Provider> fromString<Asr::Provider>(std::string_view text) {
  return kProviders.find(text);
}

template <>
std::span<const Asr::Provider> allCases<Asr::Provider>() {
  return kProviders.cases();
}

}  // namespace translationkit

std::size_t std::hash<translationkit::Asr>::operator()(
    const translationkit::Asr& asr) const noexcept {
  return translationkit::detail::Hasher()
      .combine(rawValue(asr.key))
      .combine(rawValue(asr.provider))
      .finish();
}
