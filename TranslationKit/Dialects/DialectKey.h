#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "TranslationKit/Dialects/LanguageKey.h"
#include "TranslationKit/Dialects/RawValues.h"
#include "TranslationKit/Dialects/WritingDirection.h"

namespace translationkit {

// A dialect that can be selected, translated from and to, spoken and
// recognised. British English is "en-UK", Hebrew "iw", Javanese "jw"; "auto"
// stands for detecting the source language.
//
// Equal and hashed by raw value; stored and sent only as the raw value.
enum class DialectKey : uint8_t {
  af,
  ar_ae,
  ar_eg,
  ar_sa,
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
  en_au,
  en_uk,
  en_us,
  eo,
  es_es,
  es_mx,
  es_us,
  et,
  eu,
  fa,
  fi,
  fr_ca,
  fr_fr,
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
  pt_br,
  pt_pt,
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
  zh_hk,
  zh_tw,
  zu,
};

template <>
inline constexpr std::size_t caseCount<DialectKey> = 102;

std::string_view rawValue(DialectKey value);
// The case identifier ("en-US" is en_us), as a printed case shows it.
std::string_view caseName(DialectKey value);
template <>
std::optional<DialectKey> fromString<DialectKey>(std::string_view text);
template <>
std::span<const DialectKey> allCases<DialectKey>();

// JSON: the raw value as a text; decoding any other text fails with the
// data-corrupted DecodingError.
void to_json(nlohmann::json& out, DialectKey value);
void from_json(const nlohmann::json& in, DialectKey& value);

// The language of the dialect; regional dialects map to their language, and
// "zh-HK" (Cantonese) to the traditional-script "zh-TW".
LanguageKey languageKey(DialectKey key);

WritingDirection writingDirection(DialectKey key);

// The flag emoji of the dialect's region; absent for "auto", "eo" and "hmn".
std::optional<std::string_view> flagIcon(DialectKey key);

}  // namespace translationkit

template <>
struct std::hash<translationkit::DialectKey>
    : translationkit::RawValueHash<translationkit::DialectKey> {};
