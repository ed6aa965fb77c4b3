/*
 * Ties every voice key to its stored text, its identifier-style name and, for some voices, the
 * platform's own voice identifier. All three sit in one constexpr table, whose rows follow the
 * enum's declaration order. Going from a key, the functions pick its row and return one column;
 * going from text, fromString searches the table for the key. The JSON conversions rest on the
 * same raw values, so stored documents and lookups share one spelling. A new voice needs an
 * enumerator and a row at the same position, or later keys would answer with a neighbour's data.
 */
#include "TranslationKit/Dialects/VoiceKey.h"

#include "TranslationKit/Dialects/detail/RawValueJson.h"
#include "TranslationKit/Dialects/detail/RawValueTable.h"

namespace translationkit {
namespace {

// Rows are filled by position and all three columns have the same type, so swapping two texts in a
// row still compiles. The views point at string literals, which live as long as the program, so
// the functions below can hand them out without copying.
struct Row {
  // The spelling that is stored and looked up, accents and hyphens included. Changing one makes
  // JSON written earlier unreadable for that voice.
  std::string_view rawValue;
  // Usually the raw value in lower case, without accents and with "-" turned into "_": "Mei-Jia"
  // gives "mei_jia" and "Mónica" gives "monica". "O-ren" and "Li-mu" keep their capital, as
  // "O_ren" and "Li_mu".
  std::string_view caseName;
  // Kept as its own column because it cannot be worked out from the name: "Alice" has
  // "com.apple.ttsbundle.Alice-compact", while "Martha" has
  // "com.apple.ttsbundle.siri_female_en-GB_compact".
  std::string_view appleIdentifier;  // empty: none
};

// One row per case, in declaration order.
// clang-format off
constexpr detail::RawValueTable<VoiceKey, Row, caseCount<VoiceKey>> kTable({{
    {"Alex", "alex", "com.apple.speech.voice.Alex"},
    {"Alice", "alice", "com.apple.ttsbundle.Alice-compact"},
    {"Alice-ML", "alice_ml", ""},
    {"Allison", "allison", ""},
    {"Alva", "alva", "com.apple.ttsbundle.Alva-compact"},
    {"Amélie", "amelie", "com.apple.ttsbundle.Amelie-compact"},
    {"Angelica", "angelica", ""},
    {"Anna", "anna", "com.apple.ttsbundle.Anna-compact"},
    {"Martin", "martin", "com.apple.ttsbundle.siri_Martin_de-DE_compact"},
    {"Gordon", "gordon", "com.apple.ttsbundle.siri_Gordon_en-AU_compact"},
    {"Martha", "martha", "com.apple.ttsbundle.siri_female_en-GB_compact"},
    {"Marie", "marie", "com.apple.ttsbundle.siri_Marie_fr-FR_compact"},
    {"Anna-ML", "anna_ml", ""},
    {"Audrey", "audrey", ""},
    {"Audrey-ML", "audrey_ml", ""},
    {"Aurelie", "aurelie", ""},
    {"Ava", "ava", ""},
    {"Carmela", "carmela", ""},
    {"Carmit", "carmit", "com.apple.ttsbundle.Carmit-compact"},
    {"Catarina", "catarina", ""},
    {"Cem", "cem", ""},
    {"Chantal", "chantal", ""},
    {"Claire", "claire", ""},
    {"Damayanti", "damayanti", "com.apple.ttsbundle.Damayanti-compact"},
    {"Daniel", "daniel", "com.apple.ttsbundle.Daniel-compact"},
    {"Ewa", "ewa", ""},
    {"Federica", "federica", ""},
    {"Felipe", "felipe", ""},
    {"Fred", "fred", "com.apple.speech.synthesis.voice.Fred"},
    {"Henrik", "henrik", ""},
    {"Ida", "ida", ""},
    {"Ioana", "ioana", "com.apple.ttsbundle.Ioana-compact"},
    {"Iveta", "iveta", ""},
    {"Joana", "joana", "com.apple.ttsbundle.Joana-compact"},
    {"Joaquim", "joaquim", ""},
    {"Jordi", "jordi", ""},
    {"Jorge", "jorge", ""},
    {"Juan", "juan", ""},
    {"Kanya", "kanya", "com.apple.ttsbundle.Kanya-compact"},
    {"Karen", "karen", "com.apple.ttsbundle.Karen-compact"},
    {"Kate", "kate", ""},
    {"Katya", "katya", ""},
    {"Klara", "klara", ""},
    {"Krzysztof", "krzysztof", ""},
    {"Kyoko", "kyoko", "com.apple.ttsbundle.Kyoko-compact"},
    {"Laila", "laila", ""},
    {"Laura", "laura", "com.apple.ttsbundle.Laura-compact"},
    {"Lee", "lee", ""},
    {"Lekha", "lekha", "com.apple.ttsbundle.Lekha-compact"},
    {"Luca", "luca", ""},
    {"Luciana", "luciana", "com.apple.ttsbundle.Luciana-compact"},
    {"Maged", "maged", "com.apple.ttsbundle.Maged-compact"},
    {"Magnus", "magnus", ""},
    {"Mariska", "mariska", "com.apple.ttsbundle.Mariska-compact"},
    {"Marisol", "marisol", ""},
    {"Markus", "markus", ""},
    {"Mei-Jia", "mei_jia", "com.apple.ttsbundle.Mei-Jia-compact"},
    {"Melina", "melina", "com.apple.ttsbundle.Melina-compact"},
    {"Milena", "milena", "com.apple.ttsbundle.Milena-compact"},
    {"Daria", "daria", "com.apple.voice.compact.bg-BG.Daria"},
    {"Lesya", "lesya", "com.apple.voice.compact.uk-UA.Lesya"},
    {"Miren", "miren", ""},
    {"Mónica", "monica", "com.apple.ttsbundle.Monica-compact"},
    {"Montserrat", "montserrat", ""},
    {"Narisa", "narisa", ""},
    {"Neel", "neel", ""},
    {"Nicky", "nicky", "com.apple.ttsbundle.siri_female_en-US_compact"},
    {"Nicolas", "nicolas", ""},
    {"Nikos", "nikos", ""},
    {"Nora", "nora", "com.apple.ttsbundle.Nora-compact"},
    {"Oliver", "oliver", ""},
    {"Onni", "onni", ""},
    {"Oskar", "oskar", ""},
    {"Otoya", "otoya", ""},
    {"Paola", "paola", ""},
    {"Paulina", "paulina", "com.apple.ttsbundle.Paulina-compact"},
    {"Petra-ML", "petra_ml", ""},
    {"Samantha", "samantha", "com.apple.ttsbundle.Samantha-compact"},
    {"Sara", "sara", "com.apple.ttsbundle.Sara-compact"},
    {"Satu", "satu", "com.apple.ttsbundle.Satu-compact"},
    {"Serena", "serena", ""},
    {"Simona", "simona", ""},
    {"Sin-Ji", "sin_ji", "com.apple.ttsbundle.Sin-Ji-compact"},
    {"Sora", "sora", ""},
    {"Susan", "susan", ""},
    {"Tarik", "tarik", ""},
    {"Thomas", "thomas", "com.apple.ttsbundle.Thomas-compact"},
    {"Tian-Tian", "tian_tian", ""},
    {"Ting-Ting", "ting_ting", "com.apple.ttsbundle.Ting-Ting-compact"},
    {"Tom", "tom", ""},
    {"Victoria", "victoria", ""},
    {"Xander", "xander", "com.apple.ttsbundle.Xander-compact"},
    {"Yannick", "yannick", ""},
    {"Yelda", "yelda", "com.apple.ttsbundle.Yelda-compact"},
    {"Yu-shu", "yu_shu", "com.apple.ttsbundle.siri_Yu-shu_zh-CN_compact"},
    {"Yuna", "yuna", "com.apple.ttsbundle.Yuna-compact"},
    {"Yuri", "yuri", ""},
    {"Zoe", "zoe", ""},
    {"Zosia", "zosia", "com.apple.ttsbundle.Zosia-compact"},
    {"Zuzana", "zuzana", "com.apple.ttsbundle.Zuzana-compact"},
    {"arabicmale", "arabicmale", ""},
    {"auenglishfemale", "auenglishfemale", ""},
    {"brportuguesefemale", "brportuguesefemale", ""},
    {"cafrenchfemale", "cafrenchfemale", ""},
    {"cafrenchmale", "cafrenchmale", ""},
    {"chchinesefemale", "chchinesefemale", ""},
    {"chchinesemale", "chchinesemale", ""},
    {"cy-female", "cy_female", ""},
    {"eurcatalanfemale", "eurcatalanfemale", ""},
    {"eurczechfemale", "eurczechfemale", ""},
    {"eurdanishfemale", "eurdanishfemale", ""},
    {"eurdutchfemale", "eurdutchfemale", ""},
    {"eurfinnishfemale", "eurfinnishfemale", ""},
    {"eurfinnishmale", "eurfinnishmale", ""},
    {"eurfrenchfemale", "eurfrenchfemale", ""},
    {"eurfrenchmale", "eurfrenchmale", ""},
    {"eurgermanfemale", "eurgermanfemale", ""},
    {"eurgermanmale", "eurgermanmale", ""},
    {"eurgreekfemale", "eurgreekfemale", ""},
    {"euritalianfemale", "euritalianfemale", ""},
    {"euritalianmale", "euritalianmale", ""},
    {"eurnorwegianfemale", "eurnorwegianfemale", ""},
    {"eurpolishfemale", "eurpolishfemale", ""},
    {"eurportuguesefemale", "eurportuguesefemale", ""},
    {"eurportuguesemale", "eurportuguesemale", ""},
    {"eurspanishfemale", "eurspanishfemale", ""},
    {"eurspanishmale", "eurspanishmale", ""},
    {"eurturkishfemale", "eurturkishfemale", ""},
    {"eurturkishmale", "eurturkishmale", ""},
    {"hkchinesefemale", "hkchinesefemale", ""},
    {"huhungarianfemale", "huhungarianfemale", ""},
    {"is-female", "is_female", ""},
    {"is-male", "is_male", ""},
    {"jpjapanesefemale", "jpjapanesefemale", ""},
    {"jpjapanesemale", "jpjapanesemale", ""},
    {"krkoreanfemale", "krkoreanfemale", ""},
    {"krkoreanmale", "krkoreanmale", ""},
    {"pl-male", "pl_male", ""},
    {"rurussianfemale", "rurussianfemale", ""},
    {"rurussianmale", "rurussianmale", ""},
    {"swswedishfemale", "swswedishfemale", ""},
    {"twchinesefemale", "twchinesefemale", ""},
    {"ukenglishfemale", "ukenglishfemale", ""},
    {"ukenglishmale", "ukenglishmale", ""},
    {"usenglishfemale", "usenglishfemale", ""},
    {"usenglishmale", "usenglishmale", ""},
    {"usspanishfemale", "usspanishfemale", ""},
    {"usspanishmale", "usspanishmale", ""},
    {"Helena", "helena", "com.apple.ttsbundle.siri_Helena_de-DE_compact"},
    {"Catherine", "catherine", "com.apple.ttsbundle.siri_Catherine_en-AU_compact"},
    {"Arthur", "arthur", "com.apple.ttsbundle.siri_Arthur_en-GB_compact"},
    {"Moira", "moira", "com.apple.ttsbundle.Moira-compact"},
    {"Rishi", "rishi", "com.apple.ttsbundle.Rishi-compact"},
    {"Aaron", "aaron", "com.apple.ttsbundle.siri_Aaron_en-US_compact"},
    {"Tessa", "tessa", "com.apple.ttsbundle.Tessa-compact"},
    {"Daniel-fr", "daniel_fr", "com.apple.ttsbundle.siri_Daniel_fr-FR_compact"},
    {"Hattori", "hattori", "com.apple.ttsbundle.siri_Hattori_ja-JP_compact"},
    {"O-ren", "O_ren", "com.apple.ttsbundle.siri_O-ren_ja-JP_compact"},
    {"Ellen", "ellen", "com.apple.ttsbundle.Ellen-compact"},
    {"Li-mu", "Li_mu", "com.apple.ttsbundle.siri_Li-mu_zh-CN_compact"}
}});
// clang-format on
static_assert(kTable.isWellFormed());

}  // namespace

// Also the source of the JSON text below, so a change here reaches stored data as well as lookups.
std::string_view rawValue(VoiceKey value) { return kTable.rawValue(value); }

// Not a form to store or read back: fromString searches raw values, so "alice_ml" finds nothing
// while "Alice-ML" does.
std::string_view caseName(VoiceKey value) { return kTable[value].caseName; }

// The way back from rawValue. The spelling has to match in accent and letter case, so "Amélie"
// gives amelie but "Amelie" gives no value; callers must handle the empty result for texts from
// outside.
template <>
std::optional<VoiceKey> fromString<VoiceKey>(std::string_view text) {
  return kTable.find(text);
}

// A view of the table's own list of keys, in declaration order, so iterating it allocates nothing.
template <>
std::span<const VoiceKey> allCases<VoiceKey>() {
  return kTable.cases();
}

// The JSON library finds this function and from_json by argument-dependent lookup, so both must
// stay in the key's namespace. Without them it would write an enum as its number, and stored
// documents would then depend on declaration order. The JSON value keeps its own copy of the text.
void to_json(nlohmann::json& out, VoiceKey value) { out = rawValue(value); }

// Leaves both the lookup and the error handling to the shared helper; the type name is passed
// along as text, so it has to be changed by hand if the enum is renamed.
void from_json(const nlohmann::json& in, VoiceKey& value) {
  detail::readRawValue(in, value, "VoiceKey");
}

// Looks up the platform voice for a key, for example "com.apple.speech.synthesis.voice.Fred" for
// fred. Many keys, such as usenglishfemale, have none, so a caller must be ready for an empty
// result.
std::optional<std::string_view> appleIdentifier(VoiceKey key) {
  const std::string_view identifier = kTable[key].appleIdentifier;
  // Turns the table's marker for "none" into a missing value, so callers test the optional and
  // never receive an empty identifier.
  if (identifier.empty()) return std::nullopt;
  return identifier;
}

}  // namespace translationkit
