/*
 * Reads the verbs of one side, from the outer entry down to single conjugations. VerbParser
 * combines a verb's occurrences in the text with its forms, which descend through container, form,
 * modus and conjugation parsers. Each level drops unreadable children and gives up itself when
 * nothing usable remains, so an empty table vanishes upwards. Character positions pass through
 * RangeParser in two steps: parse checks the pair's order, and bytesOf checks it against a text
 * and converts it to bytes.
 */
#include "TranslationKit/Translation/Parsing/VerbParser.h"

#include "TranslationKit/Translation/Parsing/AnswerReading.h"

namespace translationkit {

// Empty ranges are refused along with reversed ones. A negative start such as -1 to 3 still passes
// here and is refused by bytesOf.
std::optional<std::pair<int64_t, int64_t>> RangeParser::parse(const nlohmann::json& object) const {
  const auto* start = answer::optionalMember(object, "start");
  const auto* end = answer::optionalMember(object, "end");
  if (start == nullptr || end == nullptr) return std::nullopt;
  const auto first = answer::integer(*start);
  const auto last = answer::integer(*end);
  if (!first || !last || *first >= *last) return std::nullopt;
  return std::pair{*first, *last};
}

std::optional<platform::text::ByteRange> RangeParser::bytesOf(
    std::pair<int64_t, int64_t> range, const platform::text::TextIndex& index) {
  const auto [start, end] = range;
  // The first two tests make end positive, so the cast to unsigned can't wrap. An end equal to the
  // character count is allowed and maps to the end of the text. In "für", with a two-byte "ü",
  // characters 1 to 2 become bytes 1 to 3.
  if (start < 0 || start >= end || static_cast<uint64_t>(end) > index.characterCount()) {
    return std::nullopt;
  }
  return platform::text::ByteRange{index.boundary(static_cast<std::size_t>(start)),
                                   index.boundary(static_cast<std::size_t>(end))};
}

// Only the text is required. A malformed or out-of-bounds pronoun range leaves the conjugation
// without one.
std::optional<Verb::Conjugation> ConjugationParser::parse(const nlohmann::json& object) const {
  auto text = answer::nonEmptyString(object, "text");
  if (!text) return std::nullopt;
  std::optional<platform::text::ByteRange> pronounRange;
  if (const auto* range = answer::optionalMember(object, "pronoun_range");
      range != nullptr && range->is_object()) {
    if (const auto pair = rangeParser.parse(*range)) {
      // The index is built over *text, so this must come before the move below. The result holds
      // byte offsets, which still fit the text after it has moved.
      pronounRange = RangeParser::bytesOf(*pair, platform::text::TextIndex(*text));
    }
  }
  return Verb::Conjugation(std::move(*text), pronounRange);
}

std::optional<Verb::Modus> VerbModusParser::parse(const nlohmann::json& object) const {
  auto name = answer::nonEmptyString(object, "name");
  const auto* conjugations = answer::arrayOfObjects(object, "conjugations");
  if (!name || conjugations == nullptr) return std::nullopt;
  std::vector<Verb::Conjugation> read;
  for (const auto& element : *conjugations) {
    if (auto conjugation = conjugationsPaser.parse(element))
      read.push_back(std::move(*conjugation));
  }
  // A modus without a readable conjugation is absent, so whoever gets a Modus from here can count
  // on at least one. VerbFormParser keeps the same rule for a form and its modi.
  if (read.empty()) return std::nullopt;
  return Verb::Modus{std::move(*name), std::move(read)};
}

std::optional<Verb::Form> VerbFormParser::parse(const nlohmann::json& object) const {
  auto name = answer::nonEmptyString(object, "name");
  const auto* modi = answer::arrayOfObjects(object, "modi");
  if (!name || modi == nullptr) return std::nullopt;
  std::vector<Verb::Modus> read;
  for (const auto& element : *modi) {
    if (auto modus = modusParser.parse(element)) read.push_back(std::move(*modus));
  }
  if (read.empty()) return std::nullopt;
  return Verb::Form{std::move(*name), std::move(read)};
}

std::optional<VerbFormContainerParser::Forms> VerbFormContainerParser::parse(
    const nlohmann::json& object) const {
  const auto presentName = answer::nonEmptyString(object, "present_tense_name");
  const auto* tenses = answer::arrayOfObjects(object, "tenses");
  if (!presentName || tenses == nullptr) return std::nullopt;
  std::vector<Verb::Form> forms;
  for (const auto& element : *tenses) {
    if (auto form = formParser.parse(element)) forms.push_back(std::move(*form));
  }
  // The present tense is found by exact name among the readable forms, and the first match wins.
  // If that form was dropped or is not listed, the whole container is absent, and with it the
  // verb.
  for (const auto& form : forms) {
    // form refers into forms, so it must be copied before the vector is moved; braces guarantee
    // this left-to-right order. The present form also stays in the list.
    if (form.name == *presentName) return Forms{form, std::move(forms)};
  }
  return std::nullopt;
}

std::vector<TextTranslation::VerbContext> VerbContextParser::parse(const nlohmann::json& ranges,
                                                                   std::string_view text) const {
  return parse(ranges, platform::text::TextIndex(text));
}

std::vector<TextTranslation::VerbContext> VerbContextParser::parse(
    const nlohmann::json& ranges, const platform::text::TextIndex& index) const {
  std::vector<TextTranslation::VerbContext> out;
  if (!ranges.is_array()) return out;
  for (const auto& occurrence : ranges) {
    // This method is public and may get an array with mixed elements, so each one is checked here.
    if (!occurrence.is_object()) continue;
    const auto pair = rangeParser.parse(occurrence);
    if (!pair) continue;
    const auto bytes = RangeParser::bytesOf(*pair, index);
    auto context = answer::nonEmptyString(occurrence, "context");
    // An occurrence needs both a range within the text and a context; otherwise only that
    // occurrence is left out.
    if (!bytes || !context) continue;
    out.push_back({*bytes, std::move(*context)});
  }
  return out;
}

VerbParser::VerbParser(std::shared_ptr<DialectProvider> dialects) : dialects(std::move(dialects)) {}

// Infinitive, known dialect and forms are required, while the two participles may be absent.
std::optional<Verb> VerbParser::parse(const nlohmann::json& object) const {
  auto infinitive = answer::nonEmptyString(object, "infinitive");
  if (!infinitive) return std::nullopt;
  const auto key = answer::nonEmptyString(object, "dialect");
  if (!key) return std::nullopt;
  auto dialect = dialects->dialectForString(*key);
  if (!dialect) return std::nullopt;
  const auto* forms = answer::optionalMember(object, "forms");
  if (forms == nullptr || !forms->is_object()) return std::nullopt;
  auto container = formContainerParser.parse(*forms);
  if (!container) return std::nullopt;
  return Verb(std::move(*infinitive), std::move(*dialect),
              answer::nonEmptyString(object, "participle_1"),
              answer::nonEmptyString(object, "participle_2"),
              std::move(container->presentTenseForm), std::move(container->forms));
}

std::optional<TextTranslation::VerbOccurrences> VerbParser::parseWithContext(
    const nlohmann::json& object, std::string_view text) const {
  return parseWithContext(object, platform::text::TextIndex(text));
}

std::optional<TextTranslation::VerbOccurrences> VerbParser::parseWithContext(
    const nlohmann::json& object, const platform::text::TextIndex& index) const {
  if (!object.is_object() || object.empty()) return std::nullopt;
  const auto* ranges = answer::arrayOfObjects(object, "ranges_in_text");
  if (ranges == nullptr) return std::nullopt;
  // Occurrences are read first, so the larger conjugation tables are parsed only for a verb that
  // occurs in the text.
  auto contexts = contextParser.parse(*ranges, index);
  if (contexts.empty()) return std::nullopt;
  auto verb = parse(object);
  if (!verb) return std::nullopt;
  return TextTranslation::VerbOccurrences{std::move(*verb), std::move(contexts)};
}

std::vector<TextTranslation::VerbOccurrences> VerbParser::parseList(const nlohmann::json& verbs,
                                                                    std::string_view text) const {
  std::vector<TextTranslation::VerbOccurrences> out;
  if (!verbs.is_array()) return out;
  const platform::text::TextIndex index(text);
  for (const auto& element : verbs) {
    // Unreadable verbs are left out, so an index into out need not match the same index in verbs.
    if (auto entry = parseWithContext(element, index)) out.push_back(std::move(*entry));
  }
  return out;
}

}  // namespace translationkit
