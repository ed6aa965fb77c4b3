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

// Three-letter language codes, bibliographic and terminological forms mixed
// as the services expect them (Greek is "grk", French "fre").
//
// Equal and hashed by raw value; stored and sent only as the raw value.
enum class Iso6392Code : uint8_t {
  afr,
  ara,
  auto_,
  aze,
  bel,
  ben,
  bos,
  bul,
  cat,
  ceb,
  ces,
  chi,
  cym,
  dan,
  deu,
  eng,
  epo,
  est,
  eus,
  fas,
  fil,
  fin,
  fre,
  gla,
  gle,
  glg,
  grk,
  guj,
  hat,
  hau,
  heb,
  hin,
  hmn,
  hrv,
  hun,
  hye,
  ibo,
  ind,
  isl,
  ita,
  jav,
  jpn,
  kan,
  kat,
  kaz,
  khm,
  kor,
  lao,
  lat,
  lav,
  lit,
  mal,
  mar,
  mkd,
  mlg,
  mlt,
  mon,
  mri,
  msa,
  mya,
  nep,
  nld,
  nor,
  nya,
  pan,
  pol,
  por,
  ron,
  rus,
  sin,
  slk,
  slv,
  som,
  sot,
  spa,
  sqi,
  srp,
  sun,
  swa,
  swe,
  tam,
  tel,
  tgk,
  tha,
  tur,
  ukr,
  urd,
  uzb,
  vie,
  yid,
  yor,
  zul,
};

template <>
inline constexpr std::size_t caseCount<Iso6392Code> = 92;

std::string_view rawValue(Iso6392Code value);
// The case identifier ("en-US" is en_us), as a printed case shows it.
std::string_view caseName(Iso6392Code value);
template <>
std::optional<Iso6392Code> fromString<Iso6392Code>(std::string_view text);
template <>
std::span<const Iso6392Code> allCases<Iso6392Code>();

// JSON: the raw value as a text; decoding any other text fails with the
// data-corrupted DecodingError.
void to_json(nlohmann::json& out, Iso6392Code value);
void from_json(const nlohmann::json& in, Iso6392Code& value);

// The code shown to users: "esp" for Spanish, otherwise the raw value.
std::string_view localizedCode(Iso6392Code code);

}  // namespace translationkit

template <>
struct std::hash<translationkit::Iso6392Code>
    : translationkit::RawValueHash<translationkit::Iso6392Code> {};
