/*
 * Turns parsed translation results and errors into plain JSON trees that tests can compare. The
 * result overloads hand each side to the dump for one TextTranslation, which calls itself for the
 * entries of a meaning, so the output nests as deeply as the dictionary data does. Small helpers
 * settle how an absent string, a dialect, a byte range and an open-ended case are written. An
 * absent item still gets its key, with null as the value, so a missing field and an empty one stay
 * apart in a comparison.
 */
#include "TranslationKit/Translation/Parsing/testing/ResultDump.h"

#include <optional>
#include <string>

#include "FoundationKit/Json/JSONError.h"
#include "TranslationKit/Dialects/DialectKey.h"
#include "platform/text/Graphemes.h"

namespace translationkit::testing {
namespace {

using nlohmann::json;

// An empty string stays a string here; only an absent one becomes null.
json text(const std::optional<std::string>& value) { return value ? json(*value) : json(nullptr); }

json dialect(const Dialect& value) { return std::string(rawValue(value.key())); }

// Ranges are held in bytes but written as a begin and end pair of character indices. In "né", with
// a two-byte é, bytes 1 to 3 become [1, 2]. The index must be built from the same text the range
// points into.
json characters(const platform::text::ByteRange& range, const platform::text::TextIndex& index) {
  return json::array(
      {index.characterIndexOfByte(range.begin), index.characterIndexOfByte(range.end)});
}

// Serves both Gender and WordClass. A named case is looked up by its enum value, so names must
// follow the enum's declaration order: male has the value 1 and picks the second gender name. The
// enum's last value, other, has no entry in names and has to be handled before the lookup; it
// becomes an object holding the payload, which keeps other("noun") distinct from the plain string
// "noun".
template <typename Value>
json openCase(const Value& value, const char* const names[]) {
  if (value.kind() == Value::Case::other) return json{{"other", value.otherValue()}};
  return names[static_cast<int>(value.kind())];
}

// Walks forms, then modi, then conjugations, building each inner array before moving it into its
// parent. The index passed in belongs to the side's text and serves only the contexts.
json verbEntry(const TextTranslation::VerbOccurrences& entry,
               const platform::text::TextIndex& index) {
  const Verb& verb = entry.verb;
  json forms = json::array();
  for (const auto& form : verb.forms()) {
    json modi = json::array();
    for (const auto& modus : form.modi) {
      json conjugations = json::array();
      for (const auto& conjugation : modus.conjugations) {
        // A pronoun range counts bytes of its own conjugation, not of the side's text, so each
        // conjugation needs an index of its own.
        const platform::text::TextIndex own(conjugation.text());
        conjugations.push_back(
            {{"text", conjugation.text()},
             {"pronoun", conjugation.pronounRange() ? characters(*conjugation.pronounRange(), own)
                                                    : json(nullptr)}});
      }
      modi.push_back({{"name", modus.name}, {"conjugations", std::move(conjugations)}});
    }
    forms.push_back({{"name", form.name}, {"modi", std::move(modi)}});
  }
  json contexts = json::array();
  for (const auto& context : entry.contexts) {
    contexts.push_back({{"range", characters(context.range, index)}, {"context", context.context}});
  }
  // The present tense is given by name only, while the forms list carries the conjugations.
  return {{"infinitive", verb.infinitive()},         {"dialect", dialect(verb.dialect())},
          {"participle1", text(verb.participle1())}, {"participle2", text(verb.participle2())},
          {"present", verb.presentTenseForm().name}, {"forms", std::move(forms)},
          {"contexts", std::move(contexts)}};
}

}  // namespace

// Writes the same ten keys for each side. The recursion through meanings ends at sides whose
// meanings are absent or have no entries.
json dump(const TextTranslation& side) {
  static const char* const kGenders[] = {"female", "male", "neuter"};
  static const char* const kClasses[] = {"adjective", "noun", "verb"};
  json out = json::object();
  out["text"] = side.text();
  out["dialect"] = dialect(side.dialect());
  out["gender"] = side.gender() ? openCase(*side.gender(), kGenders) : json(nullptr);
  out["transliteration"] = text(side.transliteration());
  if (const auto& attribution = side.attribution()) {
    // The provider appears under its case name, not its raw value: "microsoft" from the service is
    // written as "externalEngineB".
    out["attribution"] = {
        {"provider", std::string(caseName(attribution->provider))},
        {"link", attribution->link ? json(attribution->link->text()) : json(nullptr)}};
  } else {
    out["attribution"] = nullptr;
  }
  // An absent list gives null and a present, empty one gives [], since the two mean different
  // things in TextTranslation.
  if (const auto& meanings = side.meanings()) {
    json list = json::array();
    for (const auto& meaning : *meanings) {
      json entries = json::array();
      for (const auto& entry : meaning.entries) entries.push_back(dump(entry));
      list.push_back(
          {{"class", meaning.wordClass ? openCase(*meaning.wordClass, kClasses) : json(nullptr)},
           {"context", meaning.context},
           {"entries", std::move(entries)}});
    }
    out["meanings"] = std::move(list);
  } else {
    out["meanings"] = nullptr;
  }
  out["contribution"] = text(side.contribution());
  out["footer"] = side.footer() ? json(std::string(caseName(*side.footer()))) : json(nullptr);
  if (const auto& alternatives = side.alternatives()) {
    out["alternatives"] = {
        {"supported", alternatives->supported},
        {"texts", alternatives->texts ? json(*alternatives->texts) : json(nullptr)}};
  } else {
    out["alternatives"] = nullptr;
  }
  if (const auto& verbs = side.verbs()) {
    // Built once from this side's text and shared by all its verbs, whose context ranges point
    // into that text.
    const platform::text::TextIndex index(side.text());
    json list = json::array();
    for (const auto& entry : *verbs) list.push_back(verbEntry(entry, index));
    out["verbs"] = std::move(list);
  } else {
    out["verbs"] = nullptr;
  }
  return out;
}

// The raw answer held in data() is not written, so two results can dump alike although their
// answers differ.
json dump(const TextTranslationResult& result) {
  return {
      {"source", dump(result.source())},
      {"target", dump(result.target())},
      {"didYouMean", text(result.didYouMean())},
      {"wrongLanguage", result.wrongLanguage() ? dialect(*result.wrongLanguage()) : json(nullptr)}};
}

json dump(const MultiTargetTextTranslationResult& result) {
  json targets = json::array();
  for (const auto& target : result.targets()) targets.push_back(dump(target));
  return {{"source", dump(result.source())}, {"targets", std::move(targets)}};
}

json dump(const MultipartTranslationResult& result) {
  return {{"source",
           {{"dialect", dialect(result.source().dialect())}, {"data", result.source().data()}}},
          {"target",
           {{"dialect", dialect(result.target().dialect())}, {"data", result.target().data()}}}};
}

// The JSONError check comes first, so such an error is told by its case and not by its domain. A
// missing attribute "text" gives kind "missingAttribute", key "text" and a null message. Errors
// outside JSONError keep their message and have a null key.
json dump(const platform::Error& error) {
  using foundationkit::JSONError;
  if (const auto* json_ = error.as<JSONError>()) {
    if (const auto* missing = json_->get<JSONError::MissingAttribute>()) {
      return {{"kind", "missingAttribute"}, {"key", missing->key}, {"message", nullptr}};
    }
    if (const auto* invalid = json_->get<JSONError::InvalidAttributeType>()) {
      return {{"kind", "invalidAttributeType"}, {"key", invalid->key}, {"message", nullptr}};
    }
    return {{"kind", "JSONError"}, {"key", nullptr}, {"message", nullptr}};
  }
  if (error.domain() == platform::Error::textDomain) {
    return {{"kind", "text"}, {"key", nullptr}, {"message", error.message()}};
  }
  // For the remaining errors the domain itself serves as the kind.
  return {{"kind", error.domain()}, {"key", nullptr}, {"message", error.message()}};
}

}  // namespace translationkit::testing
