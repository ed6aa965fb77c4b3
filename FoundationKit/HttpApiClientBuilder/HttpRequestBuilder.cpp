/*
 * Turns an endpoint or a target into a request, and holds the list of request interceptors that
 * may replace it. Both `requestFor` forms join URL and path and end in `requestWith`, so time-out,
 * method, fields and body are set in one place. `makePromise` in the header then sends the request
 * through `intercepted`, which is why an interceptor sees it complete, body included. An encoding
 * error travels beside the request, not through the interceptors.
 */
#include "FoundationKit/HttpApiClientBuilder/HttpRequestBuilder.h"

#include "FoundationKit/Http/HttpSession.h"
#include "platform/net/UrlComponents.h"

namespace foundationkit {
namespace {

constexpr double kTimeoutInterval = 60;

// The base URL itself for an empty path, else with the path appended after
// exactly one slash.
platform::net::UrlComponents joined(const platform::net::Url& base, std::string_view path) {
  platform::net::UrlComponents components = base.components();
  // Skipped for an empty path, so the base URL gains no trailing slash.
  if (!path.empty()) components.appendingPathComponent(path);
  return components;
}

platform::net::Request requestWith(std::string url, HttpVerb method,
                                   const std::optional<HeaderMap>& header,
                                   std::optional<platform::net::Bytes> body) {
  platform::net::Request request(std::move(url));
  request.setTimeoutInterval(kTimeoutInterval);
  request.setHttpMethod(std::string(toString(method)));
  if (header)
    for (const auto& [name, value] : *header) request.setValue(value, name);
  request.setHttpBody(std::move(body));
  return request;
}

}  // namespace

HttpRequestBuilder::HttpRequestBuilder(platform::net::Url baseUrl,
                                       std::shared_ptr<HttpCaller> caller,
                                       std::shared_ptr<HttpResponseInterceptor> authenticator,
                                       std::shared_ptr<HttpRequestInterceptor> defaultsProvider,
                                       TranslationApp application, DeviceInfo deviceInfo)
    : baseUrl_(std::move(baseUrl)),
      caller_(std::move(caller)),
      authenticator_(std::move(authenticator)) {
  // Tests the member, since the parameter has been moved from by now.
  if (!caller_) caller_ = std::make_shared<HttpSession>(application, std::move(deviceInfo));
  // Without a provider the optional stays unset, which `interceptors()` shows as no list instead
  // of an empty one.
  if (defaultsProvider) interceptors_ = Interceptors{std::move(defaultsProvider)};
}

void HttpRequestBuilder::intercept(std::shared_ptr<HttpRequestInterceptor> interceptor) {
  if (!interceptors_) interceptors_.emplace();
  interceptors_->push_back(std::move(interceptor));
}

platform::net::Request HttpRequestBuilder::requestFor(const HttpEndpoint& endpoint) const {
  const std::string path = endpoint.path();
  // An empty path takes the base URL's text as it was given, without a round trip through its
  // components.
  std::string url = path.empty() ? baseUrl_.text() : joined(baseUrl_, path).string().value_or("");
  return requestWith(std::move(url), endpoint.method(), endpoint.header(), endpoint.body());
}

std::pair<platform::net::Request, std::optional<platform::Error>> HttpRequestBuilder::requestFor(
    const ApiTarget& target) const {
  // The target brings its own base URL; `baseUrl_` plays no part here.
  platform::net::UrlComponents components = joined(target.baseUrl(), target.path());
  // Cleared even when the target has no items: "/echo?old=1" never sends "old=1".
  components.setPercentEncodedQuery(std::nullopt);
  // Query items are written with "+" as "%2B": a server would read a bare
  // "+" as a blank.
  if (std::optional<std::vector<platform::net::QueryItem>> items = target.queryItems())
    components.appending(*items);
  std::optional<platform::net::Bytes> body;
  std::optional<platform::Error> encodingError;
  if (std::optional<AnyEncodable> value = target.body()) {
    platform::Result<platform::net::Bytes> encoded = JSONEncoder().encode(*value);
    if (encoded.isSuccess()) {
      body = encoded.successValue();
    } else {
      // `body` stays unset, so the request is still made but without one.
      encodingError = encoded.failureError();
    }
  }
  return {requestWith(components.string().value_or(""), target.method(), target.headers(),
                      std::move(body)),
          std::move(encodingError)};
}

platform::net::Request HttpRequestBuilder::intercepted(platform::net::Request request) const {
  // Each interceptor gets what the one before it left. The entries must not be null.
  if (interceptors_)
    for (const auto& interceptor : *interceptors_)
      if (std::optional<platform::net::Request> replaced = interceptor->intercept(request))
        request = std::move(*replaced);
  return request;
}

std::shared_ptr<HttpResponseInterceptor> HttpRequestBuilder::successInterceptor() {
  return std::make_shared<DefaultHttpResponseInterceptor>(
      [](const HttpResponse&) { return HttpResponseInterceptAction::success(); });
}

std::shared_ptr<HttpResponseInterceptor> HttpRequestBuilder::failureInterceptor() {
  return std::make_shared<DefaultHttpResponseInterceptor>([](const HttpResponse& response) {
    // Decides from the response alone, so one promise's interceptor needs no state of its own.
    return HttpResponseInterceptAction::fail(HttpRequestPromiseCore::defaultFailure(response));
  });
}

}  // namespace foundationkit
