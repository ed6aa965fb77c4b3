#pragma once

// Helpers on dictionaries as they arrive in server answers: JSON objects.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FoundationKit/Utilities/Collections.h"

namespace foundationkit {

// The text stored under `key` when there is one and it is not empty (blanks
// count as content); absent for a missing key, another kind of value, or a
// receiver that is not an object.
std::optional<std::string> nonEmptyStringForKey(const nlohmann::json& dictionary,
                                                std::string_view key);

// `chunk` over a JSON object's members, in key order. A value that is not an
// object has no entries to split and comes back as the only element.
std::vector<nlohmann::json> chunk(const nlohmann::json& dictionary, std::ptrdiff_t size);

// Deep equality of two dictionaries (or any two JSON values) with numbers
// compared by their mathematical value: 1 equals 1.0, and an integer beyond
// 2^53 is not mistaken for the nearest double, nor 2^64 - 1 for -1.
// Booleans are not numbers here.
bool dictionaryEquals(const nlohmann::json& a, const nlohmann::json& b);

// The value, or JSON null when absent: optional fields of request bodies.
template <typename T>
nlohmann::json resolveJSON(const std::optional<T>& value) {
  if (!value) return nullptr;
  return nlohmann::json(*value);
}

}  // namespace foundationkit
