/*
 * Converts a contextual synonym to a two-key JSON object and back, and hashes it over the same two
 * fields that its equality compares.
 */
#include "StiloraKeyboard/Synonyms/ContextualSynonym.h"

#include <nlohmann/json.hpp>

#include "FoundationKit/Api/Codable.h"
#include "StiloraKeyboard/TextEngine/detail/Hasher.h"

namespace stilora {

void to_json(nlohmann::json& out, const ContextualSynonym& value) {
  out = {{"token", value.token}, {"score", value.score}};
}

void from_json(const nlohmann::json& in, ContextualSynonym& value) {
  value.token = foundationkit::decodeValue<std::string>(in, "token");
  value.score = foundationkit::decodeValue<float>(in, "score");
}

}  // namespace stilora

std::size_t std::hash<stilora::ContextualSynonym>::operator()(
    const stilora::ContextualSynonym& synonym) const noexcept {
  // The score counts too: one token with two different scores makes two distinct keys in a hashed
  // container.
  return stilora::detail::Hasher().combine(synonym.token).combine(synonym.score).finish();
}
