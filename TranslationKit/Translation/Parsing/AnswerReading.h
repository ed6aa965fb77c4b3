#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/core/Error.h"

// The type words of the translation answers, shared by its parsers. The
// required readers throw a platform::Error carrying a JSONError; each parser
// catches at its own boundary. The optional readers never throw and read a
// JSON null as absent.
namespace translationkit::answer {

// The member under `key` when `object` is an object holding one that is not
// null; null otherwise.
const nlohmann::json* optionalMember(const nlohmann::json& object, std::string_view key);

// A required object or text: missingAttribute when absent,
// invalidAttributeType (null included) when of another kind.
const nlohmann::json& requiredObject(const nlohmann::json& object, std::string_view key);
std::string requiredString(const nlohmann::json& object, std::string_view key);

// A JSON number with an integral value that fits in 64 bits: 3 and 3.0, not
// 3.5, 1e30, "3" or true.
std::optional<int64_t> integer(const nlohmann::json& value);

// An array whose every element is an object; anything else counts as
// missing.
const nlohmann::json* arrayOfObjects(const nlohmann::json& object, std::string_view key);

// An object whose every member is a text; anything else counts as missing.
const nlohmann::json* objectOfStrings(const nlohmann::json& object, std::string_view key);

// The text under `key` when present, a text and not empty.
std::optional<std::string> nonEmptyString(const nlohmann::json& object, std::string_view key);

}  // namespace translationkit::answer
