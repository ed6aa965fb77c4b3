/*
 * Turns a compile-time list of dialects into the DialectTable used for lookups. Small constexpr
 * helpers keep the rows short: they pack features into one byte, bundle recogniser keys and make
 * voices. At run time buildDialectTable walks the rows in order, unpacks the compact columns into
 * containers and constructs a Dialect from each row. The rows only point at the voice arrays, so
 * those have to keep static storage. The rows themselves never change, and each call builds a
 * fresh table for the interface language it is given.
 */
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "TranslationKit/Dialects/DialectTable.h"

// The built-in dialects: per dialect its priority among the dialects of its
// language, its features, its recognition keys and its voices in order of
// preference. Everything else about a row is derived from its key when the
// row is built.

namespace translationkit {
namespace {

using enum DialectFeature;
using enum Voice::Gender;

using FeatureBits = uint8_t;

// Sets one bit per feature, numbered by the enumerator's value: text is 0 and lens is 7, so
// features(text, lens) is 1 | 128 = 129. Order and repeats make no difference. A call without
// arguments does not compile, because a fold over | has no value for an empty list, so a row names
// at least one feature.
template <typename... F>
constexpr FeatureBits features(F... list) {
  // The shifts are done in unsigned int and the result is then narrowed to a byte. Eight features
  // fill that byte exactly. A ninth would give 1 << 8 = 256, which the explicit cast cuts to 0
  // without a warning, so FeatureBits has to be widened before DialectFeature grows.
  return static_cast<FeatureBits>(((1u << static_cast<unsigned>(list)) | ...));
}

// Every recognised dialect has the platform recogniser and the online
// service; some also have offline recognition.
struct Recognition {
  // Dialects may share this key: ar_sa, ar_ae and ar_eg all use AsrKey::ar_sa here and differ only
  // in the online key.
  AsrKey apple;
  // Follows a naming of its own, deu_deu where the platform key is de_de. Some regions cannot be
  // guessed, such as ara_xww for ar_ae or spa_xla for es_mx, so the key is written out in each
  // row.
  AsrKey online;
  // Often the key of a sister dialect: en_uk and en_au use en_us, fr_ca uses fr_fr, and the three
  // es dialects use es_es. When it is empty, recognitionMap adds no offline entry.
  std::optional<AsrKey> offline;
};

// Returns an optional so that a row can hold either this call or noRecognition in the same column.
// The rows it, pt_pt and pt_br leave out the third argument although they have the offline
// feature, so that feature does not tell whether offline recognition exists.
constexpr std::optional<Recognition> recognition(AsrKey apple, AsrKey online,
                                                 std::optional<AsrKey> offline = std::nullopt) {
  return Recognition{apple, online, offline};
}
// An empty optional and not a Recognition with blank keys, so recognitionMap can pass the absence
// on. In the rows below it appears exactly where the voice feature is missing; change the two
// together.
constexpr std::optional<Recognition> noRecognition;

// The language is an argument of its own because it can differ from the dialect that lists the
// voice: kCaVoices holds es_es voices, and kArAeVoices holds one with ar_sa.
constexpr Voice apple(VoiceKey key, Voice::Gender gender, AppleVoiceLanguage language) {
  return Voice{key, gender, Voice::Provider::apple(language)};
}
// Takes no language, so the same voice can stand unchanged in the lists of several dialects, as
// alex and alice do. Keys are also reused between providers: laila appears under both in
// kArSaVoices, so it takes key and provider together to tell two voices apart.
constexpr Voice quorvex(VoiceKey key, Voice::Gender gender) {
  return Voice{key, gender, Voice::Provider::quorvex()};
}
// Absent voices differ from an empty list: buildDialectTable passes on an empty optional, not an
// empty vector. The rows hr and ms use this and still have recognition, so voices and recognition
// are set independently.
constexpr std::optional<std::span<const Voice>> noVoices;

// One dialect in a form that can be constexpr; the vectors and maps are made only in
// buildDialectTable. Each row carries its key, so the rows need not follow the enum: ar_sa comes
// before ar_ae here but after ar_eg there. Never index them by a DialectKey value. Each key needs
// one row, and the number of rows is compared with caseCount at compile time.
struct Row {
  DialectKey key;
  // Compares dialects of one language only; a language with a single dialect has 0. It is separate
  // from the order of the rows: en_us stands first among the en rows with 1, followed by en_uk
  // with 0 and en_au with 2.
  int64_t priority;
  // Built by features and read back by featureList. For ar_sa, the features text, web, voice and
  // phrasebook give 1 + 2 + 8 + 32 = 43.
  FeatureBits features;
  std::optional<Recognition> recognition;
  // Points at one of the arrays below without owning it. Those arrays last for the whole run; a
  // span over a temporary list would be left dangling.
  std::optional<std::span<const Voice>> voices;
};

// clang-format off
constexpr Voice kArSaVoices[] = {
    quorvex(VoiceKey::laila, female),
    apple(VoiceKey::maged, male, AppleVoiceLanguage::ar_sa),
    apple(VoiceKey::tarik, male, AppleVoiceLanguage::ar_sa),
    apple(VoiceKey::laila, female, AppleVoiceLanguage::ar_sa),
    quorvex(VoiceKey::arabicmale, male),
    quorvex(VoiceKey::maged, male),
    quorvex(VoiceKey::tarik, male),
};
// The ar_sa list without its apple voices tarik and laila. The apple voice maged remains and keeps
// the language ar_sa.
constexpr Voice kArAeVoices[] = {
    quorvex(VoiceKey::laila, female),
    apple(VoiceKey::maged, male, AppleVoiceLanguage::ar_sa),
    quorvex(VoiceKey::arabicmale, male),
    quorvex(VoiceKey::maged, male),
    quorvex(VoiceKey::tarik, male),
};
// Has the same entries as kArAeVoices in the same order. The arrays are separate, so a change to
// one dialect does not reach the other.
constexpr Voice kArEgVoices[] = {
    quorvex(VoiceKey::laila, female),
    apple(VoiceKey::maged, male, AppleVoiceLanguage::ar_sa),
    quorvex(VoiceKey::arabicmale, male),
    quorvex(VoiceKey::maged, male),
    quorvex(VoiceKey::tarik, male),
};
// The row for bg has these voices but no recognition, so text can be spoken in it while speech
// cannot be recognised.
constexpr Voice kBgVoices[] = {
    apple(VoiceKey::daria, female, AppleVoiceLanguage::bg_BG),
    quorvex(VoiceKey::alice, female),
};
// The same pair, alex before alice, also serves gu, kn, ml, pa, ta, te and vi. The order counts as
// preference, so the male voice comes first in all of them.
constexpr Voice kBnVoices[] = {
    quorvex(VoiceKey::alex, male),
    quorvex(VoiceKey::alice, female),
};
// The three apple voices are those of kEsEsVoices in the same order, with the language es_es. The
// quorvex voices after them are not shared with es_es.
constexpr Voice kCaVoices[] = {
    apple(VoiceKey::monica, female, AppleVoiceLanguage::es_es),
    apple(VoiceKey::marisol, female, AppleVoiceLanguage::es_es),
    apple(VoiceKey::jorge, male, AppleVoiceLanguage::es_es),
    quorvex(VoiceKey::eurcatalanfemale, female),
    quorvex(VoiceKey::montserrat, female),
    quorvex(VoiceKey::jordi, male),
};
constexpr Voice kCsVoices[] = {
    apple(VoiceKey::zuzana, female, AppleVoiceLanguage::cs_cz),
    apple(VoiceKey::iveta, female, AppleVoiceLanguage::cs_cz),
    quorvex(VoiceKey::eurczechfemale, female),
    quorvex(VoiceKey::iveta, female),
    quorvex(VoiceKey::zuzana, female),
};
constexpr Voice kCyVoices[] = {
    quorvex(VoiceKey::cy_female, female),
};
constexpr Voice kDaVoices[] = {
    apple(VoiceKey::sara, female, AppleVoiceLanguage::da_dk),
    apple(VoiceKey::magnus, female, AppleVoiceLanguage::da_dk),
    quorvex(VoiceKey::eurdanishfemale, female),
    quorvex(VoiceKey::ida, female),
    quorvex(VoiceKey::magnus, male),
};
// The usual layout of the longer lists: the apple voices first, then the quorvex ones with female
// before male. After the three apple voices, eurgermanfemale is next in preference.
constexpr Voice kDeVoices[] = {
    apple(VoiceKey::anna, female, AppleVoiceLanguage::de_de),
    apple(VoiceKey::markus, male, AppleVoiceLanguage::de_de),
    apple(VoiceKey::yannick, male, AppleVoiceLanguage::de_de),
    quorvex(VoiceKey::eurgermanfemale, female),
    quorvex(VoiceKey::anna_ml, female),
    quorvex(VoiceKey::petra_ml, female),
    quorvex(VoiceKey::eurgermanmale, male),
    quorvex(VoiceKey::markus, male),
    quorvex(VoiceKey::yannick, male),
};
constexpr Voice kElVoices[] = {
    apple(VoiceKey::melina, female, AppleVoiceLanguage::el_gr),
    apple(VoiceKey::nikos, female, AppleVoiceLanguage::el_gr),
    quorvex(VoiceKey::eurgreekfemale, female),
    quorvex(VoiceKey::melina, female),
    quorvex(VoiceKey::nikos, male),
};
// The keys samantha, tom, susan and ava occur under both providers. A search from the front by key
// alone would therefore stop at the apple entry; to reach the quorvex one, the provider has to be
// compared as well.
constexpr Voice kEnUsVoices[] = {
    apple(VoiceKey::samantha, female, AppleVoiceLanguage::en_us),
    apple(VoiceKey::tom, male, AppleVoiceLanguage::en_us),
    apple(VoiceKey::susan, female, AppleVoiceLanguage::en_us),
    apple(VoiceKey::alex, male, AppleVoiceLanguage::en_us),
    apple(VoiceKey::ava, female, AppleVoiceLanguage::en_us),
    apple(VoiceKey::fred, male, AppleVoiceLanguage::en_us),
    apple(VoiceKey::nicky, female, AppleVoiceLanguage::en_us),
    apple(VoiceKey::victoria, female, AppleVoiceLanguage::en_us),
    quorvex(VoiceKey::usenglishfemale, female),
    quorvex(VoiceKey::ava, female),
    quorvex(VoiceKey::allison, female),
    quorvex(VoiceKey::samantha, female),
    quorvex(VoiceKey::susan, female),
    quorvex(VoiceKey::zoe, female),
    quorvex(VoiceKey::usenglishmale, male),
    quorvex(VoiceKey::tom, male),
};
// The quorvex voices stand on both sides of the apple block: the female ones lead and the male
// ones close the list. Grouping the list by provider would change the preferred voice from
// ukenglishfemale to daniel.
constexpr Voice kEnUkVoices[] = {
    quorvex(VoiceKey::ukenglishfemale, female),
    quorvex(VoiceKey::kate, female),
    quorvex(VoiceKey::serena, female),
    apple(VoiceKey::daniel, male, AppleVoiceLanguage::en_gb),
    apple(VoiceKey::martha, female, AppleVoiceLanguage::en_gb),
    apple(VoiceKey::oliver, male, AppleVoiceLanguage::en_gb),
    apple(VoiceKey::kate, female, AppleVoiceLanguage::en_gb),
    apple(VoiceKey::serena, female, AppleVoiceLanguage::en_gb),
    quorvex(VoiceKey::ukenglishmale, male),
    quorvex(VoiceKey::daniel, male),
    quorvex(VoiceKey::oliver, male),
};
constexpr Voice kEnAuVoices[] = {
    apple(VoiceKey::karen, female, AppleVoiceLanguage::en_au),
    apple(VoiceKey::gordon, male, AppleVoiceLanguage::en_au),
    apple(VoiceKey::lee, male, AppleVoiceLanguage::en_au),
    quorvex(VoiceKey::auenglishfemale, female),
    quorvex(VoiceKey::karen, female),
    quorvex(VoiceKey::lee, male),
};
// There is no apple voice with a language of its own here, so the es_es ones follow the two
// quorvex voices. Those two are also listed in kEsMxVoices, so their keys do not identify a
// dialect.
constexpr Voice kEsUsVoices[] = {
    quorvex(VoiceKey::usspanishfemale, female),
    quorvex(VoiceKey::usspanishmale, male),
    apple(VoiceKey::monica, female, AppleVoiceLanguage::es_es),
    apple(VoiceKey::marisol, female, AppleVoiceLanguage::es_es),
    apple(VoiceKey::jorge, male, AppleVoiceLanguage::es_es),
};
constexpr Voice kEsEsVoices[] = {
    apple(VoiceKey::monica, female, AppleVoiceLanguage::es_es),
    apple(VoiceKey::marisol, female, AppleVoiceLanguage::es_es),
    apple(VoiceKey::jorge, male, AppleVoiceLanguage::es_es),
    quorvex(VoiceKey::eurspanishfemale, female),
    quorvex(VoiceKey::monica, female),
    quorvex(VoiceKey::eurspanishmale, male),
    quorvex(VoiceKey::jorge, male),
};
constexpr Voice kEsMxVoices[] = {
    apple(VoiceKey::paulina, female, AppleVoiceLanguage::es_mx),
    apple(VoiceKey::angelica, female, AppleVoiceLanguage::es_mx),
    apple(VoiceKey::juan, male, AppleVoiceLanguage::es_mx),
    quorvex(VoiceKey::usspanishfemale, female),
    quorvex(VoiceKey::angelica, female),
    quorvex(VoiceKey::paulina, female),
    quorvex(VoiceKey::usspanishmale, male),
    quorvex(VoiceKey::juan, male),
};
constexpr Voice kEuVoices[] = {
    quorvex(VoiceKey::miren, female),
};
// Among the quorvex voices the male one precedes the female one, the reverse of kDeVoices. Gender
// can't be inferred from a position in the list.
constexpr Voice kFiVoices[] = {
    apple(VoiceKey::satu, female, AppleVoiceLanguage::fi_fi),
    quorvex(VoiceKey::eurfinnishmale, male),
    quorvex(VoiceKey::eurfinnishfemale, female),
};
// Laid out like kEnUkVoices, with quorvex female voices first, the apple block led by a male
// voice, and quorvex male voices last. The keys audrey and audrey_ml are distinct, so a search for
// one does not find the other.
constexpr Voice kFrFrVoices[] = {
    quorvex(VoiceKey::eurfrenchfemale, female),
    quorvex(VoiceKey::audrey_ml, female),
    quorvex(VoiceKey::aurelie, female),
    apple(VoiceKey::thomas, male, AppleVoiceLanguage::fr_fr),
    apple(VoiceKey::marie, female, AppleVoiceLanguage::fr_fr),
    apple(VoiceKey::audrey, female, AppleVoiceLanguage::fr_fr),
    apple(VoiceKey::aurelie, female, AppleVoiceLanguage::fr_fr),
    quorvex(VoiceKey::eurfrenchmale, male),
    quorvex(VoiceKey::thomas, male),
};
constexpr Voice kFrCaVoices[] = {
    apple(VoiceKey::amelie, female, AppleVoiceLanguage::fr_ca),
    apple(VoiceKey::chantal, female, AppleVoiceLanguage::fr_ca),
    apple(VoiceKey::nicolas, male, AppleVoiceLanguage::fr_ca),
    quorvex(VoiceKey::cafrenchfemale, female),
    quorvex(VoiceKey::amelie, female),
    quorvex(VoiceKey::chantal, female),
    quorvex(VoiceKey::cafrenchmale, male),
    quorvex(VoiceKey::nicolas, male),
};
constexpr Voice kGlVoices[] = {
    quorvex(VoiceKey::carmela, female),
};
constexpr Voice kGuVoices[] = {
    quorvex(VoiceKey::alex, male),
    quorvex(VoiceKey::alice, female),
};
constexpr Voice kHiVoices[] = {
    apple(VoiceKey::lekha, female, AppleVoiceLanguage::hi_in),
    apple(VoiceKey::neel, female, AppleVoiceLanguage::hi_in),
    quorvex(VoiceKey::lekha, female),
};
constexpr Voice kHuVoices[] = {
    apple(VoiceKey::mariska, female, AppleVoiceLanguage::hu_hu),
    quorvex(VoiceKey::huhungarianfemale, female),
    quorvex(VoiceKey::mariska, female),
};
constexpr Voice kIdVoices[] = {
    apple(VoiceKey::damayanti, female, AppleVoiceLanguage::id_id),
    quorvex(VoiceKey::damayanti, female),
};
constexpr Voice kIsVoices[] = {
    quorvex(VoiceKey::is_female, female),
    quorvex(VoiceKey::is_male, male),
};
// Here alice is an apple voice with the language it_it, and the quorvex entry is named alice_ml.
// The quorvex voice with the plain key alice belongs to other lists, such as kBnVoices.
constexpr Voice kItVoices[] = {
    apple(VoiceKey::alice, female, AppleVoiceLanguage::it_it),
    apple(VoiceKey::federica, female, AppleVoiceLanguage::it_it),
    apple(VoiceKey::luca, male, AppleVoiceLanguage::it_it),
    quorvex(VoiceKey::euritalianfemale, female),
    quorvex(VoiceKey::paola, female),
    quorvex(VoiceKey::federica, female),
    quorvex(VoiceKey::alice_ml, female),
    quorvex(VoiceKey::euritalianmale, male),
    quorvex(VoiceKey::luca, male),
};
// The voice language is he_il although the dialect key is iw, and the row's platform recogniser
// key is he_il too. Do not build provider names from the dialect key.
constexpr Voice kIwVoices[] = {
    apple(VoiceKey::carmit, female, AppleVoiceLanguage::he_il),
    quorvex(VoiceKey::carmit, female),
};
constexpr Voice kJaVoices[] = {
    apple(VoiceKey::kyoko, female, AppleVoiceLanguage::ja_jp),
    apple(VoiceKey::otoya, male, AppleVoiceLanguage::ja_jp),
    quorvex(VoiceKey::jpjapanesefemale, female),
    quorvex(VoiceKey::kyoko, female),
    quorvex(VoiceKey::jpjapanesemale, male),
    quorvex(VoiceKey::otoya, male),
};
constexpr Voice kKnVoices[] = {
    quorvex(VoiceKey::alex, male),
    quorvex(VoiceKey::alice, female),
};
constexpr Voice kKoVoices[] = {
    apple(VoiceKey::yuna, female, AppleVoiceLanguage::ko_kr),
    apple(VoiceKey::sora, female, AppleVoiceLanguage::ko_kr),
    quorvex(VoiceKey::krkoreanfemale, female),
    quorvex(VoiceKey::sora, female),
    quorvex(VoiceKey::krkoreanmale, male),
};
// A single male voice, while kCyVoices and kEuVoices hold a single female one. Code that asks for
// a gender must be ready to find none.
constexpr Voice kLvVoices[] = {
    quorvex(VoiceKey::alex, male),
};
constexpr Voice kMlVoices[] = {
    quorvex(VoiceKey::alex, male),
    quorvex(VoiceKey::alice, female),
};
constexpr Voice kMrVoices[] = {
    quorvex(VoiceKey::alice, female),
};
// Two quorvex female voices come before the apple block, and xander appears under both providers,
// with the apple entry first.
constexpr Voice kNlVoices[] = {
    quorvex(VoiceKey::eurdutchfemale, female),
    quorvex(VoiceKey::claire, female),
    apple(VoiceKey::xander, male, AppleVoiceLanguage::nl_nl),
    apple(VoiceKey::claire, female, AppleVoiceLanguage::nl_nl),
    quorvex(VoiceKey::xander, male),
};
// The voices use no_no, but the platform recogniser key in the row for no is nb_no. The two enums
// are named independently, so one cannot be copied into the other.
constexpr Voice kNoVoices[] = {
    apple(VoiceKey::nora, female, AppleVoiceLanguage::no_no),
    apple(VoiceKey::henrik, male, AppleVoiceLanguage::no_no),
    quorvex(VoiceKey::eurnorwegianfemale, female),
    quorvex(VoiceKey::nora, female),
    quorvex(VoiceKey::henrik, male),
};
constexpr Voice kPaVoices[] = {
    quorvex(VoiceKey::alex, male),
    quorvex(VoiceKey::alice, female),
};
constexpr Voice kPlVoices[] = {
    apple(VoiceKey::zosia, female, AppleVoiceLanguage::pl_pl),
    apple(VoiceKey::ewa, female, AppleVoiceLanguage::pl_pl),
    apple(VoiceKey::krzysztof, male, AppleVoiceLanguage::pl_pl),
    quorvex(VoiceKey::eurpolishfemale, female),
    quorvex(VoiceKey::ewa, female),
    quorvex(VoiceKey::zosia, female),
    quorvex(VoiceKey::pl_male, male),
};
constexpr Voice kPtPtVoices[] = {
    apple(VoiceKey::joana, female, AppleVoiceLanguage::pt_pt),
    apple(VoiceKey::catarina, female, AppleVoiceLanguage::pt_pt),
    apple(VoiceKey::joaquim, male, AppleVoiceLanguage::pt_pt),
    quorvex(VoiceKey::eurportuguesefemale, female),
    quorvex(VoiceKey::catarina, female),
    quorvex(VoiceKey::joana, female),
    quorvex(VoiceKey::eurportuguesemale, male),
};
constexpr Voice kPtBrVoices[] = {
    apple(VoiceKey::luciana, female, AppleVoiceLanguage::pt_br),
    apple(VoiceKey::felipe, male, AppleVoiceLanguage::pt_br),
    quorvex(VoiceKey::brportuguesefemale, female),
    quorvex(VoiceKey::luciana, female),
    quorvex(VoiceKey::felipe, male),
};
constexpr Voice kRoVoices[] = {
    apple(VoiceKey::ioana, female, AppleVoiceLanguage::ro_ro),
    quorvex(VoiceKey::simona, female),
    quorvex(VoiceKey::ioana, female),
};
constexpr Voice kRuVoices[] = {
    apple(VoiceKey::milena, female, AppleVoiceLanguage::ru_ru),
    apple(VoiceKey::katya, female, AppleVoiceLanguage::ru_ru),
    apple(VoiceKey::yuri, male, AppleVoiceLanguage::ru_ru),
    quorvex(VoiceKey::rurussianfemale, female),
    quorvex(VoiceKey::katya, female),
    quorvex(VoiceKey::milena, female),
    quorvex(VoiceKey::rurussianmale, male),
    quorvex(VoiceKey::yuri, male),
};
constexpr Voice kSkVoices[] = {
    apple(VoiceKey::laura, female, AppleVoiceLanguage::sk_sk),
    quorvex(VoiceKey::laura, female),
};
constexpr Voice kSvVoices[] = {
    apple(VoiceKey::alva, female, AppleVoiceLanguage::sv_se),
    apple(VoiceKey::klara, female, AppleVoiceLanguage::sv_se),
    apple(VoiceKey::oskar, male, AppleVoiceLanguage::sv_se),
    quorvex(VoiceKey::swswedishfemale, female),
    quorvex(VoiceKey::alva, female),
    quorvex(VoiceKey::oskar, male),
};
constexpr Voice kTaVoices[] = {
    quorvex(VoiceKey::alex, male),
    quorvex(VoiceKey::alice, female),
};
constexpr Voice kTeVoices[] = {
    quorvex(VoiceKey::alex, male),
    quorvex(VoiceKey::alice, female),
};
constexpr Voice kThVoices[] = {
    apple(VoiceKey::kanya, female, AppleVoiceLanguage::th_th),
    apple(VoiceKey::narisa, female, AppleVoiceLanguage::th_th),
    quorvex(VoiceKey::kanya, female),
    quorvex(VoiceKey::narisa, female),
};
constexpr Voice kTrVoices[] = {
    apple(VoiceKey::yelda, female, AppleVoiceLanguage::tr_tr),
    apple(VoiceKey::cem, male, AppleVoiceLanguage::tr_tr),
    quorvex(VoiceKey::eurturkishfemale, female),
    quorvex(VoiceKey::yelda, female),
    quorvex(VoiceKey::eurturkishmale, male),
    quorvex(VoiceKey::cem, male),
};
// The dialect key uk goes with the voice language uk_ua. It has nothing to do with en_uk, whose
// apple voices use en_gb.
constexpr Voice kUkVoices[] = {
    apple(VoiceKey::lesya, female, AppleVoiceLanguage::uk_ua),
    quorvex(VoiceKey::alice, female),
};
constexpr Voice kViVoices[] = {
    quorvex(VoiceKey::alex, male),
    quorvex(VoiceKey::alice, female),
};
constexpr Voice kZhCnVoices[] = {
    apple(VoiceKey::ting_ting, female, AppleVoiceLanguage::zh_cn),
    apple(VoiceKey::tian_tian, female, AppleVoiceLanguage::zh_cn),
    apple(VoiceKey::yu_shu, female, AppleVoiceLanguage::zh_cn),
    quorvex(VoiceKey::chchinesefemale, female),
    quorvex(VoiceKey::tian_tian, female),
    quorvex(VoiceKey::chchinesemale, male),
};
constexpr Voice kZhTwVoices[] = {
    apple(VoiceKey::mei_jia, female, AppleVoiceLanguage::zh_tw),
    quorvex(VoiceKey::twchinesefemale, female),
    quorvex(VoiceKey::mei_jia, female),
};
// zh_hk and zh_tw map to the same language key, yet each has its own voices and recogniser keys.
// Choosing a voice by language instead of by dialect would mix them up.
constexpr Voice kZhHkVoices[] = {
    apple(VoiceKey::sin_ji, female, AppleVoiceLanguage::zh_hk),
    quorvex(VoiceKey::hkchinesefemale, female),
    quorvex(VoiceKey::sin_ji, female),
};

// In the order the table is built.
constexpr Row kRows[] = {
    {DialectKey::af, 0, features(text, lens), noRecognition, noVoices},
    {DialectKey::ar_sa, 0, features(text, web, voice, phrasebook), recognition(AsrKey::ar_sa, AsrKey::ara_sau), kArSaVoices},
    {DialectKey::ar_ae, 1, features(text, web, voice, phrasebook), recognition(AsrKey::ar_sa, AsrKey::ara_xww), kArAeVoices},
    {DialectKey::ar_eg, 2, features(text, web, voice, phrasebook), recognition(AsrKey::ar_sa, AsrKey::ara_egy), kArEgVoices},
    {DialectKey::auto_, 0, features(text), noRecognition, noVoices},
    {DialectKey::az, 0, features(text, lens), noRecognition, noVoices},
    {DialectKey::be, 0, features(text, lens), noRecognition, noVoices},
    {DialectKey::bg, 0, features(text, web, lens), noRecognition, kBgVoices},
    {DialectKey::bn, 0, features(text), noRecognition, kBnVoices},
    {DialectKey::bs, 0, features(text), noRecognition, noVoices},
    {DialectKey::ca, 0, features(text, voice, lens), recognition(AsrKey::ca_es, AsrKey::cat_esp), kCaVoices},
    {DialectKey::ceb, 0, features(text), noRecognition, noVoices},
    {DialectKey::cs, 0, features(text, web, voice, lens), recognition(AsrKey::cs_cz, AsrKey::ces_cze), kCsVoices},
    {DialectKey::cy, 0, features(text), noRecognition, kCyVoices},
    {DialectKey::da, 0, features(text, web, voice, lens), recognition(AsrKey::da_dk, AsrKey::dan_dnk), kDaVoices},
    {DialectKey::de, 0, features(text, web, offline, voice, conjugation, phrasebook, flashCards, lens), recognition(AsrKey::de_de, AsrKey::deu_deu, AsrKey::de_de), kDeVoices},
    {DialectKey::el, 0, features(text, web, voice, lens), recognition(AsrKey::el_gr, AsrKey::ell_grc), kElVoices},
    {DialectKey::en_us, 1, features(text, web, offline, voice, conjugation, phrasebook, flashCards, lens), recognition(AsrKey::en_us, AsrKey::eng_usa, AsrKey::en_us), kEnUsVoices},
    {DialectKey::en_uk, 0, features(text, web, offline, voice, conjugation, phrasebook, flashCards, lens), recognition(AsrKey::en_gb, AsrKey::eng_gbr, AsrKey::en_us), kEnUkVoices},
    {DialectKey::en_au, 2, features(text, web, offline, voice, conjugation, phrasebook, lens), recognition(AsrKey::en_au, AsrKey::eng_aus, AsrKey::en_us), kEnAuVoices},
    {DialectKey::eo, 0, features(text), noRecognition, noVoices},
    {DialectKey::es_us, 1, features(text, web, offline, voice, conjugation, phrasebook, flashCards, lens), recognition(AsrKey::es_us, AsrKey::spa_usa, AsrKey::es_es), kEsUsVoices},
    {DialectKey::es_es, 0, features(text, web, offline, voice, conjugation, phrasebook, flashCards, lens), recognition(AsrKey::es_es, AsrKey::spa_esp, AsrKey::es_es), kEsEsVoices},
    {DialectKey::es_mx, 2, features(text, web, offline, voice, conjugation, phrasebook, lens), recognition(AsrKey::es_mx, AsrKey::spa_xla, AsrKey::es_es), kEsMxVoices},
    {DialectKey::et, 0, features(text, web, lens), noRecognition, noVoices},
    {DialectKey::eu, 0, features(text), noRecognition, kEuVoices},
    {DialectKey::fa, 0, features(text), noRecognition, noVoices},
    {DialectKey::fi, 0, features(text, web, voice, lens), recognition(AsrKey::fi_fi, AsrKey::fin_fin), kFiVoices},
    {DialectKey::fr_fr, 0, features(text, web, offline, voice, conjugation, phrasebook, flashCards, lens), recognition(AsrKey::fr_fr, AsrKey::fra_fra, AsrKey::fr_fr), kFrFrVoices},
    {DialectKey::fr_ca, 1, features(text, web, offline, voice, conjugation, phrasebook, lens), recognition(AsrKey::fr_ca, AsrKey::fra_can, AsrKey::fr_fr), kFrCaVoices},
    {DialectKey::ga, 0, features(text), noRecognition, noVoices},
    {DialectKey::gd, 0, features(text), noRecognition, noVoices},
    {DialectKey::gl, 0, features(text), noRecognition, kGlVoices},
    {DialectKey::gu, 0, features(text), noRecognition, kGuVoices},
    {DialectKey::ha, 0, features(text), noRecognition, noVoices},
    {DialectKey::hi, 0, features(text, web, voice), recognition(AsrKey::hi_in, AsrKey::hin_ind), kHiVoices},
    {DialectKey::hmn, 0, features(text), noRecognition, noVoices},
    {DialectKey::hr, 0, features(text, web, voice, lens), recognition(AsrKey::hr_hr, AsrKey::hrv_hrv), noVoices},
    {DialectKey::ht, 0, features(text), noRecognition, noVoices},
    {DialectKey::hu, 0, features(text, web, voice, lens), recognition(AsrKey::hu_hu, AsrKey::hun_hun), kHuVoices},
    {DialectKey::hy, 0, features(text), noRecognition, noVoices},
    {DialectKey::id, 0, features(text, web, voice, phrasebook, lens), recognition(AsrKey::id_id, AsrKey::ind_idn), kIdVoices},
    {DialectKey::ig, 0, features(text), noRecognition, noVoices},
    {DialectKey::is_, 0, features(text, lens), noRecognition, kIsVoices},
    {DialectKey::it, 0, features(text, web, offline, voice, conjugation, phrasebook, flashCards, lens), recognition(AsrKey::it_it, AsrKey::ita_ita), kItVoices},
    {DialectKey::iw, 0, features(text, web, voice, lens), recognition(AsrKey::he_il, AsrKey::heb_isr), kIwVoices},
    {DialectKey::ja, 0, features(text, web, voice, phrasebook, flashCards, lens), recognition(AsrKey::ja_jp, AsrKey::jpn_jpn), kJaVoices},
    {DialectKey::jw, 0, features(text), noRecognition, noVoices},
    {DialectKey::ka, 0, features(text), noRecognition, noVoices},
    {DialectKey::kk, 0, features(text, lens), noRecognition, noVoices},
    {DialectKey::km, 0, features(text), noRecognition, noVoices},
    {DialectKey::kn, 0, features(text), noRecognition, kKnVoices},
    {DialectKey::ko, 0, features(text, web, voice, flashCards, lens), recognition(AsrKey::ko_kr, AsrKey::kor_kor), kKoVoices},
    {DialectKey::la, 0, features(text), noRecognition, noVoices},
    {DialectKey::lo, 0, features(text), noRecognition, noVoices},
    {DialectKey::lt, 0, features(text, web, lens), noRecognition, noVoices},
    {DialectKey::lv, 0, features(text, web, lens), noRecognition, kLvVoices},
    {DialectKey::mg, 0, features(text), noRecognition, noVoices},
    {DialectKey::mi, 0, features(text), noRecognition, noVoices},
    {DialectKey::mk, 0, features(text, lens), noRecognition, noVoices},
    {DialectKey::ml, 0, features(text), noRecognition, kMlVoices},
    {DialectKey::mn, 0, features(text, lens), noRecognition, noVoices},
    {DialectKey::mr, 0, features(text), noRecognition, kMrVoices},
    {DialectKey::ms, 0, features(text, web, voice), recognition(AsrKey::ms_my, AsrKey::zlm_mys), noVoices},
    {DialectKey::mt, 0, features(text), noRecognition, noVoices},
    {DialectKey::my, 0, features(text), noRecognition, noVoices},
    {DialectKey::ne, 0, features(text), noRecognition, noVoices},
    {DialectKey::nl, 0, features(text, web, voice, conjugation, phrasebook, flashCards, lens), recognition(AsrKey::nl_nl, AsrKey::nld_nld), kNlVoices},
    {DialectKey::no, 0, features(text, web, voice, lens), recognition(AsrKey::nb_no, AsrKey::nor_nor), kNoVoices},
    {DialectKey::ny, 0, features(text), noRecognition, noVoices},
    {DialectKey::pa, 0, features(text), noRecognition, kPaVoices},
    {DialectKey::pl, 0, features(text, web, voice, phrasebook, lens), recognition(AsrKey::pl_pl, AsrKey::pol_pol), kPlVoices},
    {DialectKey::pt_pt, 0, features(text, web, offline, voice, conjugation, phrasebook, lens), recognition(AsrKey::pt_pt, AsrKey::por_prt), kPtPtVoices},
    {DialectKey::pt_br, 1, features(text, web, offline, voice, conjugation, phrasebook, flashCards, lens), recognition(AsrKey::pt_br, AsrKey::por_bra), kPtBrVoices},
    {DialectKey::ro, 0, features(text, web, voice, phrasebook, lens), recognition(AsrKey::ro_ro, AsrKey::ron_rou), kRoVoices},
    {DialectKey::ru, 0, features(text, web, voice, phrasebook, flashCards, lens), recognition(AsrKey::ru_ru, AsrKey::rus_rus), kRuVoices},
    {DialectKey::si, 0, features(text), noRecognition, noVoices},
    {DialectKey::sk, 0, features(text, web, voice, lens), recognition(AsrKey::sk_sk, AsrKey::slk_svk), kSkVoices},
    {DialectKey::sl, 0, features(text, web, lens), noRecognition, noVoices},
    {DialectKey::so, 0, features(text), noRecognition, noVoices},
    {DialectKey::sq, 0, features(text), noRecognition, noVoices},
    {DialectKey::sr, 0, features(text, lens), noRecognition, noVoices},
    {DialectKey::st, 0, features(text), noRecognition, noVoices},
    {DialectKey::su, 0, features(text), noRecognition, noVoices},
    {DialectKey::sv, 0, features(text, web, voice, conjugation, phrasebook, flashCards, lens), recognition(AsrKey::sv_se, AsrKey::swe_swe), kSvVoices},
    {DialectKey::sw, 0, features(text), noRecognition, noVoices},
    {DialectKey::ta, 0, features(text), noRecognition, kTaVoices},
    {DialectKey::te, 0, features(text), noRecognition, kTeVoices},
    {DialectKey::tg, 0, features(text), noRecognition, noVoices},
    {DialectKey::th, 0, features(text, web, voice, phrasebook), recognition(AsrKey::th_th, AsrKey::tha_tha), kThVoices},
    {DialectKey::tl, 0, features(text, lens), noRecognition, noVoices},
    {DialectKey::tr, 0, features(text, web, voice, phrasebook, flashCards, lens), recognition(AsrKey::tr_tr, AsrKey::tur_tur), kTrVoices},
    {DialectKey::uk, 0, features(text, web, voice, lens), recognition(AsrKey::uk_ua, AsrKey::ukr_ukr), kUkVoices},
    {DialectKey::ur, 0, features(text, web), noRecognition, noVoices},
    {DialectKey::uz, 0, features(text, lens), noRecognition, noVoices},
    {DialectKey::vi, 0, features(text, web, voice, lens), recognition(AsrKey::vi_vn, AsrKey::vie_vnm), kViVoices},
    {DialectKey::yi, 0, features(text), noRecognition, noVoices},
    {DialectKey::yo, 0, features(text), noRecognition, noVoices},
    {DialectKey::zh_cn, 0, features(text, web, offline, voice, phrasebook, flashCards, lens), recognition(AsrKey::zh_cn, AsrKey::cmn_chn, AsrKey::zh_cn), kZhCnVoices},
    {DialectKey::zh_tw, 0, features(text, web, voice, phrasebook, flashCards, lens), recognition(AsrKey::zh_tw, AsrKey::cmn_twn), kZhTwVoices},
    {DialectKey::zh_hk, 0, features(text, web, voice, lens), recognition(AsrKey::zh_hk, AsrKey::yue_chn), kZhHkVoices},
    {DialectKey::zu, 0, features(text), noRecognition, noVoices},
};
// clang-format on

static_assert(std::size(kRows) == caseCount<DialectKey>);

// Undoes the packing done by features. The result follows the order of allCases and not the order
// in which a row named its features; the byte 129 gives text and lens.
std::vector<DialectFeature> featureList(FeatureBits bits) {
  std::vector<DialectFeature> list;
  // Each feature is tested with the mask that features makes for it alone, so the numbering of the
  // bits is defined in one place and the two directions cannot drift apart.
  for (DialectFeature feature : allCases<DialectFeature>())
    if (bits & features(feature)) list.push_back(feature);
  return list;
}

// Makes one entry per recognition service. The provider is both the map key and part of the Asr
// value, so an Asr taken out of the map still tells which service it belongs to. zh_cn gets three
// entries, zh_tw only two.
std::optional<AsrMap> recognitionMap(const std::optional<Recognition>& recognition) {
  // Absence stays an empty optional and does not become an empty map, so it can still be told
  // apart later. The test also has to come before the lines below, which dereference the argument.
  if (!recognition) return std::nullopt;
  // These two entries need no test of their own, because a Recognition cannot exist without both
  // keys.
  AsrMap map{{Asr::Provider::apple, {recognition->apple, Asr::Provider::apple}},
             {Asr::Provider::quorvexOnline, {recognition->online, Asr::Provider::quorvexOnline}}};
  // The offline key may name another dialect than the first two entries: en_uk gets en_gb for the
  // platform, eng_gbr online and en_us offline.
  if (recognition->offline)
    map.emplace(Asr::Provider::quorvexOffline,
                Asr{*recognition->offline, Asr::Provider::quorvexOffline});
  return map;
}

}  // namespace

// Passes interfaceLanguage unchanged to each Dialect, so the table is built for that one language.
// Another interface language needs another call, which shares no mutable state with the earlier
// one.
DialectTable buildDialectTable(std::string_view interfaceLanguage) {
  std::vector<Dialect> dialects;
  // The number of rows is known, so the vector is sized once and no dialect has to be moved while
  // it grows.
  dialects.reserve(std::size(kRows));
  for (const Row& row : kRows) {
    // Declared inside the loop, so each row starts without voices and nothing is carried over from
    // the row before.
    std::optional<std::vector<Voice>> voices;
    // Copies the static array into a vector that can be handed over. The test is needed because
    // the noVoices rows hold an empty optional, and dereferencing that is undefined behaviour.
    if (row.voices) voices.emplace(row.voices->begin(), row.voices->end());
    // The arguments are matched by position, and the three std::nullopt ones are parts for which
    // the built-in rows have no value. voices is moved from here, so it must not be read
    // afterwards in the same round.
    dialects.emplace_back(row.key, std::nullopt, std::move(voices), recognitionMap(row.recognition),
                          row.priority, std::nullopt, std::nullopt, featureList(row.features),
                          interfaceLanguage);
  }
  // The order of the rows is still intact at this point, so the table receives af, ar_sa, ar_ae
  // and so on. The vector is moved to avoid copying the dialects with their voices and maps.
  return DialectTable(std::move(dialects));
}

}  // namespace translationkit
