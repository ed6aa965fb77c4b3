#pragma once

#include <nlohmann/json.hpp>

#include <concepts>

namespace foundationkit {

// Adopted by model types that are built from a JSON object: derive from it
// and give a constructor `explicit T(const nlohmann::json& object)` that
// reads the members with the key readers and throws the `platform::Error`
// they throw (or one of its own) when the object does not make a `T`.
// The base is only a mark: plain types such as std::string also construct
// from a JSON value, and they must not count as model types.
struct JSONDeserializable {
  friend bool operator==(const JSONDeserializable&, const JSONDeserializable&) = default;
};

template <typename T>
concept IsJSONDeserializable =
    std::derived_from<T, JSONDeserializable> && std::constructible_from<T, const nlohmann::json&>;

// Declared for model types that also read (decode) or write (encode)
// themselves as a JSON value; nothing here requires either.
template <typename T>
concept JSONDecodable = requires(const T& value) {
  { value.decodedJSON() } -> std::convertible_to<nlohmann::json>;
};

template <typename T>
concept JSONCodable = IsJSONDeserializable<T> && requires(const T& value) {
  { value.json() } -> std::convertible_to<nlohmann::json>;
};

}  // namespace foundationkit
