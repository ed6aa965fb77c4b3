#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "FoundationKit/Json/JSONDeserializable.h"
#include "FoundationKit/Json/Json.h"
#include "platform/core/Error.h"
#include "platform/core/Result.h"
#include "platform/net/Request.h"
#include "platform/net/UrlSession.h"

namespace foundationkit {

// The key under which errors built from an answer carry its body.
inline constexpr std::string_view kOriginalHttpResponseData = "OriginalHttpResponseData";
// The key of an error's failure reason.
inline constexpr std::string_view kLocalizedFailureReasonKey = "NSLocalizedFailureReason";

// One HTTP answer as the transport hands it over, whatever its status: the
// clients judge it with `dataResult` and `jsonResult`.
struct HttpResponse {
  // The error an API reports in its body: {"error": {"code": 7, "message": "x"}}.
  struct Error : JSONDeserializable {
    static constexpr std::string_view errorDomain = "HttpResponse.Error";

    int64_t code = 0;
    std::string message;

    Error() = default;
    Error(int64_t code, std::string message) : code(code), message(std::move(message)) {}
    // Reads "code" as an integer and "message" as a text; throws the
    // `JSONError` of the key readers when either is missing or mistyped.
    explicit Error(const nlohmann::json& object);

    int64_t errorCode() const { return code; }
    const std::string& errorMessage() const { return message; }
    friend bool operator==(const Error& a, const Error& b) {
      return a.code == b.code && a.message == b.message;
    }
  };

  int64_t statusCode = 0;
  // Absent only when the transport gave no body at all.
  std::optional<platform::net::Bytes> data;
  // As sent, including a test-run query item the session added.
  platform::net::Request request;

  HttpResponse(int64_t statusCode, std::optional<platform::net::Bytes> data,
               platform::net::Request request)
      : statusCode(statusCode), data(std::move(data)), request(std::move(request)) {}

  // From what a finished task delivered; the text error "Invalid
  // HTTPURLResponse" without an HTTP response.
  static platform::Result<HttpResponse> make(
      const std::optional<platform::net::HttpUrlResponse>& response, platform::net::Request request,
      std::optional<platform::net::Bytes> data);

  // The body, when there is one and the status is listed; otherwise the
  // status error.
  platform::Result<platform::net::Bytes> dataResult(
      std::string_view errorDomain, std::span<const int64_t> successStatusCodes) const;
  platform::Result<platform::net::Bytes> dataResult(
      std::string_view errorDomain, std::initializer_list<int64_t> successStatusCodes) const {
    return dataResult(errorDomain, std::span<const int64_t>(successStatusCodes));
  }

  // The parsed body: an API error body gives `HttpResponse::Error` (before
  // the status is looked at); a listed status gives the JSON; anything else
  // the status error. A body that does not parse gives the parser's error
  // with the body attached.
  platform::Result<Json> jsonResult(std::string_view errorDomain,
                                    std::span<const int64_t> successStatusCodes) const;
  platform::Result<Json> jsonResult(std::string_view errorDomain,
                                    std::initializer_list<int64_t> successStatusCodes) const {
    return jsonResult(errorDomain, std::span<const int64_t>(successStatusCodes));
  }

  // The error of a failed status in `errorDomain`: code = status, message =
  // the standard reason phrase, failure reason = the body as text (empty
  // when not UTF-8) or the phrase without a body, and the body under
  // `kOriginalHttpResponseData`.
  platform::Error statusError(std::string_view errorDomain) const;

  // `error` with `body` (when there is one) under `kOriginalHttpResponseData`.
  static platform::Error attachingBody(platform::Error error,
                                       const std::optional<platform::net::Bytes>& body);

  // "Status Code: 200", a line break, then the body as text: "<empty>"
  // without a body, "nil" for one that is not UTF-8.
  std::string debugDescription() const;
};

}  // namespace foundationkit
