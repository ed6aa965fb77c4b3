#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TranslationKit/Dialects/Dialect.h"
#include "platform/text/ByteRange.h"

namespace translationkit {

// One verb of a translated text: its infinitive, participles and conjugation
// tables by tense and mood. Immutable once built.
//
// Equal and hashed by infinitive and dialect key alone: the same verb met
// twice in one answer is one verb, whatever tables came with each.
class Verb {
 public:
  // One conjugated form, the personal pronoun marked in it. The range is in
  // bytes of `text`, on character boundaries.
  class Conjugation {
   public:
    Conjugation(std::string text, std::optional<platform::text::ByteRange> pronounRange);

    const std::string& text() const { return text_; }
    const std::optional<platform::text::ByteRange>& pronounRange() const { return pronounRange_; }

    // The text inside the pronoun range; absent without one.
    std::optional<std::string> pronoun() const;
    // The text without the pronoun, trimmed of white space and line breaks;
    // without a pronoun range, the text exactly as stored.
    std::string verb() const;

   private:
    std::string text_;
    std::optional<platform::text::ByteRange> pronounRange_;
  };

  // One mood of a tense.
  struct Modus {
    std::string name;
    std::vector<Conjugation> conjugations;
  };

  // One tense, in the service's wording.
  struct Form {
    std::string name;
    std::vector<Modus> modi;
  };

  Verb(std::string infinitive, Dialect dialect, std::optional<std::string> participle1,
       std::optional<std::string> participle2, Form presentTenseForm, std::vector<Form> forms);

  const std::string& infinitive() const { return infinitive_; }
  const Dialect& dialect() const { return dialect_; }
  const std::optional<std::string>& participle1() const { return participle1_; }
  const std::optional<std::string>& participle2() const { return participle2_; }
  const Form& presentTenseForm() const { return presentTenseForm_; }
  const std::vector<Form>& forms() const { return forms_; }

  friend bool operator==(const Verb& a, const Verb& b);

 private:
  std::string infinitive_;
  Dialect dialect_;
  std::optional<std::string> participle1_;
  std::optional<std::string> participle2_;
  Form presentTenseForm_;
  std::vector<Form> forms_;
};

}  // namespace translationkit

// Feeds the infinitive and then the dialect key's raw value.
template <>
struct std::hash<translationkit::Verb> {
  std::size_t operator()(const translationkit::Verb& verb) const noexcept;
};
