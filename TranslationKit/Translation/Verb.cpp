/*
 * Splits a conjugated form into pronoun and verb by a stored byte range, and bases a verb's
 * identity on its infinitive and dialect key. Both cuts pass the range through the same clamping
 * step, so they agree on which bytes are the pronoun. The cutting happens at each call, on text
 * stored unchanged.
 */
#include "TranslationKit/Translation/Verb.h"

#include <algorithm>
#include <utility>

#include "TranslationKit/Dialects/detail/Hasher.h"
#include "platform/text/Utf8.h"

namespace translationkit {
namespace {

// The range as far as it lies inside `text`: a range built by hand may
// overshoot, and cutting must never read past the text.
platform::text::ByteRange clamped(platform::text::ByteRange range, std::size_t size) {
  const std::size_t end = std::min(range.end, size);
  // Holding begin to the clamped end keeps substr from throwing: with size 2, {0, 9} becomes {0,
  // 2} and {5, 9} the empty {2, 2}.
  return {std::min(range.begin, end), end};
}

}  // namespace

Verb::Conjugation::Conjugation(std::string text,
                               std::optional<platform::text::ByteRange> pronounRange)
    : text_(std::move(text)), pronounRange_(pronounRange) {}

std::optional<std::string> Verb::Conjugation::pronoun() const {
  if (!pronounRange_) return std::nullopt;
  return std::string(clamped(*pronounRange_, text_.size()).of(text_));
}

std::string Verb::Conjugation::verb() const {
  if (!pronounRange_) return text_;
  const auto range = clamped(*pronounRange_, text_.size());
  std::string rest = text_.substr(0, range.begin) + text_.substr(range.end);
  return std::string(platform::text::trimmingWhitespaceAndNewlines(rest));
}

Verb::Verb(std::string infinitive, Dialect dialect, std::optional<std::string> participle1,
           std::optional<std::string> participle2, Form presentTenseForm, std::vector<Form> forms)
    : infinitive_(std::move(infinitive)),
      dialect_(std::move(dialect)),
      participle1_(std::move(participle1)),
      participle2_(std::move(participle2)),
      presentTenseForm_(std::move(presentTenseForm)),
      forms_(std::move(forms)) {}

bool operator==(const Verb& a, const Verb& b) {
  // The hash below reads these same two fields. Equal verbs must hash alike, so it may not take in
  // a field that is ignored here.
  return a.infinitive_ == b.infinitive_ && a.dialect_.key() == b.dialect_.key();
}

}  // namespace translationkit

std::size_t std::hash<translationkit::Verb>::operator()(
    const translationkit::Verb& verb) const noexcept {
  return translationkit::detail::Hasher()
      .combine(verb.infinitive())
      .combine(translationkit::rawValue(verb.dialect().key()))
      .finish();
}
