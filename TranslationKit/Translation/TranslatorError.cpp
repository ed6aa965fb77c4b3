/*
 * Builds an error's message from the case its variant holds.
 */
#include "TranslationKit/Translation/TranslatorError.h"

#include <array>

namespace translationkit {

std::string TranslatorError::errorMessage() const {
  if (const auto* invalid = std::get_if<InvalidInputParameters>(&value)) return invalid->message;
  // The order must follow Case, because the index picks the name: busy has index 3 and gives
  // "TranslatorError.busy".
  static constexpr std::array<std::string_view, std::variant_size_v<Case>> kNames = {
      "invalidInputParameters",
      "parsingFailure",
      "invalidApiResponse",
      "busy",
      "noResult",
      "notPrepared"};
  return "TranslatorError." + std::string(kNames[value.index()]);
}

}  // namespace translationkit
