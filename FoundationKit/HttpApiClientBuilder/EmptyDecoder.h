#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "FoundationKit/Api/Codable.h"
#include "platform/core/Error.h"

namespace foundationkit {

// Whether `T` can be made without any data. Only types that opt in can:
// `Empty` does; a type that needs data never decodes from nothing.
template <typename T>
struct DecodesFromNoData : std::false_type {};
template <>
struct DecodesFromNoData<Empty> : std::true_type {};

// Makes values that need no data.
struct EmptyDecoder {
  struct Error {
    enum class Code { notSupported = 0 };
    static constexpr std::string_view errorDomain = "EmptyDecoder.Error";
    Code code = Code::notSupported;
    int64_t errorCode() const { return static_cast<int64_t>(code); }
    std::string errorMessage() const { return "The type cannot be made without data."; }
  };

  // Throws a `platform::Error` carrying `Error::notSupported` for a type
  // that did not opt in.
  template <typename T>
  T decode() const {
    if constexpr (DecodesFromNoData<T>::value) {
      return T{};
    } else {
      throw platform::Error::from(Error{});
    }
  }
};

}  // namespace foundationkit
