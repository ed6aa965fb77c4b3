/*
 * Turns what a finished task delivered into a response value, and that value into a success or an
 * error. `make` demands only that an HTTP response exists; judging the status is left to
 * `dataResult` and `jsonResult`. The first looks at body and status alone, while the second parses
 * before it looks at the status. Both fall back on `statusError`, and `attachingBody` keeps the
 * raw bytes within reach of whoever handles the error.
 */
#include "FoundationKit/Http/HttpResponse.h"

#include <algorithm>

#include "FoundationKit/Json/JsonConversion.h"
#include "FoundationKit/Json/JsonDecoding.h"
#include "platform/net/HttpStatus.h"
#include "platform/text/Utf8.h"

namespace foundationkit {
namespace {

bool listed(int64_t status, std::span<const int64_t> codes) {
  return std::find(codes.begin(), codes.end(), status) != codes.end();
}

// The view borrows the bytes, so it must not outlive them.
std::string_view asText(const platform::net::Bytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The API's error body, when the object's "error" member holds an integer
// "code" and a text "message"; anything else passes silently.
std::optional<HttpResponse::Error> apiError(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  auto error = value.find("error");
  if (error == value.end() || !error->is_object()) return std::nullopt;
  auto code = error->find("code");
  auto message = error->find("message");
  if (code == error->end() || message == error->end()) return std::nullopt;
  // These conversions give an empty optional on a wrong type, where the constructor from JSON
  // throws. A code of "7" in quotes thus means "not an API error" and the status decides.
  std::optional<int64_t> number = convertJson<int64_t>(*code);
  std::optional<std::string> text = convertJson<std::string>(*message);
  if (!number || !text) return std::nullopt;
  return HttpResponse::Error(*number, std::move(*text));
}

}  // namespace

// `code` is declared first and so is read first: when both keys are bad, the exception is the one
// for "code".
HttpResponse::Error::Error(const nlohmann::json& object)
    : code(decode<int64_t>(object, "code")), message(decode<std::string>(object, "message")) {}

platform::Result<HttpResponse> HttpResponse::make(
    const std::optional<platform::net::HttpUrlResponse>& response, platform::net::Request request,
    std::optional<platform::net::Bytes> data) {
  if (!response)
    return platform::Result<HttpResponse>::failure(
        platform::Error::text("Invalid HTTPURLResponse"));
  return platform::Result<HttpResponse>::success(
      HttpResponse(response->statusCode, std::move(data), std::move(request)));
}

platform::Error HttpResponse::statusError(std::string_view errorDomain) const {
  const std::string phrase = platform::net::reasonPhrase(statusCode);
  std::string reason = phrase;
  // A present but empty body also replaces the phrase: a 404 with zero bytes has the message "Not
  // Found" and an empty reason.
  if (data) reason = platform::text::isValidUtf8(asText(*data)) ? std::string(asText(*data)) : "";
  platform::Error error(std::string(errorDomain), statusCode, phrase);
  error.setUserInfo(std::string(kLocalizedFailureReasonKey), std::move(reason));
  return attachingBody(std::move(error), data);
}

platform::Error HttpResponse::attachingBody(platform::Error error,
                                            const std::optional<platform::net::Bytes>& body) {
  if (body) error.setUserInfo(std::string(kOriginalHttpResponseData), *body);
  return error;
}

platform::Result<platform::net::Bytes> HttpResponse::dataResult(
    std::string_view errorDomain, std::span<const int64_t> successStatusCodes) const {
  // The body is copied out, so the response can be asked again.
  if (data && listed(statusCode, successStatusCodes))
    return platform::Result<platform::net::Bytes>::success(*data);
  return platform::Result<platform::net::Bytes>::failure(statusError(errorDomain));
}

platform::Result<Json> HttpResponse::jsonResult(std::string_view errorDomain,
                                                std::span<const int64_t> successStatusCodes) const {
  using R = platform::Result<Json>;
  // A missing body fails whatever the status, so the error may carry code 200.
  if (!data) return R::failure(statusError(errorDomain));
  R parsed = Json::withData(*data);
  // Parsing comes before the status check: a 502 with an HTML page gives the parser's error, not
  // one with code 502.
  if (parsed.isFailure()) return R::failure(attachingBody(parsed.failureError(), data));
  // An error body is a failure even under a listed status.
  if (auto error = apiError(parsed.successValue().json()))
    return R::failure(platform::Error::from(std::move(*error)));
  if (listed(statusCode, successStatusCodes)) return parsed;
  return R::failure(statusError(errorDomain));
}

std::string HttpResponse::debugDescription() const {
  std::string body;
  if (!data) {
    body = "<empty>";
  } else if (platform::text::isValidUtf8(asText(*data))) {
    body = asText(*data);
  } else {
    body = "nil";
  }
  return "Status Code: " + std::to_string(statusCode) + "\n" + body;
}

}  // namespace foundationkit
