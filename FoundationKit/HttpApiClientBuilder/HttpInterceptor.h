#pragma once

#include <functional>
#include <optional>
#include <variant>

#include "FoundationKit/Http/HttpResponse.h"
#include "platform/core/Error.h"
#include "platform/net/Request.h"

namespace foundationkit {

// What a response interceptor decides.
struct HttpResponseInterceptAction {
  struct Fail {
    platform::Error error;
  };
  struct Continue {};
  struct Success {};
  struct Retry {};

  std::variant<Fail, Continue, Success, Retry> value;

  static HttpResponseInterceptAction fail(platform::Error error) {
    return {Fail{std::move(error)}};
  }
  static HttpResponseInterceptAction continue_() { return {Continue{}}; }
  static HttpResponseInterceptAction success() { return {Success{}}; }
  static HttpResponseInterceptAction retry() { return {Retry{}}; }
};

// Looks at an answer before its body is decoded.
class HttpResponseInterceptor {
 public:
  virtual ~HttpResponseInterceptor() = default;
  virtual HttpResponseInterceptAction intercept(const HttpResponse& response) = 0;
};

// An interceptor made of a function.
class DefaultHttpResponseInterceptor final : public HttpResponseInterceptor {
 public:
  using Closure = std::function<HttpResponseInterceptAction(const HttpResponse&)>;

  explicit DefaultHttpResponseInterceptor(Closure closure) : closure_(std::move(closure)) {}
  HttpResponseInterceptAction intercept(const HttpResponse& response) override {
    return closure_(response);
  }

 private:
  Closure closure_;
};

// Changes a request before it is sent: a replacement, or none to keep it.
class HttpRequestInterceptor {
 public:
  virtual ~HttpRequestInterceptor() = default;
  virtual std::optional<platform::net::Request> intercept(
      const platform::net::Request& request) = 0;
};

}  // namespace foundationkit
