/*
 * Maps history records to and from the named attributes of the object store. The getters read
 * attributes by name and replace missing or unknown values with defaults, so readers need no error
 * handling. update writes the attributes from a finished translation, and the comparison, hash and
 * search methods work on what the getters return. An attribute name must therefore stay the same
 * in the getter, in update and in the model.
 */
#include "TranslationKit/History/TranslationRecord.h"

#include <functional>

#include "TranslationKit/Dialects/DialectKey.h"
#include "TranslationKit/History/RecordText.h"
#include "platform/text/Normalize.h"

namespace translationkit {

namespace os = platform::objectstore;

os::Date TranslationRecord::createdAt() const {
  // A record without a date gets the default Date, so sorting and comparing still work on it.
  return dateValue("createdAt").value_or(os::Date{});
}
std::string TranslationRecord::source() const { return stringValue("source").value_or(""); }
std::string TranslationRecord::target() const { return stringValue("target").value_or(""); }
int16_t TranslationRecord::inputType() const {
  return static_cast<int16_t>(integerValue("inputType").value_or(0));
}
int16_t TranslationRecord::translationType() const {
  return static_cast<int16_t>(integerValue("translationType").value_or(0));
}

TranslationStoreType TranslationRecord::type() const {
  switch (translationType()) {
    case 1:
      return TranslationStoreType::conversation;
    case 2:
      return TranslationStoreType::website;
    default:
      return TranslationStoreType::text;
  }
}

TranslationInputType TranslationRecord::input() const {
  return fromRawValue<TranslationInputType>(inputType())
      .value_or(TranslationInputType::translationWidget);
}

TranslationDirection TranslationRecord::direction() const { return {source(), target()}; }

std::string TextRecord::text() const { return stringValue(Attributes::text).value_or(""); }
std::string TextRecord::translated() const {
  return stringValue(Attributes::translated).value_or("");
}
std::optional<std::string> TextRecord::result() const { return stringValue(Attributes::result); }

void TextRecord::update(const TextTranslationResult& translation, TextTranslationInputType input,
                        TranslationStoreType type,
                        std::chrono::system_clock::time_point timestamp) {
  setValue("createdAt", detail::toStoreDate(timestamp));
  setValue("source", std::string(rawValue(translation.source().dialect().key())));
  setValue("target", std::string(rawValue(translation.target().dialect().key())));
  // An input that has no counterpart among the stored kinds is saved as translationWidget, the
  // same value input falls back to when it reads an unknown code.
  setValue("inputType",
           rawValue(toInputType(input).value_or(TranslationInputType::translationWidget)));
  setValue("translationType", rawValue(type));
  setValue(Attributes::text, translation.source().text());
  setValue(Attributes::translated, translation.target().text());
  // dump throws when a string holds invalid UTF-8. The exception is caught here so that the
  // failure surfaces as a save error instead of escaping from update.
  try {
    setValue(Attributes::result, translation.data().dump());
  } catch (const nlohmann::json::exception&) {
    // Left unset: the save reports the missing answer.
  }
}

bool TextRecord::equalIgnoringDate(const TextRecord& other) const {
  using platform::text::equalsCanonically;
  // These compare the decoded values, so codes that fall back to the same kind count as equal:
  // translation types 0 and 7 both read as text. The input type is compared again below by its raw
  // code, which is stricter.
  if (type() != other.type() || input() != other.input() || direction() != other.direction())
    return false;
  if (!equalsCanonically(source(), other.source()) ||
      !equalsCanonically(target(), other.target()) || inputType() != other.inputType() ||
      !equalsCanonically(text(), other.text()) ||
      !equalsCanonically(translated(), other.translated()))
    return false;
  const auto mine = result();
  const auto theirs = other.result();
  // Two missing answers are equal, while a missing one and a present one are not. Past this line
  // both optionals hold a value.
  if (!mine || !theirs) return mine.has_value() == theirs.has_value();
  return equalsCanonically(*mine, *theirs);
}

bool TextRecord::equal(const TextRecord& other) const {
  return equalIgnoringDate(other) && createdAt() == other.createdAt();
}

std::size_t TextRecord::uniqueID() const {
  std::hash<std::string> hashText;
  // The position of each hash in this list is part of the result, so reordering or adding fields
  // changes every number. A missing answer is hashed like an empty one.
  return detail::combinedHash(
      {std::hash<double>()(createdAt().secondsSince1970), hashText(source()), hashText(target()),
       hashText(text()), hashText(translated()), hashText(result().value_or("")),
       std::hash<int16_t>()(inputType()), std::hash<int16_t>()(translationType())});
}

bool TextRecord::contains(std::string_view query) const {
  // The two texts are searched separately, so a query cannot match across the end of one and the
  // start of the other.
  return detail::containsText(text(), query) || detail::containsText(translated(), query);
}

}  // namespace translationkit
