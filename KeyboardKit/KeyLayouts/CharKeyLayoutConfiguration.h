#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace keyboardkit {

// The content of a layout file: the key rows above the bottom row, top to
// bottom, each listing key identifiers left to right, and per identifier
// the alternatives offered on long press, in display order.
//
// In JSON the members are "key_rows" and "options", both required; other
// members are ignored.
struct CharKeyLayoutConfiguration {
  std::vector<std::vector<std::string>> keyRows;
  std::map<std::string, std::vector<std::string>> options;

  friend bool operator==(const CharKeyLayoutConfiguration&,
                         const CharKeyLayoutConfiguration&) = default;

  // The configuration in a layout file's bytes; absent when they are not
  // JSON or a member is missing or of another type.
  static std::optional<CharKeyLayoutConfiguration> decode(std::span<const uint8_t> data);
  // The layout file's JSON, with the snake-case member names.
  nlohmann::json encode() const;
};

// Under the names the types give (the decoder of `decode` converts the
// file's snake-case names first).
void to_json(nlohmann::json& out, const CharKeyLayoutConfiguration& value);
void from_json(const nlohmann::json& in, CharKeyLayoutConfiguration& value);

// The words of one language on the space and return keys. Every member is
// optional; an absent one takes its built-in word.
struct CharKeyLayoutTitles {
  std::optional<std::string> returnKey;
  std::optional<std::string> spaceKey;
  std::optional<std::string> goKey;
  std::optional<std::string> joinKey;
  std::optional<std::string> nextKey;
  std::optional<std::string> routeKey;
  std::optional<std::string> searchKey;
  std::optional<std::string> sendKey;
  std::optional<std::string> doneKey;
  std::optional<std::string> emergencyCallKey;
  std::optional<std::string> continueKey;

  friend bool operator==(const CharKeyLayoutTitles&, const CharKeyLayoutTitles&) = default;

  // The titles in a titles file's bytes ("return_key", "space_key", ...); a
  // JSON null is an absent title. Absent when the bytes are not a JSON
  // object or a member is neither a string nor null.
  static std::optional<CharKeyLayoutTitles> decode(std::span<const uint8_t> data);
};

void from_json(const nlohmann::json& in, CharKeyLayoutTitles& value);

}  // namespace keyboardkit
