/*
 * Holds what is fixed about each dialect key, its texts, language, writing direction and flag, in
 * one compile-time table and answers lookups from it. Going from key to data, the enumerator
 * selects a row and one column is returned; going from text to key, the table is searched. The
 * JSON functions sit on top of the same raw values, so stored and sent data depend on that column.
 * Nothing here changes at run time, so the functions can be called in any order.
 */
#include "TranslationKit/Dialects/DialectKey.h"

#include "TranslationKit/Dialects/detail/RawValueJson.h"
#include "TranslationKit/Dialects/detail/RawValueTable.h"

namespace translationkit {
namespace {

// A row does not hold its DialectKey, so position alone links the two: ar_ae has the value 1 and
// its row, "ar-AE", is the second. Adding a dialect means inserting the enumerator and the row at
// the same place, raising caseCount, which sizes this table, and adding a row in DialectRows.cpp.
// The views point at string literals, which last for the whole run.
struct Row {
  // Changing one of these texts makes data written with the old text unreadable. Regional dialects
  // use a hyphen and capitals where the enumerator has an underscore, as "pt-BR" for pt_br. The
  // underscore of auto_, there because auto is a C++ keyword, and that of is_ do not appear.
  std::string_view rawValue;
  // Spelled like the enumerator, except that auto_ gives "auto", while is_ keeps its underscore.
  // DialectPair::description prints this column.
  std::string_view caseName;
  // Several dialects can share one language: en_au, en_uk and en_us all give en. Chinese is not
  // joined into one: zh_hk and zh_tw both give zh_tw, but zh_cn gives zh_cn, so a comparison by
  // language keeps zh_cn apart from the other two.
  LanguageKey language;
  // Stated per dialect and not derived from the language, so a new row has to give it; the three
  // ar rows each carry rightToLeft themselves.
  WritingDirection direction;
  // The region's flag: two regional-indicator symbols, or for a subdivision
  // the black flag, its tag letters and the cancel tag.
  std::optional<std::string_view> flag;
};

// One row per case, in declaration order.
// clang-format off
constexpr detail::RawValueTable<DialectKey, Row, caseCount<DialectKey>> kTable({{
    {"af", "af", LanguageKey::af, WritingDirection::leftToRight, {"\U0001F1E6\U0001F1EB"}},
    {"ar-AE", "ar_ae", LanguageKey::ar, WritingDirection::rightToLeft, {"\U0001F1E6\U0001F1EA"}},
    {"ar-EG", "ar_eg", LanguageKey::ar, WritingDirection::rightToLeft, {"\U0001F1EA\U0001F1EC"}},
    {"ar-SA", "ar_sa", LanguageKey::ar, WritingDirection::rightToLeft, {"\U0001F1F8\U0001F1E6"}},
    {"auto", "auto", LanguageKey::auto_, WritingDirection::leftToRight, {}},
    {"az", "az", LanguageKey::az, WritingDirection::leftToRight, {"\U0001F1E6\U0001F1FF"}},
    {"be", "be", LanguageKey::be, WritingDirection::leftToRight, {"\U0001F1E7\U0001F1FE"}},
    {"bg", "bg", LanguageKey::bg, WritingDirection::leftToRight, {"\U0001F1E7\U0001F1EC"}},
    {"bn", "bn", LanguageKey::bn, WritingDirection::leftToRight, {"\U0001F1E7\U0001F1F3"}},
    {"bs", "bs", LanguageKey::bs, WritingDirection::leftToRight, {"\U0001F1E7\U0001F1E6"}},
    {"ca", "ca", LanguageKey::ca, WritingDirection::leftToRight, {"\U0001F1E8\U0001F1E6"}},
    {"ceb", "ceb", LanguageKey::ceb, WritingDirection::leftToRight, {"\U0001F1F5\U0001F1ED"}},
    {"cs", "cs", LanguageKey::cs, WritingDirection::leftToRight, {"\U0001F1E8\U0001F1FF"}},
    {"cy", "cy", LanguageKey::cy, WritingDirection::leftToRight, {"\U0001F1E8\U0001F1FE"}},
    {"da", "da", LanguageKey::da, WritingDirection::leftToRight, {"\U0001F1E9\U0001F1F0"}},
    {"de", "de", LanguageKey::de, WritingDirection::leftToRight, {"\U0001F1E9\U0001F1EA"}},
    {"el", "el", LanguageKey::el, WritingDirection::leftToRight, {"\U0001F1EC\U0001F1F7"}},
    {"en-AU", "en_au", LanguageKey::en, WritingDirection::leftToRight, {"\U0001F1E6\U0001F1FA"}},
    {"en-UK", "en_uk", LanguageKey::en, WritingDirection::leftToRight, {"\U0001F1EC\U0001F1E7"}},
    {"en-US", "en_us", LanguageKey::en, WritingDirection::leftToRight, {"\U0001F1FA\U0001F1F8"}},
    {"eo", "eo", LanguageKey::eo, WritingDirection::leftToRight, {}},
    {"es-ES", "es_es", LanguageKey::es, WritingDirection::leftToRight, {"\U0001F1EA\U0001F1F8"}},
    {"es-MX", "es_mx", LanguageKey::es, WritingDirection::leftToRight, {"\U0001F1F2\U0001F1FD"}},
    {"es-US", "es_us", LanguageKey::es, WritingDirection::leftToRight, {"\U0001F1EA\U0001F1F8"}},
    {"et", "et", LanguageKey::et, WritingDirection::leftToRight, {"\U0001F1EA\U0001F1EA"}},
    {"eu", "eu", LanguageKey::eu, WritingDirection::leftToRight, {"\U0001F1EA\U0001F1F8"}},
    {"fa", "fa", LanguageKey::fa, WritingDirection::rightToLeft, {"\U0001F1EE\U0001F1F7"}},
    {"fi", "fi", LanguageKey::fi, WritingDirection::leftToRight, {"\U0001F1EB\U0001F1EE"}},
    {"fr-CA", "fr_ca", LanguageKey::fr, WritingDirection::leftToRight, {"\U0001F1EB\U0001F1F7"}},
    {"fr-FR", "fr_fr", LanguageKey::fr, WritingDirection::leftToRight, {"\U0001F1EB\U0001F1F7"}},
    {"ga", "ga", LanguageKey::ga, WritingDirection::leftToRight, {"\U0001F1EE\U0001F1EA"}},
    {"gd", "gd", LanguageKey::gd, WritingDirection::leftToRight, {"\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F"}},
    {"gl", "gl", LanguageKey::gl, WritingDirection::leftToRight, {"\U0001F1EC\U0001F1F1"}},
    {"gu", "gu", LanguageKey::gu, WritingDirection::leftToRight, {"\U0001F1EE\U0001F1F3"}},
    {"ha", "ha", LanguageKey::ha, WritingDirection::leftToRight, {"\U0001F1F3\U0001F1EA"}},
    {"hi", "hi", LanguageKey::hi, WritingDirection::leftToRight, {"\U0001F1EE\U0001F1F3"}},
    {"hmn", "hmn", LanguageKey::hmn, WritingDirection::leftToRight, {}},
    {"hr", "hr", LanguageKey::hr, WritingDirection::leftToRight, {"\U0001F1ED\U0001F1F7"}},
    {"ht", "ht", LanguageKey::ht, WritingDirection::leftToRight, {"\U0001F1ED\U0001F1F9"}},
    {"hu", "hu", LanguageKey::hu, WritingDirection::leftToRight, {"\U0001F1ED\U0001F1FA"}},
    {"hy", "hy", LanguageKey::hy, WritingDirection::leftToRight, {"\U0001F1E6\U0001F1F2"}},
    {"id", "id", LanguageKey::id, WritingDirection::leftToRight, {"\U0001F1EE\U0001F1E9"}},
    {"ig", "ig", LanguageKey::ig, WritingDirection::leftToRight, {"\U0001F1F3\U0001F1EC"}},
    {"is", "is_", LanguageKey::is_, WritingDirection::leftToRight, {"\U0001F1EE\U0001F1F8"}},
    {"it", "it", LanguageKey::it, WritingDirection::leftToRight, {"\U0001F1EE\U0001F1F9"}},
    {"iw", "iw", LanguageKey::iw, WritingDirection::rightToLeft, {"\U0001F1EE\U0001F1F1"}},
    {"ja", "ja", LanguageKey::ja, WritingDirection::leftToRight, {"\U0001F1EF\U0001F1F5"}},
    {"jw", "jw", LanguageKey::jw, WritingDirection::leftToRight, {"\U0001F1EE\U0001F1E9"}},
    {"ka", "ka", LanguageKey::ka, WritingDirection::leftToRight, {"\U0001F1EC\U0001F1EA"}},
    {"kk", "kk", LanguageKey::kk, WritingDirection::leftToRight, {"\U0001F1F0\U0001F1FF"}},
    {"km", "km", LanguageKey::km, WritingDirection::leftToRight, {"\U0001F1F0\U0001F1F2"}},
    {"kn", "kn", LanguageKey::kn, WritingDirection::leftToRight, {"\U0001F1EE\U0001F1F3"}},
    {"ko", "ko", LanguageKey::ko, WritingDirection::leftToRight, {"\U0001F1F0\U0001F1F7"}},
    {"la", "la", LanguageKey::la, WritingDirection::leftToRight, {"\U0001F1F1\U0001F1E6"}},
    {"lo", "lo", LanguageKey::lo, WritingDirection::leftToRight, {"\U0001F1F1\U0001F1E6"}},
    {"lt", "lt", LanguageKey::lt, WritingDirection::leftToRight, {"\U0001F1F1\U0001F1F9"}},
    {"lv", "lv", LanguageKey::lv, WritingDirection::leftToRight, {"\U0001F1F1\U0001F1FB"}},
    {"mg", "mg", LanguageKey::mg, WritingDirection::leftToRight, {"\U0001F1F2\U0001F1EC"}},
    {"mi", "mi", LanguageKey::mi, WritingDirection::leftToRight, {"\U0001F1F3\U0001F1FF"}},
    {"mk", "mk", LanguageKey::mk, WritingDirection::leftToRight, {"\U0001F1F2\U0001F1F0"}},
    {"ml", "ml", LanguageKey::ml, WritingDirection::leftToRight, {"\U0001F1F2\U0001F1F1"}},
    {"mn", "mn", LanguageKey::mn, WritingDirection::leftToRight, {"\U0001F1F2\U0001F1F3"}},
    {"mr", "mr", LanguageKey::mr, WritingDirection::leftToRight, {"\U0001F1EE\U0001F1F3"}},
    {"ms", "ms", LanguageKey::ms, WritingDirection::leftToRight, {"\U0001F1F2\U0001F1F8"}},
    {"mt", "mt", LanguageKey::mt, WritingDirection::leftToRight, {"\U0001F1F2\U0001F1F9"}},
    {"my", "my", LanguageKey::my, WritingDirection::leftToRight, {"\U0001F1F2\U0001F1FE"}},
    {"ne", "ne", LanguageKey::ne, WritingDirection::leftToRight, {"\U0001F1F3\U0001F1EA"}},
    {"nl", "nl", LanguageKey::nl, WritingDirection::leftToRight, {"\U0001F1F3\U0001F1F1"}},
    {"no", "no", LanguageKey::no, WritingDirection::leftToRight, {"\U0001F1F3\U0001F1F4"}},
    {"ny", "ny", LanguageKey::ny, WritingDirection::leftToRight, {"\U0001F1FF\U0001F1F2"}},
    {"pa", "pa", LanguageKey::pa, WritingDirection::leftToRight, {"\U0001F1EE\U0001F1F3"}},
    {"pl", "pl", LanguageKey::pl, WritingDirection::leftToRight, {"\U0001F1F5\U0001F1F1"}},
    {"pt-BR", "pt_br", LanguageKey::pt, WritingDirection::leftToRight, {"\U0001F1E7\U0001F1F7"}},
    {"pt-PT", "pt_pt", LanguageKey::pt, WritingDirection::leftToRight, {"\U0001F1F5\U0001F1F9"}},
    {"ro", "ro", LanguageKey::ro, WritingDirection::leftToRight, {"\U0001F1F7\U0001F1F4"}},
    {"ru", "ru", LanguageKey::ru, WritingDirection::leftToRight, {"\U0001F1F7\U0001F1FA"}},
    {"si", "si", LanguageKey::si, WritingDirection::leftToRight, {"\U0001F1F8\U0001F1EE"}},
    {"sk", "sk", LanguageKey::sk, WritingDirection::leftToRight, {"\U0001F1F8\U0001F1F0"}},
    {"sl", "sl", LanguageKey::sl, WritingDirection::leftToRight, {"\U0001F1F8\U0001F1EE"}},
    {"so", "so", LanguageKey::so, WritingDirection::leftToRight, {"\U0001F1F8\U0001F1F4"}},
    {"sq", "sq", LanguageKey::sq, WritingDirection::leftToRight, {"\U0001F1E6\U0001F1F1"}},
    {"sr", "sr", LanguageKey::sr, WritingDirection::leftToRight, {"\U0001F1F7\U0001F1F8"}},
    {"st", "st", LanguageKey::st, WritingDirection::leftToRight, {"\U0001F1F1\U0001F1F8"}},
    {"su", "su", LanguageKey::su, WritingDirection::leftToRight, {"\U0001F1EE\U0001F1E9"}},
    {"sv", "sv", LanguageKey::sv, WritingDirection::leftToRight, {"\U0001F1F8\U0001F1EA"}},
    {"sw", "sw", LanguageKey::sw, WritingDirection::leftToRight, {"\U0001F1F9\U0001F1FF"}},
    {"ta", "ta", LanguageKey::ta, WritingDirection::leftToRight, {"\U0001F1EE\U0001F1E9"}},
    {"te", "te", LanguageKey::te, WritingDirection::leftToRight, {"\U0001F1EE\U0001F1E9"}},
    {"tg", "tg", LanguageKey::tg, WritingDirection::leftToRight, {"\U0001F1F9\U0001F1EC"}},
    {"th", "th", LanguageKey::th, WritingDirection::leftToRight, {"\U0001F1F9\U0001F1ED"}},
    {"tl", "tl", LanguageKey::tl, WritingDirection::leftToRight, {"\U0001F1F5\U0001F1ED"}},
    {"tr", "tr", LanguageKey::tr, WritingDirection::leftToRight, {"\U0001F1F9\U0001F1F7"}},
    {"uk", "uk", LanguageKey::uk, WritingDirection::leftToRight, {"\U0001F1FA\U0001F1E6"}},
    {"ur", "ur", LanguageKey::ur, WritingDirection::leftToRight, {"\U0001F1F5\U0001F1F0"}},
    {"uz", "uz", LanguageKey::uz, WritingDirection::leftToRight, {"\U0001F1FA\U0001F1FF"}},
    {"vi", "vi", LanguageKey::vi, WritingDirection::leftToRight, {"\U0001F1FB\U0001F1F3"}},
    {"yi", "yi", LanguageKey::yi, WritingDirection::rightToLeft, {"\U0001F1EE\U0001F1F1"}},
    {"yo", "yo", LanguageKey::yo, WritingDirection::leftToRight, {"\U0001F1F3\U0001F1EA"}},
    {"zh-CN", "zh_cn", LanguageKey::zh_cn, WritingDirection::leftToRight, {"\U0001F1E8\U0001F1F3"}},
    {"zh-HK", "zh_hk", LanguageKey::zh_tw, WritingDirection::leftToRight, {"\U0001F1ED\U0001F1F0"}},
    {"zh-TW", "zh_tw", LanguageKey::zh_tw, WritingDirection::leftToRight, {"\U0001F1F9\U0001F1FC"}},
    {"zu", "zu", LanguageKey::zu, WritingDirection::leftToRight, {"\U0001F1FF\U0001F1FC"}}
}});
// clang-format on
static_assert(kTable.isWellFormed());

}  // namespace

// The view refers to static text, so it stays valid after the call and a caller may keep it
// without copying.
std::string_view rawValue(DialectKey value) { return kTable.rawValue(value); }

// Meant for reading by people, not for storage: en_us gives "en_us" here but "en-US" from
// rawValue, and rawValue is the form that the JSON functions exchange.
std::string_view caseName(DialectKey value) { return kTable[value].caseName; }

// Specialises a shared template, so generic code can choose the enum by its template argument. An
// unknown text gives an empty optional and does not fall back to auto_; a caller that wants a
// default has to pick it.
template <>
std::optional<DialectKey> fromString<DialectKey>(std::string_view text) {
  return kTable.find(text);
}

// The result is a view and not a copy, so passing it around is cheap. auto_ has a row like the
// real languages, so code that lists only those has to skip it.
template <>
std::span<const DialectKey> allCases<DialectKey>() {
  return kTable.cases();
}

// The JSON library finds this function by argument-dependent lookup, so it has to stay in the
// namespace of DialectKey. It writes a string such as "zh-CN". Without it the library's default
// for enums would write the number, and stored data would change meaning as soon as a case was
// inserted.
void to_json(nlohmann::json& out, DialectKey value) { out = rawValue(value); }

// Completes the round trip: the text that to_json writes for a key is read back as that key. A
// failure is an exception and not a default value, so a caller that must live with unknown texts
// has to catch it.
void from_json(const nlohmann::json& in, DialectKey& value) {
  detail::readRawValue(in, value, "DialectKey");
}

// Many dialects to one language, so there is no single way back: es stands for es_es, es_mx and
// es_us. The priorities in DialectRows.cpp rank the dialects within such a group.
LanguageKey languageKey(DialectKey key) { return kTable[key].language; }

// auto_ gets an answer too, leftToRight, although its language is not known yet, so callers need
// no special case for it.
WritingDirection writingDirection(DialectKey key) { return kTable[key].direction; }

// The number of code points differs, two for de and seven for gd, so treat the view as one piece
// of text and do not cut it to a fixed length. A flag does not identify a dialect either: es_es
// and eu have the same one.
std::optional<std::string_view> flagIcon(DialectKey key) { return kTable[key].flag; }

}  // namespace translationkit
