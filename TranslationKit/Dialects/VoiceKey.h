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

// A text-to-speech voice by name. Whether it is a platform voice or one of
// the online speech service is told by the Voice entry that carries it; a
// platform voice is matched by its display name, which is the raw value.
//
// Equal and hashed by raw value; stored and sent only as the raw value.
enum class VoiceKey : uint8_t {
  alex,
  alice,
  alice_ml,
  allison,
  alva,
  amelie,
  angelica,
  anna,
  martin,
  gordon,
  martha,
  marie,
  anna_ml,
  audrey,
  audrey_ml,
  aurelie,
  ava,
  carmela,
  carmit,
  catarina,
  cem,
  chantal,
  claire,
  damayanti,
  daniel,
  ewa,
  federica,
  felipe,
  fred,
  henrik,
  ida,
  ioana,
  iveta,
  joana,
  joaquim,
  jordi,
  jorge,
  juan,
  kanya,
  karen,
  kate,
  katya,
  klara,
  krzysztof,
  kyoko,
  laila,
  laura,
  lee,
  lekha,
  luca,
  luciana,
  maged,
  magnus,
  mariska,
  marisol,
  markus,
  mei_jia,
  melina,
  milena,
  daria,
  lesya,
  miren,
  monica,
  montserrat,
  narisa,
  neel,
  nicky,
  nicolas,
  nikos,
  nora,
  oliver,
  onni,
  oskar,
  otoya,
  paola,
  paulina,
  petra_ml,
  samantha,
  sara,
  satu,
  serena,
  simona,
  sin_ji,
  sora,
  susan,
  tarik,
  thomas,
  tian_tian,
  ting_ting,
  tom,
  victoria,
  xander,
  yannick,
  yelda,
  yu_shu,
  yuna,
  yuri,
  zoe,
  zosia,
  zuzana,
  arabicmale,
  auenglishfemale,
  brportuguesefemale,
  cafrenchfemale,
  cafrenchmale,
  chchinesefemale,
  chchinesemale,
  cy_female,
  eurcatalanfemale,
  eurczechfemale,
  eurdanishfemale,
  eurdutchfemale,
  eurfinnishfemale,
  eurfinnishmale,
  eurfrenchfemale,
  eurfrenchmale,
  eurgermanfemale,
  eurgermanmale,
  eurgreekfemale,
  euritalianfemale,
  euritalianmale,
  eurnorwegianfemale,
  eurpolishfemale,
  eurportuguesefemale,
  eurportuguesemale,
  eurspanishfemale,
  eurspanishmale,
  eurturkishfemale,
  eurturkishmale,
  hkchinesefemale,
  huhungarianfemale,
  is_female,
  is_male,
  jpjapanesefemale,
  jpjapanesemale,
  krkoreanfemale,
  krkoreanmale,
  pl_male,
  rurussianfemale,
  rurussianmale,
  swswedishfemale,
  twchinesefemale,
  ukenglishfemale,
  ukenglishmale,
  usenglishfemale,
  usenglishmale,
  usspanishfemale,
  usspanishmale,
  helena,
  catherine,
  arthur,
  moira,
  rishi,
  aaron,
  tessa,
  daniel_fr,
  hattori,
  O_ren,
  ellen,
  Li_mu,
};

template <>
inline constexpr std::size_t caseCount<VoiceKey> = 160;

std::string_view rawValue(VoiceKey value);
// The case identifier ("en-US" is en_us), as a printed case shows it.
std::string_view caseName(VoiceKey value);
template <>
std::optional<VoiceKey> fromString<VoiceKey>(std::string_view text);
template <>
std::span<const VoiceKey> allCases<VoiceKey>();

// JSON: the raw value as a text; decoding any other text fails with the
// data-corrupted DecodingError.
void to_json(nlohmann::json& out, VoiceKey value);
void from_json(const nlohmann::json& in, VoiceKey& value);

// The platform speech-synthesis identifier of a platform voice; absent for
// the voices of the online speech service.
std::optional<std::string_view> appleIdentifier(VoiceKey key);

}  // namespace translationkit

template <>
struct std::hash<translationkit::VoiceKey>
    : translationkit::RawValueHash<translationkit::VoiceKey> {};
