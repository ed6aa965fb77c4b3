#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "TranslationKit/Dialects/RawValues.h"

namespace translationkit {

// Speech-recognition locales: the two-letter forms ("en-US") serve the
// platform recogniser and offline recognition, the three-letter forms
// ("eng-USA") the online recognition service.
//
// Equal and hashed by raw value; stored and sent only as the raw value.
enum class AsrKey : uint8_t {
  ar_ae,
  ar_eg,
  ar_sa,
  ara_egy,
  ara_sau,
  ara_xww,
  bg_bg,
  ca_es,
  cat_esp,
  ces_cze,
  cmn_chn,
  cmn_hans_cn,
  cmn_hant_tw,
  cmn_twn,
  cs_cz,
  da_dk,
  dan_dnk,
  de_de,
  deu_deu,
  el_gr,
  ell_grc,
  en_au,
  en_gb,
  en_us,
  eng_aus,
  eng_gbr,
  eng_usa,
  es_es,
  es_mx,
  es_us,
  fa_fa,
  fi_fi,
  fin_fin,
  fr_ca,
  fr_fr,
  fra_can,
  fra_fra,
  gl_es,
  he_il,
  heb_isr,
  hi_in,
  hin_ind,
  hr_hr,
  hrv_hrv,
  hu_hu,
  hun_hun,
  id_id,
  ind_idn,
  is_is,
  it_it,
  ita_ita,
  ja_jp,
  jpn_jpn,
  ko_kr,
  kor_kor,
  lt_lt,
  ms_my,
  nb_no,
  nl_nl,
  nld_nld,
  nor_nor,
  pl_pl,
  pol_pol,
  por_bra,
  por_prt,
  pt_br,
  pt_pt,
  ro_ro,
  ron_rou,
  ru_ru,
  rus_rus,
  sk_sk,
  sl_si,
  slk_svk,
  spa_esp,
  spa_usa,
  spa_xla,
  sr_rs,
  sv_se,
  swe_swe,
  th_th,
  tha_tha,
  tr_tr,
  tur_tur,
  uk_ua,
  ukr_ukr,
  vi_vn,
  vie_vnm,
  yue_chn,
  yue_hant_hk,
  zh_cn,
  zh_hk,
  zh_tw,
  zlm_mys,
  zu_za,
};

template <>
inline constexpr std::size_t caseCount<AsrKey> = 95;

std::string_view rawValue(AsrKey value);
// The case identifier ("en-US" is en_us), as a printed case shows it.
std::string_view caseName(AsrKey value);
template <>
std::optional<AsrKey> fromString<AsrKey>(std::string_view text);
template <>
std::span<const AsrKey> allCases<AsrKey>();

// JSON: the raw value as a text; decoding any other text fails with the
// data-corrupted DecodingError.
void to_json(nlohmann::json& out, AsrKey value);
void from_json(const nlohmann::json& in, AsrKey& value);

}  // namespace translationkit

template <>
struct std::hash<translationkit::AsrKey> : translationkit::RawValueHash<translationkit::AsrKey> {};
