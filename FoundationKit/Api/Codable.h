#pragma once

// Typed JSON encoding and decoding. A type is encodable when it has
// `void to_json(nlohmann::json&, const T&)` and decodable when it has
// `void from_json(const nlohmann::json&, T&)`, found by argument-dependent
// lookup as nlohmann-json expects. Decoders read members with `decodeValue`
// and `decodeValueIfPresent`, so that every decoding failure of the project
// is one `DecodingError` naming the key path where it happened.
//
// The encoder and the decoder carry a key strategy: keys as the types name
// them (the default), or snake_case, converted recursively on object keys
// ("userId" <-> "user_id"; an acronym encodes as one word, "myURLValue" ->
// "my_url_value", and decodes as "myUrlValue").

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "FoundationKit/Json/JsonConversion.h"
#include "platform/core/Error.h"
#include "platform/core/Result.h"

namespace foundationkit {

struct DecodingError {
  static constexpr std::string_view errorDomain = "DecodingError";

  enum class Kind {
    keyNotFound = 0,    // a required key is missing
    typeMismatch = 1,   // a value is of another kind than the type needs
    valueNotFound = 2,  // a required value is null
    dataCorrupted = 3,  // not JSON, or a value the type refuses
  };

  Kind kind = Kind::dataCorrupted;
  // Keys and "[index]" steps from the top of the document to the failure;
  // for `keyNotFound` the missing key is the last step.
  std::vector<std::string> codingPath;
  std::string debugDescription;

  // "items[2].userId"; empty at the top level.
  std::string path() const;
  int64_t errorCode() const { return static_cast<int64_t>(kind); }
  std::string errorMessage() const;

  static platform::Error make(Kind kind, std::vector<std::string> codingPath,
                              std::string debugDescription);
  // The error with `step` put in front of its coding path; any other error
  // becomes `dataCorrupted` at `step`.
  static platform::Error prefixed(const platform::Error& error, std::string step);

  friend bool operator==(const DecodingError&, const DecodingError&) = default;
};

// Why a value could not be encoded: a number JSON cannot hold (NaN or
// infinite, which would otherwise be written as null) or text that is not
// UTF-8.
struct EncodingError {
  static constexpr std::string_view errorDomain = "EncodingError";

  enum class Kind { invalidValue = 0 };

  Kind kind = Kind::invalidValue;
  std::vector<std::string> codingPath;
  std::string debugDescription;

  // "items[2].score"; empty at the top level.
  std::string path() const;
  int64_t errorCode() const { return static_cast<int64_t>(kind); }
  std::string errorMessage() const;

  friend bool operator==(const EncodingError&, const EncodingError&) = default;
};

enum class KeyEncodingStrategy { useDefaultKeys, convertToSnakeCase };
enum class KeyDecodingStrategy { useDefaultKeys, convertFromSnakeCase };

std::string convertToSnakeCase(std::string_view key);
std::string convertFromSnakeCase(std::string_view key);
// A copy of `value` whose object keys (at every depth) went through `convert`.
nlohmann::json convertingKeys(const nlohmann::json& value,
                              const std::function<std::string(std::string_view)>& convert);

namespace detail {

template <typename T>
struct IsOptional : std::false_type {};
template <typename U>
struct IsOptional<std::optional<U>> : std::true_type {
  using Element = U;
};
template <typename T>
struct IsVectorOf : std::false_type {};
template <typename U>
struct IsVectorOf<std::vector<U>> : std::true_type {
  using Element = U;
};
template <typename T>
struct IsTextMap : std::false_type {};
template <typename U>
struct IsTextMap<std::map<std::string, U>> : std::true_type {
  using Element = U;
};

std::string kindOf(const nlohmann::json& value);

}  // namespace detail

// `value` as a `T`, throwing a `platform::Error` that carries a
// `DecodingError` whose path starts at `value`.
template <typename T>
T decodeNode(const nlohmann::json& value) {
  using platform::Error;
  if constexpr (detail::IsOptional<T>::value) {
    if (value.is_null()) return std::nullopt;
    return decodeNode<typename detail::IsOptional<T>::Element>(value);
  } else if constexpr (std::is_same_v<T, nlohmann::json>) {
    return value;
  } else if constexpr (detail::IsVectorOf<T>::value) {
    using U = typename detail::IsVectorOf<T>::Element;
    if (value.is_null())
      throw DecodingError::make(DecodingError::Kind::valueNotFound, {},
                                "Expected an array but found null.");
    if (!value.is_array())
      throw DecodingError::make(DecodingError::Kind::typeMismatch, {},
                                "Expected an array but found " + detail::kindOf(value) + ".");
    T out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
      try {
        out.push_back(decodeNode<U>(value[i]));
      } catch (const Error& error) {
        throw DecodingError::prefixed(error, "[" + std::to_string(i) + "]");
      }
    }
    return out;
  } else if constexpr (detail::IsTextMap<T>::value) {
    using U = typename detail::IsTextMap<T>::Element;
    if (value.is_null())
      throw DecodingError::make(DecodingError::Kind::valueNotFound, {},
                                "Expected an object but found null.");
    if (!value.is_object())
      throw DecodingError::make(DecodingError::Kind::typeMismatch, {},
                                "Expected an object but found " + detail::kindOf(value) + ".");
    T out;
    for (auto it = value.begin(); it != value.end(); ++it) {
      try {
        out.emplace(it.key(), decodeNode<U>(it.value()));
      } catch (const Error& error) {
        throw DecodingError::prefixed(error, it.key());
      }
    }
    return out;
  } else if constexpr (JsonConvertible<T>) {
    if (value.is_null())
      throw DecodingError::make(DecodingError::Kind::valueNotFound, {},
                                "Expected " + jsonTypeName<T>() + " but found null.");
    if (std::optional<T> converted = convertJson<T>(value)) return std::move(*converted);
    throw DecodingError::make(
        DecodingError::Kind::typeMismatch, {},
        "Expected " + jsonTypeName<T>() + " but found " + detail::kindOf(value) + ".");
  } else {
    static_assert(std::is_default_constructible_v<T>, "decodable types are default-constructible");
    T out{};
    try {
      from_json(value, out);
    } catch (const Error& error) {
      throw DecodingError::prefixed(error, "");
    } catch (const nlohmann::json::exception& e) {
      throw DecodingError::make(DecodingError::Kind::dataCorrupted, {}, e.what());
    }
    return out;
  }
}

