/*
 * Takes the text out of a coded key and builds the errors for input that cannot be decoded.
 * readRawValue calls rawValueText first, looks the text up, and ends in throwNoSuchRawValue when
 * no case matches.
 */
#include "TranslationKit/Dialects/detail/RawValueJson.h"

#include <string>

#include "FoundationKit/Api/Codable.h"

namespace translationkit::detail {

using foundationkit::DecodingError;

std::string_view rawValueText(const nlohmann::json& in, std::string_view typeName) {
  // Tested before the string check, which would otherwise report null as a type mismatch.
  if (in.is_null())
    throw DecodingError::make(DecodingError::Kind::valueNotFound, {},
                              "Expected " + std::string(typeName) + " but found null.");
  if (!in.is_string())
    throw DecodingError::make(DecodingError::Kind::typeMismatch, {},
                              "Expected a text for " + std::string(typeName) + ".");
  // The view points into `in`, so it must not outlive that JSON value.
  return in.get_ref<const std::string&>();
}

void throwNoSuchRawValue(std::string_view typeName, std::string_view text) {
  throw DecodingError::make(DecodingError::Kind::dataCorrupted, {},
                            "Cannot initialize " + std::string(typeName) +
                                " from invalid String value " + std::string(text));
}

}  // namespace translationkit::detail
