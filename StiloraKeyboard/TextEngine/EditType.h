#pragma once

// The kind of edit the text-checking API proposes, read from the type string
// it attaches to each edit: a group prefix ("M:" missing word, "R:"
// replacement, "U:" unnecessary word) followed by a category code such as
// "SPELL" or "VERB:TENSE".

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace stilora {

struct EditType {
  // The category of an edit. (Named `Type` here: a member cannot share its
  // enclosing class's name.)
  enum class Type {
    adjective,
    adjectiveForm,
    adverb,
    conjunction,
    contraction,
    determiner,
    morphology,
    noun,
    nounInflection,
    nounNumber,
    nounPossessive,
    orthography,
    other,
    particle,
    preposition,
    pronoun,
    punctuation,
    space,
    spelling,
    unknown,
    verb,
    verbForm,
    verbInflection,
    subjectVerbAgreement,
    verbTense,
    wordOrder,
  };

  // What the edit does to the text. `unneccessary` is spelled as the
  // system names it.
  enum class Group { replacement, missing, unneccessary, undefined };

  Type type = Type::unknown;
  Group group = Group::undefined;

  friend bool operator==(const EditType&, const EditType&) = default;

  // The display text of `type`; the group plays no part. Always present.
  std::optional<std::string> typeDescription() const;
  // Only a misspelled word that stands in the text can go to the user
  // dictionary: a spelling edit that is not a missing word.
  bool canBeUsedForAddToDictionary() const;

  // Every category in declaration order.
  static std::span<const Type> allTypes();
};

// The category code used in type strings ("ADJ:FORM" for adjectiveForm).
std::string_view code(EditType::Type type);
// The English display text ("Noun-Number"; "General Error" for both other and
// unknown). The keyboard's localized strings route it through their lookup
// once they exist. Always present.
std::optional<std::string> description(EditType::Type type);

// The table entry whose key is exactly `typeString` (case-sensitive, no
// trimming); (unknown, undefined) for any other text.
EditType editType(std::string_view typeString);

}  // namespace stilora

template <>
struct std::hash<stilora::EditType> {
  std::size_t operator()(const stilora::EditType& value) const noexcept {
    return static_cast<std::size_t>(value.type) * 4 + static_cast<std::size_t>(value.group);
  }
};
