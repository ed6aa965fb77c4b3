#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "TranslationKit/Dialects/Iso6392Code.h"
#include "TranslationKit/Dialects/RawValues.h"

namespace translationkit {

// The language a dialect belongs to. The two written Chinese forms are
// "zh-CN" and "zh-TW".
//
// Equal and hashed by raw value; stored and sent only as the raw value.
enum class LanguageKey : uint8_t {
  af,
  ar,
  auto_,
  az,
  be,
  bg,
  bn,
  bs,
  ca,
  ceb,
  cs,
  cy,
  da,
  de,
  el,
  en,
  eo,
  es,
  et,
  eu,
  fa,
  fi,
  fr,
  ga,
  gd,
  gl,
  gu,
  ha,
  hi,
  hmn,
  hr,
  ht,
  hu,
  hy,
  id,
  ig,
  is_,
  it,
  iw,
  ja,
  jw,
  ka,
  kk,
  km,
  kn,
  ko,
  la,
  lo,
  lt,
  lv,
  mg,
  mi,
  mk,
  ml,
  mn,
  mr,
  ms,
  mt,
  my,
  ne,
  nl,
  no,
  ny,
  pa,
  pl,
  pt,
  ro,
  ru,
  si,
  sk,
  sl,
  so,
  sq,
  sr,
  st,
  su,
  sv,
  sw,
  ta,
  te,
  tg,
  th,
  tl,
  tr,
  uk,
  ur,
  uz,
  vi,
  yi,
  yo,
  zh_cn,
  zh_tw,
  zu,
};

template <>
inline constexpr std::size_t caseCount<LanguageKey> = 93;

std::string_view rawValue(LanguageKey value);
// The case identifier ("en-US" is en_us), as a printed case shows it.
std::string_view caseName(LanguageKey value);
template <>
std::optional<LanguageKey> fromString<LanguageKey>(std::string_view text);
template <>
std::span<const LanguageKey> allCases<LanguageKey>();

// JSON: the raw value as a text; decoding any other text fails with the
// data-corrupted DecodingError.
void to_json(nlohmann::json& out, LanguageKey value);
void from_json(const nlohmann::json& in, LanguageKey& value);

// Both Chinese languages share "chi", so the mapping is not one-to-one.
Iso6392Code threeLetterCode(LanguageKey key);

}  // namespace translationkit

template <>
struct std::hash<translationkit::LanguageKey>
    : translationkit::RawValueHash<translationkit::LanguageKey> {};
