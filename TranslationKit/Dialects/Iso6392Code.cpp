/*
 * Converts the three-letter language codes to and from text by means of one table that is fixed at
 * compile time. Going from a case to its text indexes that table with the enum value, so the rows
 * must follow the order of the enum declaration. Going from text to a case searches the table, and
 * JSON carries the raw value. The code shown to users is kept apart from this and differs from the
 * raw value for Spanish.
 */
#include "TranslationKit/Dialects/Iso6392Code.h"

#include "TranslationKit/Dialects/detail/RawValueJson.h"
#include "TranslationKit/Dialects/detail/RawValueTable.h"

namespace translationkit {
namespace {

// The case name is a column of its own because it cannot be taken from the enumerator: auto_ is
// listed as "auto".
struct Row {
  std::string_view rawValue;
  std::string_view caseName;
};

// One row per case, in declaration order.
// clang-format off
constexpr detail::RawValueTable<Iso6392Code, Row, caseCount<Iso6392Code>> kTable({{
    {"afr", "afr"},
    {"ara", "ara"},
    {"auto", "auto"},
    {"aze", "aze"},
    {"bel", "bel"},
    {"ben", "ben"},
    {"bos", "bos"},
    {"bul", "bul"},
    {"cat", "cat"},
    {"ceb", "ceb"},
    {"ces", "ces"},
    {"chi", "chi"},
    {"cym", "cym"},
    {"dan", "dan"},
    {"deu", "deu"},
    {"eng", "eng"},
    {"epo", "epo"},
    {"est", "est"},
    {"eus", "eus"},
    {"fas", "fas"},
    {"fil", "fil"},
    {"fin", "fin"},
    {"fre", "fre"},
    {"gla", "gla"},
    {"gle", "gle"},
    {"glg", "glg"},
    {"grk", "grk"},
    {"guj", "guj"},
    {"hat", "hat"},
    {"hau", "hau"},
    {"heb", "heb"},
    {"hin", "hin"},
    {"hmn", "hmn"},
    {"hrv", "hrv"},
    {"hun", "hun"},
    {"hye", "hye"},
    {"ibo", "ibo"},
    {"ind", "ind"},
    {"isl", "isl"},
    {"ita", "ita"},
    {"jav", "jav"},
    {"jpn", "jpn"},
    {"kan", "kan"},
    {"kat", "kat"},
    {"kaz", "kaz"},
    {"khm", "khm"},
    {"kor", "kor"},
    {"lao", "lao"},
    {"lat", "lat"},
    {"lav", "lav"},
    {"lit", "lit"},
    {"mal", "mal"},
    {"mar", "mar"},
    {"mkd", "mkd"},
    {"mlg", "mlg"},
    {"mlt", "mlt"},
    {"mon", "mon"},
    {"mri", "mri"},
    {"msa", "msa"},
    {"mya", "mya"},
    {"nep", "nep"},
    {"nld", "nld"},
    {"nor", "nor"},
    {"nya", "nya"},
    {"pan", "pan"},
    {"pol", "pol"},
    {"por", "por"},
    {"ron", "ron"},
    {"rus", "rus"},
    {"sin", "sin"},
    {"slk", "slk"},
    {"slv", "slv"},
    {"som", "som"},
    {"sot", "sot"},
    {"spa", "spa"},
    {"sqi", "sqi"},
    {"srp", "srp"},
    {"sun", "sun"},
    {"swa", "swa"},
    {"swe", "swe"},
    {"tam", "tam"},
    {"tel", "tel"},
    {"tgk", "tgk"},
    {"tha", "tha"},
    {"tur", "tur"},
    {"ukr", "ukr"},
    {"urd", "urd"},
    {"uzb", "uzb"},
    {"vie", "vie"},
    {"yid", "yid"},
    {"yor", "yor"},
    {"zul", "zul"}
}});
// clang-format on
static_assert(kTable.isWellFormed());

}  // namespace

std::string_view rawValue(Iso6392Code value) { return kTable.rawValue(value); }

std::string_view caseName(Iso6392Code value) { return kTable[value].caseName; }

// Text that matches no row gives an empty optional, so callers have to check before using the
// result.
template <>
std::optional<Iso6392Code> fromString<Iso6392Code>(std::string_view text) {
  return kTable.find(text);
}

template <>
std::span<const Iso6392Code> allCases<Iso6392Code>() {
  return kTable.cases();
}

void to_json(nlohmann::json& out, Iso6392Code value) { out = rawValue(value); }

// The type name is passed as plain text, so renaming the enum does not update it.
void from_json(const nlohmann::json& in, Iso6392Code& value) {
  detail::readRawValue(in, value, "Iso6392Code");
}

// For display only. "esp" is not in the table, so this result must not be stored or passed to
// fromString: spa is shown as "esp" but read and written as "spa", while deu is "deu" in both.
std::string_view localizedCode(Iso6392Code code) {
  return code == Iso6392Code::spa ? "esp" : rawValue(code);
}

}  // namespace translationkit
