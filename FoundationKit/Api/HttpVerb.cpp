/*
 * Both conversions scan one constant table, so a verb added there with its text is known in either
 * direction.
 */
#include "FoundationKit/Api/HttpVerb.h"

#include <array>
#include <utility>

namespace foundationkit {
namespace {

constexpr std::array<std::pair<HttpVerb, std::string_view>, 5> kVerbs{{
    {HttpVerb::get, "GET"},
    {HttpVerb::post, "POST"},
    {HttpVerb::put, "PUT"},
    {HttpVerb::patch, "PATCH"},
    {HttpVerb::delete_, "DELETE"},
}};

}  // namespace

std::string_view toString(HttpVerb verb) {
  for (const auto& [v, text] : kVerbs)
    if (v == verb) return text;
  // Reached only for a value outside the table, such as a cast integer.
  return "GET";
}

std::optional<HttpVerb> httpVerbFromString(std::string_view text) {
  for (const auto& [verb, raw] : kVerbs)
    if (raw == text) return verb;
  return std::nullopt;
}

}  // namespace foundationkit
