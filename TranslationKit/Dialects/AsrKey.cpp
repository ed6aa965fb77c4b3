/*
 * Ties each AsrKey to its locale tag and its printed identifier in one constexpr table, and
 * carries keys in and out of JSON as the tag. Since the tag and not the enum number is written, a
 * case may be inserted in the middle without changing the meaning of existing JSON. Its row must
 * then go to the same position in the table, and caseCount, which sizes the table, must rise by
 * one.
 */
#include "TranslationKit/Dialects/AsrKey.h"

#include "TranslationKit/Dialects/detail/RawValueJson.h"
#include "TranslationKit/Dialects/detail/RawValueTable.h"

namespace translationkit {
namespace {

struct Row {
  // The two forms of one locale are separate rows, such as "en-US" and "eng-USA"; nothing here
  // turns one into the other.
  std::string_view rawValue;
  // C++ enumerators carry no name at run time, so the spelling is kept as text.
  std::string_view caseName;
};

// One row per case, in declaration order.
// clang-format off
constexpr detail::RawValueTable<AsrKey, Row, caseCount<AsrKey>> kTable({{
    {"ar-AE", "ar_ae"},
    {"ar-EG", "ar_eg"},
    {"ar-SA", "ar_sa"},
    {"ara-EGY", "ara_egy"},
    {"ara-SAU", "ara_sau"},
    {"ara-XWW", "ara_xww"},
    {"bg-BG", "bg_bg"},
    {"ca-ES", "ca_es"},
    {"cat-ESP", "cat_esp"},
    {"ces-CZE", "ces_cze"},
    {"cmn-CHN", "cmn_chn"},
    {"cmn-Hans-CN", "cmn_hans_cn"},
    {"cmn-Hant-TW", "cmn_hant_tw"},
    {"cmn-TWN", "cmn_twn"},
    {"cs-CZ", "cs_cz"},
    {"da-DK", "da_dk"},
    {"dan-DNK", "dan_dnk"},
    {"de-DE", "de_de"},
    {"deu-DEU", "deu_deu"},
    {"el-GR", "el_gr"},
    {"ell-GRC", "ell_grc"},
    {"en-AU", "en_au"},
    {"en-GB", "en_gb"},
    {"en-US", "en_us"},
    {"eng-AUS", "eng_aus"},
    {"eng-GBR", "eng_gbr"},
    {"eng-USA", "eng_usa"},
    {"es-ES", "es_es"},
    {"es-MX", "es_mx"},
    {"es-US", "es_us"},
    {"fa-FA", "fa_fa"},
    {"fi-FI", "fi_fi"},
    {"fin-FIN", "fin_fin"},
    {"fr-CA", "fr_ca"},
    {"fr-FR", "fr_fr"},
    {"fra-CAN", "fra_can"},
    {"fra-FRA", "fra_fra"},
    {"gl-ES", "gl_es"},
    {"he-IL", "he_il"},
    {"heb-ISR", "heb_isr"},
    {"hi-IN", "hi_in"},
    {"hin-IND", "hin_ind"},
    {"hr-HR", "hr_hr"},
    {"hrv-HRV", "hrv_hrv"},
    {"hu-HU", "hu_hu"},
    {"hun-HUN", "hun_hun"},
    {"id-ID", "id_id"},
    {"ind-IDN", "ind_idn"},
    {"is-IS", "is_is"},
    {"it-IT", "it_it"},
    {"ita-ITA", "ita_ita"},
    {"ja-JP", "ja_jp"},
    {"jpn-JPN", "jpn_jpn"},
    {"ko-KR", "ko_kr"},
    {"kor-KOR", "kor_kor"},
    {"lt-LT", "lt_lt"},
    {"ms-MY", "ms_my"},
    {"nb-NO", "nb_no"},
    {"nl-NL", "nl_nl"},
    {"nld-NLD", "nld_nld"},
    {"nor-NOR", "nor_nor"},
    {"pl-PL", "pl_pl"},
    {"pol-POL", "pol_pol"},
    {"por-BRA", "por_bra"},
    {"por-PRT", "por_prt"},
    {"pt-BR", "pt_br"},
    {"pt-PT", "pt_pt"},
    {"ro-RO", "ro_ro"},
    {"ron-ROU", "ron_rou"},
    {"ru-RU", "ru_ru"},
    {"rus-RUS", "rus_rus"},
    {"sk-SK", "sk_sk"},
    {"sl-SI", "sl_si"},
    {"slk-SVK", "slk_svk"},
    {"spa-ESP", "spa_esp"},
    {"spa-USA", "spa_usa"},
    {"spa-XLA", "spa_xla"},
    {"sr-RS", "sr_rs"},
    {"sv-SE", "sv_se"},
    {"swe-SWE", "swe_swe"},
    {"th-TH", "th_th"},
    {"tha-THA", "tha_tha"},
    {"tr-TR", "tr_tr"},
    {"tur-TUR", "tur_tur"},
    {"uk-UA", "uk_ua"},
    {"ukr-UKR", "ukr_ukr"},
    {"vi-VN", "vi_vn"},
    {"vie-VNM", "vie_vnm"},
    {"yue-CHN", "yue_chn"},
    {"yue-Hant-HK", "yue_hant_hk"},
    {"zh-CN", "zh_cn"},
    {"zh-HK", "zh_hk"},
    {"zh-TW", "zh_tw"},
    {"zlm-MYS", "zlm_mys"},
    {"zu-ZA", "zu_za"}
}});
// clang-format on
static_assert(kTable.isWellFormed());

}  // namespace

std::string_view rawValue(AsrKey value) { return kTable.rawValue(value); }

// The value picks its row by position, so it has to be a declared case: the rows are numbered 0 to
// 94, and a larger number cast into the enum has none.
std::string_view caseName(AsrKey value) { return kTable[value].caseName; }

template <>
std::optional<AsrKey> fromString<AsrKey>(std::string_view text) {
  return kTable.find(text);
}

template <>
std::span<const AsrKey> allCases<AsrKey>() {
  return kTable.cases();
}

// The JSON library finds this function and from_json by argument-dependent lookup, so both have to
// stay in the namespace of AsrKey. Without them it would by default write the enum as its number.
void to_json(nlohmann::json& out, AsrKey value) { out = rawValue(value); }

void from_json(const nlohmann::json& in, AsrKey& value) {
  detail::readRawValue(in, value, "AsrKey");
}

}  // namespace translationkit
