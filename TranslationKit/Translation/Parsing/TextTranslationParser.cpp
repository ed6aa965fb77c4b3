/*
 * Turns one decoded side of an answer, or one dictionary entry, into a TextTranslation.
 * TextTranslationParser::read fetches the text and dialect, whose failures end the side, then
 * gathers the optional items through the small parsers, which answer nullopt for input they can't
 * use. MeaningParser holds a reference back to the TextTranslationParser that owns it, so an entry
 * takes the same path as a whole side and may carry meanings itself. The one-line form of a
 * meaning is cut up by the local string helpers instead of JSON.
 */
#include "TranslationKit/Translation/Parsing/TextTranslationParser.h"

#include <string>
#include <utility>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "TranslationKit/Translation/Parsing/AnswerReading.h"
#include "platform/net/Url.h"

namespace translationkit {
namespace {

// The one-line form's trim: space separators, tabs and brackets at both ends.
// Line breaks stay.
bool isTrimmed(UChar32 c) {
  // Tab is a control character to ICU, not a space separator, so it needs its own test; the
  // category does cover the no-break and ideographic spaces.
  return c == '\t' || c == '[' || c == ']' || u_charType(c) == U_SPACE_SEPARATOR;
}

// Walks whole code points inwards from both ends. An ill-formed byte sequence gives a negative c
// and stops the walk, so it stays in the result. If everything is trimmed, begin reaches length,
// the second loop doesn't run and the result is empty.
std::string trim(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t length = static_cast<int32_t>(text.size());
  int32_t begin = 0;
  while (begin < length) {
    int32_t next = begin;
    UChar32 c;
    U8_NEXT(bytes, next, length, c);
    if (c < 0 || !isTrimmed(c)) break;
    begin = next;
  }
  int32_t end = length;
  while (end > begin) {
    int32_t previous = end;
    UChar32 c;
    U8_PREV(bytes, begin, previous, c);
    if (c < 0 || !isTrimmed(c)) break;
    end = previous;
  }
  return std::string(
      text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
}

// Cuts at any one byte of `separators` and keeps empty pieces, so n separators give n + 1 pieces:
// "a;;b" gives "a", "" and "b". The pieces are views into `text`, which must outlive them.
std::vector<std::string_view> split(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find_first_of(separators, start);
    if (at == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

// "text [code] rest" → text and code; the text joins the outer pieces.
std::pair<std::string, std::optional<std::string>> textAndCode(std::string_view piece) {
  const auto parts = split(piece, "[]");
  // Three parts mean exactly two brackets. With any other number the piece is text without a code,
  // though trim still takes brackets off its ends.
  if (parts.size() != 3) return {trim(piece), std::nullopt};
  // "Haus [n]" splits into "Haus ", "n" and "". The join gives "Haus " with a trailing space,
  // which the outer trim removes.
  return {trim(trim(parts[0]) + " " + trim(parts[2])), trim(parts[1])};
}

}  // namespace

// Matching is exact, so "F" becomes other("F"). The empty code, as from "[]" in the one-line form,
// means no gender.
std::optional<TextTranslation::Gender> genderFromCode(std::string_view code) {
  using Gender = TextTranslation::Gender;
  if (code.empty()) return std::nullopt;
  if (code == "f") return Gender::female();
  if (code == "m") return Gender::male();
  if (code == "n") return Gender::neuter();
  return Gender::other(std::string(code));
}

// Here "n" is a noun, while genderFromCode reads it as neuter, so the place a code came from
// decides which function gets it.
std::optional<TextTranslation::WordClass> wordClassFromCode(std::string_view code) {
  using WordClass = TextTranslation::WordClass;
  if (code.empty()) return std::nullopt;
  if (code == "adjective" || code == "a") return WordClass::adjective();
  if (code == "noun" || code == "n") return WordClass::noun();
  if (code == "verb" || code == "v") return WordClass::verb();
  return WordClass::other(std::string(code));
}

std::optional<TextTranslation::Attribution> AttributionParser::parse(
    const nlohmann::json& object) const {
  const auto* provider = answer::optionalMember(object, "provider");
  const auto* link = answer::optionalMember(object, "link");
  if (provider == nullptr || !provider->is_string() || link == nullptr || !link->is_string()) {
    return std::nullopt;
  }
  auto url = platform::net::Url::parse(link->get_ref<const std::string&>());
  if (!url) return std::nullopt;
  // Every text but the two outside engines' names is the maker's engine.
  const auto& name = provider->get_ref<const std::string&>();
  auto which =
      fromString<TextTranslation::Provider>(name).value_or(TextTranslation::Provider::quorvex);
  return TextTranslation::Attribution{std::move(url), which};
}

// An unrecognised type gives no footer, whereas an unrecognised provider in an attribution falls
// back to a default.
std::optional<TextTranslation::Footer> FooterParser::parse(const nlohmann::json& object) const {
  const auto* type = answer::optionalMember(object, "type");
  if (type == nullptr || !type->is_string()) return std::nullopt;
  return fromString<TextTranslation::Footer>(type->get_ref<const std::string&>());
}

std::optional<TextTranslation::Alternatives> AlternativesParser::parse(
    const nlohmann::json& object) const {
  const auto* supported = answer::optionalMember(object, "supported");
  if (supported == nullptr || !supported->is_boolean()) return std::nullopt;
  std::optional<std::vector<std::string>> texts;
  if (const auto* list = answer::optionalMember(object, "texts")) {
    if (!list->is_array()) return std::nullopt;
    // An empty "texts" array yields an empty list, which stays distinct from a missing one. A
    // single element that is not a string discards the whole object, not just that element.
    texts.emplace();
    for (const auto& text : *list) {
      if (!text.is_string()) return std::nullopt;
      texts->push_back(text.get<std::string>());
    }
  }
  return TextTranslation::Alternatives{supported->get<bool>(), std::move(texts)};
}

MeaningParser::MeaningParser(const TextTranslationParser& translationParser)
    : translationParser(translationParser) {}

// Entries that fail to parse are dropped, and the meaning is kept even if none is left;
// parseCSVContentString returns nullopt in that case.
std::optional<TextTranslation::Meaning> MeaningParser::parse(const nlohmann::json& object) const {
  auto context = answer::nonEmptyString(object, "context");
  const auto* entries = answer::arrayOfObjects(object, "entries");
  if (!context || entries == nullptr) return std::nullopt;
  std::vector<TextTranslation> read;
  for (const auto& entry : *entries) {
    auto side = translationParser.parse(entry);
    if (side.isSuccess()) read.push_back(std::move(side).value().value());
  }
  std::optional<TextTranslation::WordClass> wordClass;
  if (const auto code = answer::nonEmptyString(object, "class"))
    wordClass = wordClassFromCode(*code);
  return TextTranslation::Meaning{std::move(wordClass), std::move(*context), std::move(read)};
}

// For "house [noun]: Haus [n]; Gebäude [n]" the halves give context "house" with code "noun", then
// two neuter entries. A line without exactly one colon is rejected, so neither the context nor an
// entry can contain one.
std::optional<TextTranslation::Meaning> MeaningParser::parseCSVContentString(
    std::string_view line, const Dialect& dialect) const {
  const auto halves = split(line, ":");
  if (halves.size() != 2) return std::nullopt;
  auto [context, classCode] = textAndCode(halves[0]);
  std::vector<TextTranslation> entries;
  for (const auto piece : split(halves[1], ";")) {
    auto [text, genderCode] = textAndCode(piece);
    // Skips blank pieces, such as the one after a trailing semicolon.
    if (text.empty()) continue;
    std::optional<TextTranslation::Gender> gender;
    if (genderCode) gender = genderFromCode(*genderCode);
    entries.emplace_back(std::move(text), dialect, std::move(gender), std::nullopt, std::nullopt,
                         std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
  }
  if (entries.empty()) return std::nullopt;
  std::optional<TextTranslation::WordClass> wordClass;
  if (classCode) wordClass = wordClassFromCode(*classCode);
  return TextTranslation::Meaning{std::move(wordClass), std::move(context), std::move(entries)};
}

// The members initialise in declaration order, so dialects_ is set before verbParser copies it.
// MeaningParser only stores the reference to this unfinished object. That reference is also why
// the class can't be copied: a copy's parser would point at the wrong owner.
TextTranslationParser::TextTranslationParser(std::shared_ptr<DialectProvider> dialects)
    : dialects_(std::move(dialects)),
      verbParser(dialects_),
      meaningsParser(std::make_unique<MeaningParser>(*this)) {}

platform::Result<TextTranslation> TextTranslationParser::parse(const nlohmann::json& object) const {
  return platform::Result<TextTranslation>::catching([&] { return read(object); });
}

TextTranslation TextTranslationParser::read(const nlohmann::json& object) const {
  auto text = answer::requiredString(object, "text");
  // Text is checked before the dialect, so when both are bad the text's error is the one reported.
  if (text.empty()) throw platform::Error::text("text must not be empty.");
  const auto key = answer::requiredString(object, "dialect");
  auto dialect = dialects_->dialectForString(key);
  if (!dialect) throw platform::Error::text(key + " not found.");

  std::optional<TextTranslation::Gender> gender;
  if (const auto code = answer::nonEmptyString(object, "gender")) gender = genderFromCode(*code);
  auto transliteration = answer::nonEmptyString(object, "transliteration");

  std::optional<std::vector<TextTranslation::VerbOccurrences>> verbs;
  if (const auto* list = answer::arrayOfObjects(object, "verbs")) {
    // The verb positions count characters of this side's text, so this must run before text is
    // moved into the result. If no verb is readable the list is present but empty, not absent;
    // meanings below behave the same way.
    verbs = verbParser.parseList(*list, text);
  }
  std::optional<TextTranslation::Attribution> attribution;
  if (const auto* value = answer::optionalMember(object, "attribution");
      value != nullptr && value->is_object()) {
    attribution = attributionParser.parse(*value);
  }
  std::optional<std::vector<TextTranslation::Meaning>> meanings;
  if (const auto* list = answer::arrayOfObjects(object, "meanings")) {
    meanings.emplace();
    for (const auto& element : *list) {
      if (auto meaning = meaningsParser->parse(element)) meanings->push_back(std::move(*meaning));
    }
  }
  std::optional<std::string> contribution;
  if (const auto* value = answer::objectOfStrings(object, "contribution")) {
    if (const auto display = value->find("display"); display != value->end()) {
      // get throws on a value that is not a string, so this relies on objectOfStrings accepting
      // only objects whose values are strings.
      contribution = display->get<std::string>();
    }
  }
  // Stands in for a missing or mistyped footer or alternatives object. Both parsers return nullopt
  // for it, because "type" and "supported" are required.
  static const nlohmann::json kEmpty = nlohmann::json::object();
  const auto* footer = answer::optionalMember(object, "footer");
  const auto* alternatives = answer::optionalMember(object, "alternatives");
  return TextTranslation(
      std::move(text), std::move(*dialect), std::move(gender), std::move(verbs),
      std::move(transliteration), std::move(attribution), std::move(meanings),
      std::move(contribution),
      footerParser.parse(footer != nullptr && footer->is_object() ? *footer : kEmpty),
      alternativesParser.parse(alternatives != nullptr && alternatives->is_object() ? *alternatives
                                                                                    : kEmpty));
}

}  // namespace translationkit
