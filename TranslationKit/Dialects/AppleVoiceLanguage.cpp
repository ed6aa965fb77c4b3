/*
 * Translates between the AppleVoiceLanguage cases, their tags and their printed identifiers
 * through one constexpr table that the functions below only forward to. A case picks its row by
 * position and the table is sized by caseCount, so a new case needs the same place in the enum and
 * in the rows, and a count raised by one.
 */
#include "TranslationKit/Dialects/AppleVoiceLanguage.h"

#include "TranslationKit/Dialects/detail/RawValueTable.h"

namespace translationkit {
namespace {

// Both strings are stored because neither follows from the other by rule: "cs-CZ" goes with cs_cz,
// but "bg-BG" with bg_BG.
struct Row {
  std::string_view rawValue;
  std::string_view caseName;
};

// One row per case, in declaration order.
// clang-format off
constexpr detail::RawValueTable<AppleVoiceLanguage, Row, caseCount<AppleVoiceLanguage>> kTable({{
    {"ar-SA", "ar_sa"},
    {"bg-BG", "bg_BG"},
    {"cs-CZ", "cs_cz"},
    {"da-DK", "da_dk"},
    {"de-DE", "de_de"},
    {"el-GR", "el_gr"},
    {"en-AU", "en_au"},
    {"en-GB", "en_gb"},
    {"en-US", "en_us"},
    {"es-ES", "es_es"},
    {"es-MX", "es_mx"},
    {"fi-FI", "fi_fi"},
    {"fr-CA", "fr_ca"},
    {"fr-FR", "fr_fr"},
    {"he-IL", "he_il"},
    {"hi-IN", "hi_in"},
    {"hu-HU", "hu_hu"},
    {"id-ID", "id_id"},
    {"it-IT", "it_it"},
    {"ja-JP", "ja_jp"},
    {"ko-KR", "ko_kr"},
    {"nl-NL", "nl_nl"},
    {"no-NO", "no_no"},
    {"pl-PL", "pl_pl"},
    {"pt-BR", "pt_br"},
    {"pt-PT", "pt_pt"},
    {"ro-RO", "ro_ro"},
    {"ru-RU", "ru_ru"},
    {"sk-SK", "sk_sk"},
    {"sv-SE", "sv_se"},
    {"th-TH", "th_th"},
    {"tr-TR", "tr_tr"},
    {"uk- UA", "uk_ua"},
    {"zh-CN", "zh_cn"},
    {"zh-HK", "zh_hk"},
    {"zh-TW", "zh_tw"}
}});
// clang-format on
static_assert(kTable.isWellFormed());

}  // namespace

std::string_view rawValue(AppleVoiceLanguage value) { return kTable.rawValue(value); }

std::string_view caseName(AppleVoiceLanguage value) { return kTable[value].caseName; }

template <>
std::optional<AppleVoiceLanguage> fromString<AppleVoiceLanguage>(std::string_view text) {
  // No row holds "uk-UA" without the blank, so that spelling has no case here.
  return kTable.find(text);
}

template <>
std::span<const AppleVoiceLanguage> allCases<AppleVoiceLanguage>() {
  return kTable.cases();
}

}  // namespace translationkit
