#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FoundationKit/AppContext/TranslationApp.h"
#include "FoundationKit/Http/HttpCaller.h"
#include "FoundationKit/HttpApiClientBuilder/ApiTarget.h"
#include "FoundationKit/HttpApiClientBuilder/HttpEndpoint.h"
#include "FoundationKit/HttpApiClientBuilder/HttpInterceptor.h"
#include "FoundationKit/HttpApiClientBuilder/HttpRequestPromise.h"
#include "FoundationKit/Identity/DeviceInfo.h"
#include "platform/net/Url.h"

namespace foundationkit {

// Turns endpoint descriptions of one API into promises: the request is
// made, passed through the request interceptors in order, and handed to a
// promise together with the authenticator (as an always-interceptor).
//
// `build` gives a promise without the default interceptors; `withDefaults`
// and the verb operations add them: 2xx decodes, any other status fails
// with the API's error body or `DefaultError::statusCodeWasOtherThan200To299`.
class HttpRequestBuilder {
 public:
  using Interceptors = std::vector<std::shared_ptr<HttpRequestInterceptor>>;

  // Without a caller, an `HttpSession` of its own with the identity headers
  // of `deviceInfo`. The defaults provider becomes the first request
  // interceptor. `application` is not used.
  HttpRequestBuilder(platform::net::Url baseUrl, std::shared_ptr<HttpCaller> caller,
                     std::shared_ptr<HttpResponseInterceptor> authenticator,
                     std::shared_ptr<HttpRequestInterceptor> defaultsProvider,
                     TranslationApp application, DeviceInfo deviceInfo);
  virtual ~HttpRequestBuilder() = default;

  const platform::net::Url& baseUrl() const { return baseUrl_; }
  const std::shared_ptr<HttpCaller>& caller() const { return caller_; }
  const std::shared_ptr<HttpResponseInterceptor>& authenticator() const { return authenticator_; }

  virtual const std::optional<Interceptors>& interceptors() const { return interceptors_; }
  virtual void setInterceptors(std::optional<Interceptors> interceptors) {
    interceptors_ = std::move(interceptors);
  }
  // Appends a request interceptor.
  virtual void intercept(std::shared_ptr<HttpRequestInterceptor> interceptor);

  template <typename T>
  std::shared_ptr<HttpRequestPromise<T>> build(const HttpEndpoint& endpoint) const {
    return makePromise<T>(requestFor(endpoint), endpoint.encodingError());
  }
  template <typename T>
  std::shared_ptr<HttpRequestPromise<T>> build(const ApiTarget& target) const {
    auto [request, encodingError] = requestFor(target);
    return makePromise<T>(std::move(request), std::move(encodingError));
  }
  template <typename T>
  std::shared_ptr<HttpRequestPromise<T>> makePromise(
      platform::net::Request request,
      std::optional<platform::Error> encodingError = std::nullopt) const {
    auto promise = std::make_shared<HttpRequestPromise<T>>(caller_, intercepted(std::move(request)),
                                                           std::move(encodingError));
    if (authenticator_) promise->always(authenticator_);
    return promise;
  }
  template <typename T>
  std::shared_ptr<HttpRequestPromise<T>> withDefaults(const HttpEndpoint& endpoint) const {
    auto promise = build<T>(endpoint);
    promise->on(StatusRange{200, 300}, successInterceptor());
    promise->onAnyOtherStatusCode(failureInterceptor());
    return promise;
  }

  template <typename T>
  std::shared_ptr<HttpRequestPromise<T>> get(std::string path,
                                             std::optional<HeaderMap> header = std::nullopt) const {
    return withDefaults<T>(DefaultHttpEndpoint::get(std::move(path), std::move(header)));
  }
  template <typename T, typename Body>
  std::shared_ptr<HttpRequestPromise<T>> post(std::string path, std::optional<HeaderMap> header,
                                              const Body& body) const {
    return withDefaults<T>(DefaultHttpEndpoint::post(std::move(path), std::move(header), body));
  }
  template <typename T, typename Body>
  std::shared_ptr<HttpRequestPromise<T>> put(std::string path, std::optional<HeaderMap> header,
                                             const Body& body) const {
    return withDefaults<T>(DefaultHttpEndpoint::put(std::move(path), std::move(header), body));
  }
  template <typename T, typename Body>
  std::shared_ptr<HttpRequestPromise<T>> patch(std::string path, std::optional<HeaderMap> header,
                                               const Body& body) const {
    return withDefaults<T>(DefaultHttpEndpoint::patch(std::move(path), std::move(header), body));
  }
  template <typename T>
  std::shared_ptr<HttpRequestPromise<T>> patch(std::string path, std::optional<HeaderMap> header,
                                               const JsonObject& body) const {
    return withDefaults<T>(DefaultHttpEndpoint::patch(std::move(path), std::move(header), body));
  }
  template <typename T>
  std::shared_ptr<HttpRequestPromise<T>> delete_(
      std::string path, std::optional<HeaderMap> header = std::nullopt) const {
    return withDefaults<T>(DefaultHttpEndpoint::delete_(std::move(path), std::move(header)));
  }

 protected:
  // The request of an endpoint: the base URL (with the path appended as a
  // path component unless it is empty), a 60-second time-out, the
  // endpoint's method, exactly its header fields, and its body.
  virtual platform::net::Request requestFor(const HttpEndpoint& endpoint) const;
  // The same for a target, whose query items replace the base URL's query
  // ("+" sent as "%2B"); its body is encoded as JSON with default keys.
  virtual std::pair<platform::net::Request, std::optional<platform::Error>> requestFor(
      const ApiTarget& target) const;
  // The request after every request interceptor, in order.
  virtual platform::net::Request intercepted(platform::net::Request request) const;

  static std::shared_ptr<HttpResponseInterceptor> successInterceptor();
  static std::shared_ptr<HttpResponseInterceptor> failureInterceptor();

 private:
  platform::net::Url baseUrl_;
  std::shared_ptr<HttpCaller> caller_;
  std::shared_ptr<HttpResponseInterceptor> authenticator_;
  std::optional<Interceptors> interceptors_;
};

}  // namespace foundationkit