// The member under `key` of `object` as a `T`: `keyNotFound` when there is
// none (unless `T` is optional), `valueNotFound` for null, `typeMismatch` for
// another kind.
template <typename T>
T decodeValue(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object())
    throw DecodingError::make(DecodingError::Kind::typeMismatch, {},
                              "Expected an object but found " + detail::kindOf(object) + ".");
  auto it = object.find(key);
  if (it == object.end()) {
    if constexpr (detail::IsOptional<T>::value) {
      return std::nullopt;
    } else {
      throw DecodingError::make(DecodingError::Kind::keyNotFound, {std::string(key)},
                                "No value for the key \"" + std::string(key) + "\".");
    }
  }
  try {
    return decodeNode<T>(*it);
  } catch (const platform::Error& error) {
    throw DecodingError::prefixed(error, std::string(key));
  }
}

// The member when present and not null.
template <typename T>
std::optional<T> decodeValueIfPresent(const nlohmann::json& object, std::string_view key) {
  return decodeValue<std::optional<T>>(object, key);
}

class JSONEncoder {
 public:
  KeyEncodingStrategy keyEncodingStrategy = KeyEncodingStrategy::useDefaultKeys;

  template <typename T>
  platform::Result<nlohmann::json> encodeToJson(const T& value) const {
    return platform::Result<nlohmann::json>::catching([&] {
      nlohmann::json out = value;
      if (keyEncodingStrategy == KeyEncodingStrategy::convertToSnakeCase)
        out = convertingKeys(out, convertToSnakeCase);
      return out;
    });
  }

  // Compact JSON text; a NaN or infinite number, or text that is not UTF-8,
  // gives `EncodingError`.
  template <typename T>
  platform::Result<std::vector<uint8_t>> encode(const T& value) const {
    return encodeToJson(value).flatMap(&JSONEncoder::write);
  }

  static platform::Result<std::vector<uint8_t>> write(const nlohmann::json& value);
};

class JSONDecoder {
 public:
  KeyDecodingStrategy keyDecodingStrategy = KeyDecodingStrategy::useDefaultKeys;

  template <typename T>
  platform::Result<T> decode(const nlohmann::json& value) const {
    return platform::Result<T>::catching([&] {
      if (keyDecodingStrategy == KeyDecodingStrategy::convertFromSnakeCase)
        return decodeNode<T>(convertingKeys(value, convertFromSnakeCase));
      return decodeNode<T>(value);
    });
  }

  // Parses the bytes (any JSON value at the top, nested at most 512 deep);
  // text that is not JSON gives `dataCorrupted`.
  template <typename T>
  platform::Result<T> decode(std::span<const uint8_t> data) const {
    return parse(data).flatMap([&](const nlohmann::json& value) { return decode<T>(value); });
  }

  template <typename T>
  platform::Result<T> decode(const std::vector<uint8_t>& data) const {
    return decode<T>(std::span<const uint8_t>(data));
  }

  static platform::Result<nlohmann::json> parse(std::span<const uint8_t> data);
};

// Encodes as an empty object and decodes from any value.
struct Empty {
  friend bool operator==(const Empty&, const Empty&) = default;
};
void to_json(nlohmann::json& out, const Empty&);
void from_json(const nlohmann::json&, Empty&);

// Any encodable value, encoded exactly as the value itself (no extra level).
class AnyEncodable {
 public:
  template <typename T>
  explicit AnyEncodable(T value)
      : encode_([value = std::move(value)](nlohmann::json& out) { out = value; }) {}

  void encodeInto(nlohmann::json& out) const { encode_(out); }

 private:
  std::function<void(nlohmann::json&)> encode_;
};
void to_json(nlohmann::json& out, const AnyEncodable& value);

}  // namespace foundationkit
