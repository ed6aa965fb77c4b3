/*
 * Builds the value that holds one side of a translation, and defines how its open-ended cases
 * compare and how its closed enums map to text. Provider and Footer each have one constant table,
 * and the conversions in both directions read from it, so a new case needs a row there as well as
 * an enum entry. Gender and word class compare their payloads by canonical Unicode form, and the
 * ordering here has to agree with the equality in the header.
 */
#include "TranslationKit/Translation/TextTranslation.h"

#include <array>

#include "TranslationKit/Dialects/detail/RawValueTable.h"
#include "platform/text/Normalize.h"

namespace translationkit {
namespace {

// Each row pairs the text exchanged with the service with the case's identifier in code. The two
// can differ, as "translated_by" and "translatedBy" do.
struct NamedRow {
  std::string_view rawValue;
  std::string_view name;
};

// The maker's engine has the empty raw value, which the table's own
// well-formedness check refuses; the raw values are distinct all the same.
constexpr detail::RawValueTable<TextTranslation::Provider, NamedRow, 3> kProviders({{
    {"", "quorvex"},
    {"googlev2", "externalEngineA"},
    {"microsoft", "externalEngineB"},
}});

// The rows stand in the order in which the enum declares its cases.
constexpr detail::RawValueTable<TextTranslation::Footer, NamedRow, 2> kFooters({{
    {"translated_by", "translatedBy"},
    {"rating", "rating"},
}});
// A table that fails the check stops the build.
static_assert(kFooters.isWellFormed());

}  // namespace

// The initialisers follow the order of the member declarations, which puts the dialect before the
// text, unlike the parameters. Nothing is checked here: verb ranges must already fit the text.
TextTranslation::TextTranslation(std::string text, Dialect dialect, std::optional<Gender> gender,
                                 std::optional<std::vector<VerbOccurrences>> verbs,
                                 std::optional<std::string> transliteration,
                                 std::optional<Attribution> attribution,
                                 std::optional<std::vector<Meaning>> meanings,
                                 std::optional<std::string> contribution,
                                 std::optional<Footer> footer,
                                 std::optional<Alternatives> alternatives)
    : dialect_(std::move(dialect)),
      text_(std::move(text)),
      gender_(std::move(gender)),
      verbs_(std::move(verbs)),
      transliteration_(std::move(transliteration)),
      attribution_(std::move(attribution)),
      meanings_(std::move(meanings)),
      contribution_(std::move(contribution)),
      footer_(footer),
      alternatives_(std::move(alternatives)) {}

// The lists are left absent rather than empty, which says that the answer did not carry them.
TextTranslation TextTranslation::plain(std::string text, Dialect dialect) {
  return TextTranslation(std::move(text), std::move(dialect), std::nullopt, std::nullopt,
                         std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                         std::nullopt);
}

// Called by CaseOrOther's equality only when both sides are other.
bool detail::payloadsEqual(std::string_view a, std::string_view b) {
  return platform::text::equalsCanonically(a, b);
}

std::weak_ordering operator<=>(const TextTranslation::WordClass& a,
                               const TextTranslation::WordClass& b) {
  using Case = TextTranslation::WordClass::Case;
  // Different cases are ordered by enum value, so other, declared last, sorts after the named
  // classes whatever its payload.
  if (a.kind() != b.kind()) return a.kind() <=> b.kind();
  // Named cases carry no payload, so equal kinds settle the comparison.
  if (a.kind() != Case::other) return std::weak_ordering::equivalent;
  // UTF-8 byte order is code point order.
  const int order =
      platform::text::nfc(a.otherValue()).compare(platform::text::nfc(b.otherValue()));
  // "adverb" sorts before "article" because d is below r, and "é" sorts after both because its
  // first UTF-8 byte, 0xC3, is above the ASCII letters.
  if (order < 0) return std::weak_ordering::less;
  if (order > 0) return std::weak_ordering::greater;
  return std::weak_ordering::equivalent;
}

std::string_view rawValue(TextTranslation::Provider value) { return kProviders.rawValue(value); }
std::string_view caseName(TextTranslation::Provider value) { return kProviders[value].name; }
// The lookup takes raw values, not case names: "rating" happens to be both for Footer, but
// "externalEngineA" is no raw value of a provider.
template <>
std::optional<TextTranslation::Provider> fromString<TextTranslation::Provider>(
    std::string_view text) {
  return kProviders.find(text);
}
template <>
std::span<const TextTranslation::Provider> allCases<TextTranslation::Provider>() {
  return kProviders.cases();
}

std::string_view rawValue(TextTranslation::Footer value) { return kFooters.rawValue(value); }
std::string_view caseName(TextTranslation::Footer value) { return kFooters[value].name; }
template <>
std::optional<TextTranslation::Footer> fromString<TextTranslation::Footer>(std::string_view text) {
  return kFooters.find(text);
}
template <>
std::span<const TextTranslation::Footer> allCases<TextTranslation::Footer>() {
  return kFooters.cases();
}

}  // namespace translationkit
