#pragma once

#include <cstddef>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace stilora {

// A replacement word that the text-checking API finds fitting for a word in
// its sentence, with the server's score (higher fits better).
struct ContextualSynonym {
  std::string token;
  float score = 0;

  bool operator==(const ContextualSynonym&) const = default;
};

// {"token": …, "score": …}; both keys are required, the score is a number.
void to_json(nlohmann::json& out, const ContextualSynonym& value);
void from_json(const nlohmann::json& in, ContextualSynonym& value);

}  // namespace stilora

template <>
struct std::hash<stilora::ContextualSynonym> {
  std::size_t operator()(const stilora::ContextualSynonym& synonym) const noexcept;
};
