/*
 * Gives typed access to a favourite whose values live in the managed object under attribute names.
 * The getters turn missing values into defaults or an empty optional, and update writes the values
 * in one go. Searching, hashing and comparing all go through those getters, so they see the same
 * defaults.
 */
#include "TranslationKit/History/FavoriteRecord.h"

#include <functional>

#include "TranslationKit/History/RecordText.h"
#include "platform/text/Normalize.h"

namespace translationkit {

namespace os = platform::objectstore;

// The creation date leads; the text columns only settle the order of records that share a date.
std::vector<os::SortDescriptor> FavoriteRecord::defaultSortDescriptors() {
  return {{"createdAt", false},
          {"source", false},
          {"target", false},
          {"text", false},
          {"translated", false}};
}

std::string FavoriteRecord::source() const { return stringValue(Attributes::source).value_or(""); }
std::string FavoriteRecord::target() const { return stringValue(Attributes::target).value_or(""); }
std::string FavoriteRecord::text() const { return stringValue(Attributes::text).value_or(""); }
std::string FavoriteRecord::translated() const {
  return stringValue(Attributes::translated).value_or("");
}
std::string FavoriteRecord::result() const { return stringValue(Attributes::result).value_or(""); }
// A missing code reads as 0, so callers cannot tell it from a stored 0.
int16_t FavoriteRecord::inputType() const {
  return static_cast<int16_t>(integerValue("inputType").value_or(0));
}
os::Date FavoriteRecord::createdAt() const {
  return dateValue(Attributes::createdAt).value_or(os::Date{});
}
// Unlike inputType, a missing index stays distinct from a stored 0.
std::optional<int16_t> FavoriteRecord::index() const {
  auto value = integerValue("index");
  if (!value) return std::nullopt;
  return static_cast<int16_t>(*value);
}
std::optional<bool> FavoriteRecord::isCached() const { return boolValue("isCached"); }

void FavoriteRecord::update(std::string sourceDialect, std::string targetDialect,
                            std::string sourceText, std::string targetText, std::string resultData,
                            TranslationInputType input,
                            std::chrono::system_clock::time_point timestamp) {
  setValue(Attributes::source, std::move(sourceDialect));
  setValue(Attributes::target, std::move(targetDialect));
  setValue(Attributes::text, std::move(sourceText));
  setValue(Attributes::translated, std::move(targetText));
  setValue(Attributes::result, std::move(resultData));
  // Stored as the raw code, which input() turns back into the enumeration.
  setValue("inputType", rawValue(input));
  setValue(Attributes::createdAt, detail::toStoreDate(timestamp));
}

TranslationDirection FavoriteRecord::direction() const { return {source(), target()}; }

// The fallback applies to a code without a case. A missing code arrives here as 0 and is looked up
// like any other.
TranslationInputType FavoriteRecord::input() const {
  return fromRawValue<TranslationInputType>(inputType())
      .value_or(TranslationInputType::translationWidget);
}

// A match in either the original or the translated text is enough; the dialects and the result
// data are not searched.
bool FavoriteRecord::contains(std::string_view query) const {
  return detail::containsText(text(), query) || detail::containsText(translated(), query);
}

// The result data stays out, so records that differ only in it share an identity. The strings are
// hashed as stored, without the canonical comparison used by equalIgnoringDates.
std::size_t FavoriteRecord::uniqueID() const {
  std::hash<std::string> hashText;
  return detail::combinedHash({std::hash<double>()(createdAt().secondsSince1970),
                               hashText(source()), hashText(target()), hashText(text()),
                               hashText(translated())});
}

// Canonical equivalence makes "é" as one code point equal to "e" followed by a combining accent,
// which a plain == would tell apart. Case still matters.
bool FavoriteRecord::equalIgnoringDates(const FavoriteRecord& other) const {
  using platform::text::equalsCanonically;
  return equalsCanonically(source(), other.source()) &&
         equalsCanonically(target(), other.target()) && equalsCanonically(text(), other.text()) &&
         equalsCanonically(translated(), other.translated()) &&
         equalsCanonically(result(), other.result());
}

// The dates must match exactly, with no tolerance.
bool FavoriteRecord::equal(const FavoriteRecord& other) const {
  return equalIgnoringDates(other) && createdAt() == other.createdAt();
}

}  // namespace translationkit
