#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "FoundationKit/Api/ApiClient.h"
#include "FoundationKit/Api/Codable.h"

namespace foundationkit {

// An API client that decodes its answers into typed values with `decoder`.
//
// It judges the status first: a 2xx answer is decoded (no body gives
// `CodableError::noData`, a body that does not decode the decoder's
// `DecodingError`). Any other status is a failure that carries the status and
// the server's message: `HttpResponse::Error` when the body holds the API's
// error object, else the status error in the domain
// "com.quorvex.CodableHttpApiClient" (code = status, body attached), even
// when the body would decode as the wanted type.
class CodableHttpApiClient : public ApiClient {
 public:
  static constexpr std::string_view errorDomain = "com.quorvex.CodableHttpApiClient";

  struct CodableError {
    enum class Code { noData = 0 };
    static constexpr std::string_view errorDomain = "CodableHttpApiClient.CodableError";
    Code code = Code::noData;
    int64_t errorCode() const { return static_cast<int64_t>(code); }
    std::string errorMessage() const { return "The answer has no body."; }
  };

  CodableHttpApiClient(std::optional<platform::net::Url> baseUrl,
                       std::shared_ptr<HttpSession> session)
      : ApiClient(std::move(baseUrl), std::move(session)) {}

  // Keys as named until a client switches them (the text-checking clients
  // use snake_case both ways).
  JSONEncoder encoder;
  JSONDecoder decoder;

  using JsonHttpApiClient::send;

  template <typename T>
  std::shared_ptr<platform::net::UrlSessionTask> send(
      const platform::net::Request& request, std::function<void(platform::Result<T>)> completion) {
    return caller()->send(request, [decoder = decoder, completion = std::move(completion)](
                                       platform::Result<HttpResponse> result) {
      if (result.isFailure()) {
        completion(platform::Result<T>::failure(result.failureError()));
        return;
      }
      const HttpResponse& response = result.successValue();
      if (auto failure = statusFailure(response)) {
        completion(platform::Result<T>::failure(std::move(*failure)));
        return;
      }
      completion(decode<T>(decoder, response.data));
    });
  }

  // Sends and calls whichever handler matches the result, if given.
  template <typename T>
  std::shared_ptr<platform::net::UrlSessionTask> send(
      const platform::net::Request& request, std::function<void(const T&)> success,
      std::function<void(const platform::Error&)> error) {
    return send<T>(request,
                   std::function<void(platform::Result<T>)>(
                       [success = std::move(success), error = std::move(error)](
                           platform::Result<T> result) { result.handle(success, error); }));
  }

  // No body (or an empty one) gives `CodableError::noData`; otherwise what
  // `decoder` makes of it.
  template <typename T>
  platform::Result<T> deserialize(const std::optional<platform::net::Bytes>& data) const {
    return decode<T>(decoder, data);
  }

  // The failure of a response whose status is not 2xx; absent for 2xx.
  static std::optional<platform::Error> statusFailure(const HttpResponse& response);

 private:
  template <typename T>
  static platform::Result<T> decode(const JSONDecoder& decoder,
                                    const std::optional<platform::net::Bytes>& data) {
    // The transport hands over an empty buffer for an answer without a body.
    if (!data || data->empty())
      return platform::Result<T>::failure(platform::Error::from(CodableError{}));
    return decoder.decode<T>(std::span<const uint8_t>(*data));
  }
};

}  // namespace foundationkit
