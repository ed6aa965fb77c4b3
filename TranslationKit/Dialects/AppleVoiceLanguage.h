#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "TranslationKit/Dialects/RawValues.h"

namespace translationkit {

// Language tags of the platform speech-synthesis voices. The Ukrainian tag
// is "uk- UA" (with a blank): saved speech configurations hold it so.
//
// Equal and hashed by raw value; stored and sent only as the raw value.
enum class AppleVoiceLanguage : uint8_t {
  ar_sa,
  bg_BG,
  cs_cz,
  da_dk,
  de_de,
  el_gr,
  en_au,
  en_gb,
  en_us,
  es_es,
  es_mx,
  fi_fi,
  fr_ca,
  fr_fr,
  he_il,
  hi_in,
  hu_hu,
  id_id,
  it_it,
  ja_jp,
  ko_kr,
  nl_nl,
  no_no,
  pl_pl,
  pt_br,
  pt_pt,
  ro_ro,
  ru_ru,
  sk_sk,
  sv_se,
  th_th,
  tr_tr,
  uk_ua,
  zh_cn,
  zh_hk,
  zh_tw,
};

template <>
inline constexpr std::size_t caseCount<AppleVoiceLanguage> = 36;

std::string_view rawValue(AppleVoiceLanguage value);
// The case identifier ("en-US" is en_us), as a printed case shows it.
std::string_view caseName(AppleVoiceLanguage value);
template <>
std::optional<AppleVoiceLanguage> fromString<AppleVoiceLanguage>(std::string_view text);
template <>
std::span<const AppleVoiceLanguage> allCases<AppleVoiceLanguage>();

}  // namespace translationkit

template <>
struct std::hash<translationkit::AppleVoiceLanguage>
    : translationkit::RawValueHash<translationkit::AppleVoiceLanguage> {};
