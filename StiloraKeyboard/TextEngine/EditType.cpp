/*
 * Translates type strings such as "R:VERB:TENSE" into a category and a group, and categories into
 * their codes and display texts. One constant table is the source for all of it: category indexes
 * it by enum value, allTypes copies its type column, and typeStrings combines its codes with the
 * three group prefixes into a lookup map on first use. editType reads that map and falls back to
 * unknown and undefined.
 */
#include "StiloraKeyboard/TextEngine/EditType.h"

#include <array>
#include <string>
#include <unordered_map>

namespace stilora {
namespace {

using Type = EditType::Type;
using Group = EditType::Group;

// The views point at string literals, so what code() returns stays valid for the whole run.
struct Category {
  Type type;
  std::string_view code;
  std::string_view text;
};

// In declaration order; the type-string table is built from it.
constexpr std::array<Category, 26> kCategories = {{
    {Type::adjective, "ADJ", "Adjective"},
    {Type::adjectiveForm, "ADJ:FORM", "Adjective Form"},
    {Type::adverb, "ADV", "Adverb"},
    {Type::conjunction, "CONJ", "Conjunction"},
    {Type::contraction, "CONTR", "Contraction"},
    {Type::determiner, "DET", "Determiner"},
    {Type::morphology, "MORPH", "Morphology"},
    {Type::noun, "NOUN", "Noun"},
    {Type::nounInflection, "NOUN:INFL", "Noun Inflection"},
    {Type::nounNumber, "NOUN:NUM", "Noun-Number"},
    {Type::nounPossessive, "NOUN:POSS", "Noun Possessive"},
    {Type::orthography, "ORTH", "Orthography"},
    {Type::other, "OTHER", "General Error"},
    {Type::particle, "PART", "Particle"},
    {Type::preposition, "PREP", "Preposition"},
    {Type::pronoun, "PRON", "Pronoun"},
    {Type::punctuation, "PUNCT", "Punctuation"},
    {Type::space, "SPACE", "Space"},
    {Type::spelling, "SPELL", "Spelling"},
    {Type::unknown, "UNK", "General Error"},
    {Type::verb, "VERB", "Verb"},
    {Type::verbForm, "VERB:FORM", "Verb Form"},
    {Type::verbInflection, "VERB:INFL", "Verb Inflection"},
    {Type::subjectVerbAgreement, "VERB:SVA", "Subject-Verb Agreement"},
    {Type::verbTense, "VERB:TENSE", "Verb Tense"},
    {Type::wordOrder, "WO", "Word Order"},
}};

// Group::undefined has no prefix, so no table entry carries it.
constexpr std::array<std::pair<std::string_view, Group>, 3> kPrefixes = {{
    {"M:", Group::missing},
    {"R:", Group::replacement},
    {"U:", Group::unneccessary},
}};

// Relies on row n describing the enumerator with value n: adverb is 2 and finds "ADV". A new
// enumerator needs its row at the same position, or the later lookups shift.
const Category& category(Type type) { return kCategories[static_cast<std::size_t>(type)]; }

const std::unordered_map<std::string, EditType>& typeStrings() {
  // Built once, on the first call, and not freed, so the reference stays usable even while other
  // statics are destroyed at exit.
  static const auto* table = [] {
    auto* out = new std::unordered_map<std::string, EditType>();
    for (const Category& c : kCategories)
      for (const auto& [prefix, group] : kPrefixes)
        out->emplace(std::string(prefix) + std::string(c.code), EditType{c.type, group});
    return out;
  }();
  return *table;
}

}  // namespace

std::string_view code(Type type) { return category(type).code; }

std::optional<std::string> description(Type type) { return std::string(category(type).text); }

std::optional<std::string> EditType::typeDescription() const { return description(type); }

bool EditType::canBeUsedForAddToDictionary() const {
  // An undefined group passes too, but editType does not pair it with spelling.
  return type == Type::spelling && group != Group::missing;
}

std::span<const Type> EditType::allTypes() {
  // Static because the returned span does not own its elements.
  static const auto types = [] {
    std::array<Type, kCategories.size()> out{};
    for (std::size_t i = 0; i < kCategories.size(); ++i) out[i] = kCategories[i].type;
    return out;
  }();
  return types;
}

EditType editType(std::string_view typeString) {
  const auto& table = typeStrings();
  if (auto it = table.find(std::string(typeString)); it != table.end()) return it->second;
  // A bare "SPELL" ends up here since the keys include the prefix, while "U:UNK" is found and
  // keeps its group.
  return EditType{Type::unknown, Group::undefined};
}

}  // namespace stilora
