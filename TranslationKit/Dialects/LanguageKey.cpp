/*
 * Gives each language key its raw value, its case name and its three-letter code from a single
 * compile-time table. Lookups by key index the table with the enum value, so a new language needs
 * its enumerator, its row at the same position and a matching caseCount. Parsing goes the other
 * way and searches by text, and JSON uses the raw value. The table is constant, so the functions
 * share no changing state and need no order of calls.
 */
#include "TranslationKit/Dialects/LanguageKey.h"

#include "TranslationKit/Dialects/detail/RawValueJson.h"
#include "TranslationKit/Dialects/detail/RawValueTable.h"

namespace translationkit {
namespace {

// The three columns are written out because none follows from another: "zh-CN" has the case name
// "zh_cn", "is" has "is_", and "iw" has the code heb.
struct Row {
  std::string_view rawValue;
  std::string_view caseName;
  // Not unique: zh-CN and zh-TW both carry chi, so a three-letter code does not lead back to a
  // single key.
  Iso6392Code code;
};

// One row per case, in declaration order.
// clang-format off
constexpr detail::RawValueTable<LanguageKey, Row, caseCount<LanguageKey>> kTable({{
    {"af", "af", Iso6392Code::afr},
    {"ar", "ar", Iso6392Code::ara},
    {"auto", "auto", Iso6392Code::auto_},
    {"az", "az", Iso6392Code::aze},
    {"be", "be", Iso6392Code::bel},
    {"bg", "bg", Iso6392Code::bul},
    {"bn", "bn", Iso6392Code::ben},
    {"bs", "bs", Iso6392Code::bos},
    {"ca", "ca", Iso6392Code::cat},
    {"ceb", "ceb", Iso6392Code::ceb},
    {"cs", "cs", Iso6392Code::ces},
    {"cy", "cy", Iso6392Code::cym},
    {"da", "da", Iso6392Code::dan},
    {"de", "de", Iso6392Code::deu},
    {"el", "el", Iso6392Code::grk},
    {"en", "en", Iso6392Code::eng},
    {"eo", "eo", Iso6392Code::epo},
    {"es", "es", Iso6392Code::spa},
    {"et", "et", Iso6392Code::est},
    {"eu", "eu", Iso6392Code::eus},
    {"fa", "fa", Iso6392Code::fas},
    {"fi", "fi", Iso6392Code::fin},
    {"fr", "fr", Iso6392Code::fre},
    {"ga", "ga", Iso6392Code::gle},
    {"gd", "gd", Iso6392Code::gla},
    {"gl", "gl", Iso6392Code::glg},
    {"gu", "gu", Iso6392Code::guj},
    {"ha", "ha", Iso6392Code::hau},
    {"hi", "hi", Iso6392Code::hin},
    {"hmn", "hmn", Iso6392Code::hmn},
    {"hr", "hr", Iso6392Code::hrv},
    {"ht", "ht", Iso6392Code::hat},
    {"hu", "hu", Iso6392Code::hun},
    {"hy", "hy", Iso6392Code::hye},
    {"id", "id", Iso6392Code::ind},
    {"ig", "ig", Iso6392Code::ibo},
    {"is", "is_", Iso6392Code::isl},
    {"it", "it", Iso6392Code::ita},
    {"iw", "iw", Iso6392Code::heb},
    {"ja", "ja", Iso6392Code::jpn},
    {"jw", "jw", Iso6392Code::jav},
    {"ka", "ka", Iso6392Code::kat},
    {"kk", "kk", Iso6392Code::kaz},
    {"km", "km", Iso6392Code::khm},
    {"kn", "kn", Iso6392Code::kan},
    {"ko", "ko", Iso6392Code::kor},
    {"la", "la", Iso6392Code::lat},
    {"lo", "lo", Iso6392Code::lao},
    {"lt", "lt", Iso6392Code::lit},
    {"lv", "lv", Iso6392Code::lav},
    {"mg", "mg", Iso6392Code::mlg},
    {"mi", "mi", Iso6392Code::mri},
    {"mk", "mk", Iso6392Code::mkd},
    {"ml", "ml", Iso6392Code::mal},
    {"mn", "mn", Iso6392Code::mon},
    {"mr", "mr", Iso6392Code::mar},
    {"ms", "ms", Iso6392Code::msa},
    {"mt", "mt", Iso6392Code::mlt},
    {"my", "my", Iso6392Code::mya},
    {"ne", "ne", Iso6392Code::nep},
    {"nl", "nl", Iso6392Code::nld},
    {"no", "no", Iso6392Code::nor},
    {"ny", "ny", Iso6392Code::nya},
    {"pa", "pa", Iso6392Code::pan},
    {"pl", "pl", Iso6392Code::pol},
    {"pt", "pt", Iso6392Code::por},
    {"ro", "ro", Iso6392Code::ron},
    {"ru", "ru", Iso6392Code::rus},
    {"si", "si", Iso6392Code::sin},
    {"sk", "sk", Iso6392Code::slk},
    {"sl", "sl", Iso6392Code::slv},
    {"so", "so", Iso6392Code::som},
    {"sq", "sq", Iso6392Code::sqi},
    {"sr", "sr", Iso6392Code::srp},
    {"st", "st", Iso6392Code::sot},
    {"su", "su", Iso6392Code::sun},
    {"sv", "sv", Iso6392Code::swe},
    {"sw", "sw", Iso6392Code::swa},
    {"ta", "ta", Iso6392Code::tam},
    {"te", "te", Iso6392Code::tel},
    {"tg", "tg", Iso6392Code::tgk},
    {"th", "th", Iso6392Code::tha},
    {"tl", "tl", Iso6392Code::fil},
    {"tr", "tr", Iso6392Code::tur},
    {"uk", "uk", Iso6392Code::ukr},
    {"ur", "ur", Iso6392Code::urd},
    {"uz", "uz", Iso6392Code::uzb},
    {"vi", "vi", Iso6392Code::vie},
    {"yi", "yi", Iso6392Code::yid},
    {"yo", "yo", Iso6392Code::yor},
    {"zh-CN", "zh_cn", Iso6392Code::chi},
    {"zh-TW", "zh_tw", Iso6392Code::chi},
    {"zu", "zu", Iso6392Code::zul}
}});
// clang-format on
static_assert(kTable.isWellFormed());

}  // namespace

// The view points at a string literal in the table, so it stays valid for the whole run and
// callers need not copy it.
std::string_view rawValue(LanguageKey value) { return kTable.rawValue(value); }

// For printing and test data, not for storage: zh_tw gives "zh_tw" here but "zh-TW" as its raw
// value.
std::string_view caseName(LanguageKey value) { return kTable[value].caseName; }

// The inverse of rawValue: "zh-TW" gives zh_tw. Unknown text gives an empty optional and no
// default language.
template <>
std::optional<LanguageKey> fromString<LanguageKey>(std::string_view text) {
  return kTable.find(text);
}

template <>
std::span<const LanguageKey> allCases<LanguageKey>() {
  return kTable.cases();
}

// Writes the text and not the enum number, so adding a language in the middle of the enum leaves
// stored data readable.
void to_json(nlohmann::json& out, LanguageKey value) { out = rawValue(value); }

// The result arrives through `value`. The last argument is the type's name as plain text and has
// to be kept in step by hand.
void from_json(const nlohmann::json& in, LanguageKey& value) {
  detail::readRawValue(in, value, "LanguageKey");
}

// Each row has a code, so no optional is needed: de gives deu, and auto_ gives Iso6392Code::auto_
// instead of failing. The script or region is lost for Chinese, where both keys give chi.
Iso6392Code threeLetterCode(LanguageKey key) { return kTable[key].code; }

}  // namespace translationkit
