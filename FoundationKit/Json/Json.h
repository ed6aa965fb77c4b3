#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <istream>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "FoundationKit/Json/JSONDeserializable.h"
#include "FoundationKit/Json/JSONError.h"
#include "platform/core/Result.h"

namespace foundationkit {

// A parsed top-level JSON value: an object, a list of objects, or any other
// list. Nothing here throws: every failure is a `Result` failure.
class Json {
 public:
  enum class Form { array, object, objects };

  // Errors of parsing and writing JSON text. The parser's position (bytes
  // from the start) is in the user info under `positionKey` where known.
  static constexpr std::string_view serializationErrorDomain = "JSONSerialization";
  static constexpr std::string_view positionKey = "position";
  enum SerializationCode : int64_t {
    syntaxError = 1,   // not JSON, invalid UTF-8, trailing text
    notContainer = 2,  // the top level is not an object or an array
    tooDeep = 3,       // nesting deeper than `maxDepth`
    unwritable = 4,    // a value JSON text cannot hold (NaN, invalid UTF-8 text)
  };
  // Objects and arrays nest at most this deep, so that no recursive walk of
  // a parsed value can exhaust the stack.
  static constexpr size_t maxDepth = 512;

  // Classifies a value: an object gives `object`; a list of only objects
  // (the empty list too) `objects`; any other list `array`; anything else
  // fails with `invalidType`.
  static platform::Result<Json> withJson(nlohmann::json value);
  // Parses JSON text; the top level must be an object or an array.
  static platform::Result<Json> withData(std::span<const uint8_t> data);
  static platform::Result<Json> withString(std::string_view text);
  // Parses from a stream that the caller opened, up to its end.
  static platform::Result<Json> withStream(std::istream& stream);

  Form form() const { return form_; }
  const nlohmann::json& json() const& { return value_; }
  // The value moved out, for a reader that keeps it.
  nlohmann::json json() && { return std::move(value_); }

  // The value as compact JSON text.
  platform::Result<std::vector<uint8_t>> data() const;

  // The payload when the value has that form, else `invalidType` ("Json").
  platform::Result<nlohmann::json::array_t> array() const;
  platform::Result<nlohmann::json> object() const;
  platform::Result<nlohmann::json::array_t> objects() const;

  // A model type from the `object` form, or a list of them
  // (`parse<std::vector<T>>()`) from the `objects` form, built in order;
  // the first element that fails is the failure.
  template <typename T>
  platform::Result<T> parse() const;

 private:
  Json(Form form, nlohmann::json value) : form_(form), value_(std::move(value)) {}

  platform::Error wrongForm() const;

  Form form_;
  nlohmann::json value_;
};

namespace detail {
template <typename T>
struct IsVector : std::false_type {};
template <typename U>
struct IsVector<std::vector<U>> : std::true_type {
  using Element = U;
};
}  // namespace detail

template <typename T>
platform::Result<T> Json::parse() const {
  if constexpr (detail::IsVector<T>::value) {
    using Element = typename detail::IsVector<T>::Element;
    static_assert(IsJSONDeserializable<Element>, "parse() builds JSONDeserializable types");
    if (form_ != Form::objects) return platform::Result<T>::failure(wrongForm());
    return platform::Result<T>::catching([&] {
      T out;
      out.reserve(value_.size());
      for (const auto& element : value_) out.emplace_back(element);
      return out;
    });
  } else {
    static_assert(IsJSONDeserializable<T>, "parse() builds JSONDeserializable types");
    if (form_ != Form::object) return platform::Result<T>::failure(wrongForm());
    return platform::Result<T>::catching([&] { return T(value_); });
  }
}

}  // namespace foundationkit
