#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <variant>

#include "platform/core/Error.h"

namespace foundationkit {

// The one error kind of all JSON reading. It travels inside a
// `platform::Error` (`Error::from`), whose code is the case's position
// (0…3); it has no message texts of its own.
struct JSONError {
  static constexpr std::string_view errorDomain = "JSONError";

  // The object has no member under `key`.
  struct MissingAttribute {
    std::string key;
    friend bool operator==(const MissingAttribute&, const MissingAttribute&) = default;
  };
  // The member (or, for the list readings, the whole object) is not of
  // `type`, or its conversion to `type` failed.
  struct InvalidAttributeType {
    std::string key;
    std::string type;
    nlohmann::json value;
    friend bool operator==(const InvalidAttributeType&, const InvalidAttributeType&) = default;
  };
  // The member has the right type but an unusable value.
  struct InvalidAttribute {
    std::string key;
    friend bool operator==(const InvalidAttribute&, const InvalidAttribute&) = default;
  };
  // A value of the wrong kind: `type` names it ("Json" for a `Json` of the
  // wrong form, a JSON kind such as "array" for a value), `value` is the
  // value itself where there is one.
  struct InvalidType {
    std::string type;
    nlohmann::json value;
    friend bool operator==(const InvalidType&, const InvalidType&) = default;
  };

  using Case = std::variant<MissingAttribute, InvalidAttributeType, InvalidAttribute, InvalidType>;
  Case reason;

  int errorCode() const { return static_cast<int>(reason.index()); }

  template <typename C>
  const C* get() const {
    return std::get_if<C>(&reason);
  }

  friend bool operator==(const JSONError&, const JSONError&) = default;

  static platform::Error missingAttribute(std::string key);
  static platform::Error invalidAttributeType(std::string key, std::string type,
                                              nlohmann::json value);
  static platform::Error invalidAttribute(std::string key);
  static platform::Error invalidType(std::string type, nlohmann::json value = nullptr);
};

// The name of a JSON value's kind for `InvalidType`: "object", "array",
// "string", "number", "boolean", "null".
std::string jsonKindName(const nlohmann::json& value);

}  // namespace foundationkit
