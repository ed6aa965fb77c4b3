// Prints two written results as compact JSON, one per line: one with every
// item present, one with every item absent, for serialiser_shape.py to check
// the key set of every object kind. Kept as .cc so that the library's source
// glob leaves this program out.
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "TranslationKit/Dialects/DialectTable.h"
#include "TranslationKit/Translation/Parsing/TextTranslationResultParser.h"

int main() {
  using namespace translationkit;
  const Dialect& de = Dialect::dialects().at(DialectKey::de);
  const Verb::Form present{
      "Präsens",
      {Verb::Modus{"Indikativ", {Verb::Conjugation("ich gehe", platform::text::ByteRange{0, 3})}}}};
  const Verb verb("gehen", de, "gehend", "gegangen", present, {present});
  const TextTranslation entry = TextTranslation::plain("Heim", de);
  const TextTranslation full(
      "wir gehen", de, TextTranslation::Gender::male(),
      std::vector<TextTranslation::VerbOccurrences>{
          {verb, {{platform::text::ByteRange{4, 9}, "c"}}}},
      "wir gehen",
      TextTranslation::Attribution{platform::net::Url::parse("https://example.com/a"),
                                   TextTranslation::Provider::externalEngineB},
      std::vector<TextTranslation::Meaning>{{TextTranslation::WordClass::noun(), "home", {entry}}},
      "thanks", TextTranslation::Footer::rating, TextTranslation::Alternatives{true, {}});
  std::cout << TextTranslationResultParser::serialize(full, full, "gehn", de).dump() << '\n';
  std::cout << TextTranslationResultParser::serialize(TextTranslation::plain("", de),
                                                      TextTranslation::plain("", de), std::nullopt,
                                                      std::nullopt)
                   .dump()
            << '\n';
  return 0;
}
