#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "FoundationKit/Api/Codable.h"
#include "FoundationKit/Api/HttpRequester.h"
#include "FoundationKit/Api/HttpVerb.h"
#include "platform/core/Error.h"
#include "platform/net/Request.h"

namespace foundationkit {

// One call of an API, relative to the builder's base URL.
class HttpEndpoint {
 public:
  virtual ~HttpEndpoint() = default;

  virtual std::string path() const = 0;
  virtual std::optional<HeaderMap> header() const = 0;
  virtual std::optional<platform::net::Bytes> body() const = 0;
  virtual HttpVerb method() const = 0;
  // Why the body could not be made; a request with such an endpoint is
  // never sent.
  virtual std::optional<platform::Error> encodingError() const { return std::nullopt; }
};

// A JSON object of any values, the body of the map form of `patch`.
using JsonObject = std::map<std::string, nlohmann::json>;

// An endpoint as a value. The forms with a body encode it as compact JSON
// with default keys and set "Content-Type" to "application/json", replacing
// a given one. A body that cannot be encoded (a NaN or infinite number,
// text that is not UTF-8, a `to_json` that throws) leaves the endpoint
// without a body and with the error in `encodingError`.
class DefaultHttpEndpoint final : public HttpEndpoint {
 public:
  DefaultHttpEndpoint(std::string path, std::optional<HeaderMap> header,
                      std::optional<platform::net::Bytes> body, HttpVerb method,
                      std::optional<platform::Error> encodingError = std::nullopt)
      : path_(std::move(path)),
        header_(std::move(header)),
        body_(std::move(body)),
        method_(method),
        encodingError_(std::move(encodingError)) {}

  static DefaultHttpEndpoint get(std::string path, std::optional<HeaderMap> header = std::nullopt) {
    return DefaultHttpEndpoint(std::move(path), std::move(header), std::nullopt, HttpVerb::get);
  }
  template <typename Body>
  static DefaultHttpEndpoint post(std::string path, std::optional<HeaderMap> header,
                                  const Body& body) {
    return withBody(std::move(path), std::move(header), JSONEncoder().encode(body), HttpVerb::post);
  }
  template <typename Body>
  static DefaultHttpEndpoint put(std::string path, std::optional<HeaderMap> header,
                                 const Body& body) {
    return withBody(std::move(path), std::move(header), JSONEncoder().encode(body), HttpVerb::put);
  }
  template <typename Body>
  static DefaultHttpEndpoint patch(std::string path, std::optional<HeaderMap> header,
                                   const Body& body) {
    return withBody(std::move(path), std::move(header), JSONEncoder().encode(body),
                    HttpVerb::patch);
  }
  static DefaultHttpEndpoint patch(std::string path, std::optional<HeaderMap> header,
                                   const JsonObject& body);
  static DefaultHttpEndpoint delete_(std::string path,
                                     std::optional<HeaderMap> header = std::nullopt) {
    return DefaultHttpEndpoint(std::move(path), std::move(header), std::nullopt, HttpVerb::delete_);
  }

  std::string path() const override { return path_; }
  std::optional<HeaderMap> header() const override { return header_; }
  std::optional<platform::net::Bytes> body() const override { return body_; }
  HttpVerb method() const override { return method_; }
  std::optional<platform::Error> encodingError() const override { return encodingError_; }

 private:
  static DefaultHttpEndpoint withBody(std::string path, std::optional<HeaderMap> header,
                                      platform::Result<platform::net::Bytes> body, HttpVerb method);

  std::string path_;
  std::optional<HeaderMap> header_;
  std::optional<platform::net::Bytes> body_;
  HttpVerb method_;
  std::optional<platform::Error> encodingError_;
};

}  // namespace foundationkit
