#pragma once

#include <concepts>
#include <optional>
#include <span>

#include "FoundationKit/Api/Codable.h"
#include "FoundationKit/HttpApiClientBuilder/ApiErrorResponse.h"
#include "FoundationKit/HttpApiClientBuilder/DefaultError.h"
#include "FoundationKit/HttpApiClientBuilder/EmptyDecoder.h"
#include "platform/core/Result.h"
#include "platform/net/Request.h"

namespace foundationkit {

// Turns an answer's body into a value of the caller's type.
template <typename A, typename T>
concept Accept = requires(const A& accept, const std::optional<platform::net::Bytes>& data) {
  { accept.template convert<T>(data) } -> std::same_as<platform::Result<T>>;
};

// Makes the value without reading the body; throws
// `EmptyDecoder::Error::notSupported` for a type that needs data.
struct EmptyAccept {
  template <typename T>
  platform::Result<T> convert(const std::optional<platform::net::Bytes>&) const {
    return platform::Result<T>::success(EmptyDecoder().decode<T>());
  }
};

// Decodes the body as JSON with default keys. A body that is not the type
// but the API's error body gives that error; no body, or one that is
// neither, gives `DefaultError::dataCouldNotBeParsed`.
struct JsonAccept {
  template <typename T>
  platform::Result<T> convert(const std::optional<platform::net::Bytes>& data) const {
    using R = platform::Result<T>;
    if (!data || data->empty())
      return R::failure(platform::Error::from(DefaultError::dataCouldNotBeParsed()));
    const JSONDecoder decoder;
    R decoded = decoder.decode<T>(std::span<const uint8_t>(*data));
    if (decoded.isSuccess()) return decoded;
    platform::Result<ApiErrorResponse> apiError =
        decoder.decode<ApiErrorResponse>(std::span<const uint8_t>(*data));
    if (apiError.isSuccess())
      return R::failure(platform::Error::from(apiError.successValue().error));
    return R::failure(platform::Error::from(DefaultError::dataCouldNotBeParsed()));
  }
};

}  // namespace foundationkit
