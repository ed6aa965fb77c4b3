/*
 * Builds the JSON tree from the top down: the two sides first, then the meanings and verbs of a
 * side, then the tables of a verb. A meaning's entries are sides themselves, so the writing
 * recurses through them. Absent optionals become null under their key instead of a missing key.
 * Ranges are held in bytes and written as UTF-16 offsets, which needs an index of the very text
 * they were measured on.
 */
#include <optional>
#include <string>

#include "TranslationKit/Dialects/DialectKey.h"
#include "TranslationKit/Translation/Parsing/TextTranslationResultParser.h"
#include "platform/text/Graphemes.h"

// The writing half of TextTranslationResultParser: results back into the
// answer's shape, for a `data` made without an answer.
namespace translationkit {
namespace {

using nlohmann::json;

// The writer runs just when there is a value, so it may use its argument without a check.
template <typename T, typename F>
json orNull(const std::optional<T>& value, F&& write) {
  return value ? write(*value) : json(nullptr);
}

// A present but empty string is written as "", which stays distinct from null.
json text(const std::optional<std::string>& value) {
  return orNull(value, [](const std::string& s) { return json(s); });
}

json key(const Dialect& dialect) { return std::string(rawValue(dialect.key())); }

// A byte range in UTF-16 units of its text; 0 to 0 when a bound is past the
// text or inside a character.
void writeRange(json& out, const platform::text::ByteRange& range,
                const platform::text::TextIndex& index) {
  std::size_t start = 0;
  std::size_t end = 0;
  // With begin <= end and end within the text, both bounds are inside it before isBoundary is
  // asked about them. For "du" with 0 to 3, the end 3 is past the length 2, so the zeros stay.
  if (range.begin <= range.end && range.end <= index.byteLength() &&
      index.isBoundary(range.begin) && index.isBoundary(range.end)) {
    // Goes from byte to character to UTF-16 unit. In a 4-byte emoji followed by "du", byte 4
    // starts character 1 at unit 2 and byte 6 ends the text at unit 4, so 4 to 6 becomes 2 to 4.
    // The dereference relies on the boundary checks above.
    start = *index.utf16Offset(index.characterIndexOfByte(range.begin));
    end = *index.utf16Offset(index.characterIndexOfByte(range.end));
  }
  out["start"] = start;
  out["end"] = end;
}

// A payload goes out as it is, so other("f") and female() give the same JSON.
json gender(const TextTranslation::Gender& value) {
  using Case = TextTranslation::Gender::Case;
  switch (value.kind()) {
    case Case::female:
      return "f";
    case Case::male:
      return "m";
    case Case::neuter:
      return "n";
    case Case::other:
      break;
  }
  return value.otherValue();
}

json wordClass(const TextTranslation::WordClass& value) {
  using Case = TextTranslation::WordClass::Case;
  switch (value.kind()) {
    case Case::adjective:
      return "a";
    case Case::noun:
      return "n";
    case Case::verb:
      return "v";
    case Case::other:
      break;
  }
  return value.otherValue();
}

json conjugation(const Verb::Conjugation& value) {
  json out = json::object();
  out["text"] = value.text();
  if (value.pronounRange()) {
    json range = json::object();
    // A pronoun range counts within the conjugation's own text, unlike a verb's occurrences, which
    // count within the text of the side.
    writeRange(range, *value.pronounRange(), platform::text::TextIndex(value.text()));
    out["pronoun_range"] = std::move(range);
  } else {
    out["pronoun_range"] = nullptr;
  }
  return out;
}

json form(const Verb::Form& value) {
  json modi = json::array();
  for (const auto& modus : value.modi) {
    json conjugations = json::array();
    for (const auto& c : modus.conjugations) conjugations.push_back(conjugation(c));
    // Pairs that start with a string make nlohmann build an object here, not an array of arrays.
    modi.push_back({{"name", modus.name}, {"conjugations", std::move(conjugations)}});
  }
  return {{"name", value.name}, {"modi", std::move(modi)}};
}

// The index must be that of the side's text; side builds it once for the whole list of verbs.
json verb(const TextTranslation::VerbOccurrences& entry, const platform::text::TextIndex& index) {
  const Verb& v = entry.verb;
  json out = json::object();
  out["infinitive"] = v.infinitive();
  out["dialect"] = key(v.dialect());
  // One missing piece is enough for null: no tenses, or a present tense without a name. The
  // present tense is written as a name alone, so its table has to be among the tenses as well.
  if (v.forms().empty() || v.presentTenseForm().name.empty()) {
    out["forms"] = nullptr;
  } else {
    json tenses = json::array();
    for (const auto& f : v.forms()) tenses.push_back(form(f));
    out["forms"] = {{"present_tense_name", v.presentTenseForm().name},
                    {"tenses", std::move(tenses)}};
  }
  out["participle_1"] = text(v.participle1());
  out["participle_2"] = text(v.participle2());
  json ranges = json::array();
  for (const auto& context : entry.contexts) {
    json occurrence = {{"context", context.context}};
    writeRange(occurrence, context.range, index);
    ranges.push_back(std::move(occurrence));
  }
  out["ranges_in_text"] = std::move(ranges);
  return out;
}

json side(const TextTranslation& value) {
  json out = json::object();
  out["text"] = value.text();
  out["dialect"] = key(value.dialect());
  out["gender"] = orNull(value.gender(), gender);
  out["attribution"] = orNull(value.attribution(), [](const TextTranslation::Attribution& a) {
    return json{{"provider", std::string(rawValue(a.provider))},
                {"link", a.link ? json(a.link->text()) : json(nullptr)}};
  });
  out["transliteration"] = text(value.transliteration());
  // A present but empty list gives [], an absent one null.
  out["meanings"] = orNull(value.meanings(), [](const std::vector<TextTranslation::Meaning>& list) {
    json meanings = json::array();
    for (const auto& meaning : list) {
      json entries = json::array();
      for (const auto& entry : meaning.entries) entries.push_back(side(entry));
      meanings.push_back({{"class", orNull(meaning.wordClass, wordClass)},
                          {"context", meaning.context},
                          {"entries", std::move(entries)}});
    }
    return meanings;
  });
  out["contribution"] = orNull(value.contribution(), [](const std::string& display) {
    return json{{"display", display}};
  });
  out["verbs"] =
      orNull(value.verbs(), [&](const std::vector<TextTranslation::VerbOccurrences>& list) {
        const platform::text::TextIndex index(value.text());
        json verbs = json::array();
        for (const auto& entry : list) verbs.push_back(verb(entry, index));
        return verbs;
      });
  return out;
}

}  // namespace

// Takes the parts and not a finished result, and needs no parser object.
nlohmann::json TextTranslationResultParser::serialize(const TextTranslation& source,
                                                      const TextTranslation& target,
                                                      const std::optional<std::string>& didYouMean,
                                                      const std::optional<Dialect>& wrongLanguage) {
  json out = json::object();
  out["source"] = side(source);
  out["target"] = side(target);
  out["did_you_mean"] = text(didYouMean);
  out["wrong_language"] = orNull(wrongLanguage, key);
  return out;
}

}  // namespace translationkit
