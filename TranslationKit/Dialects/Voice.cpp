/*
 * Converts voice genders and providers to and from their stored texts, and hashes providers and
 * whole voices. A provider is rebuilt from two stored parts, its text and an optional voice
 * language, and gives them back through rawValue and appleLanguage. The hash operators start a
 * Hasher, let the feed overloads add the fields, and finish it.
 */
#include "TranslationKit/Dialects/Voice.h"

#include "TranslationKit/Dialects/detail/RawValueTable.h"
#include "TranslationKit/Dialects/detail/VoiceHashing.h"

namespace translationkit {
namespace {

constexpr detail::RawValueTable<Voice::Gender, detail::RawValueRow, 2> kGenders({{{"male"},
                                                                                  {"female"}}});
static_assert(kGenders.isWellFormed());

}  // namespace

std::optional<Voice::Provider> Voice::Provider::fromValue(
    std::string_view value, std::optional<AppleVoiceLanguage> language) {
  if (value == "apple") {
    // A platform provider cannot exist without its language, so "apple" alone is refused and no
    // default is chosen.
    if (!language) return std::nullopt;
    return apple(*language);
  }
  // Reading merges three texts into one provider, so "ispeech" read and written back becomes
  // "quorvex".
  if (value == "qv_online" || value == "ispeech" || value == "quorvex") return quorvex();
  return std::nullopt;
}

std::string_view Voice::Provider::rawValue() const { return isApple() ? "apple" : "quorvex"; }

Voice::Source Voice::Provider::source() const {
  // The platform synthesizes on the device; the maker's voices come over the network.
  return isApple() ? Source::offline : Source::online;
}

std::optional<AppleVoiceLanguage> Voice::Provider::appleLanguage() const {
  if (const auto* apple = std::get_if<Apple>(&kind_)) return apple->language;
  return std::nullopt;
}

std::string_view rawValue(Voice::Gender gender) { return kGenders.rawValue(gender); }

template <>
std::optional<Voice::Gender> fromString<Voice::Gender>(std::string_view text) {
  return kGenders.find(text);
}

template <>
std::span<const Voice::Gender> allCases<Voice::Gender>() {
  return kGenders.cases();
}

namespace detail {

void feed(Hasher& hasher, const Voice::Provider& provider) {
  if (auto language = provider.appleLanguage()) {
    // The leading 0 or 1 marks the kind of provider; the language follows only for platform
    // voices, which keeps two of them with different languages apart.
    hasher.combine(0).combine(rawValue(*language));
  } else {
    hasher.combine(1);
  }
}

void feed(Hasher& hasher, const Voice& voice) {
  // Covers the same three fields that equality compares, so equal voices feed equal input.
  hasher.combine(rawValue(voice.key)).combine(rawValue(voice.gender));
  feed(hasher, voice.provider);
}

}  // namespace detail
}  // namespace translationkit

std::size_t std::hash<translationkit::Voice::Provider>::operator()(
    const translationkit::Voice::Provider& provider) const noexcept {
  translationkit::detail::Hasher hasher;
  translationkit::detail::feed(hasher, provider);
  return hasher.finish();
}

std::size_t std::hash<translationkit::Voice>::operator()(
    const translationkit::Voice& voice) const noexcept {
  translationkit::detail::Hasher hasher;
  translationkit::detail::feed(hasher, voice);
  return hasher.finish();
}
