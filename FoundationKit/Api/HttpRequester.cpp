/*
 * Turns a verb, path, headers and body into a request against the API's base URL. The verb methods
 * only choose the arguments; createRequest does the work and asks the virtual baseUrl() anew on
 * each call. Nothing is sent or stored here.
 */
#include "FoundationKit/Api/HttpRequester.h"

#include "FoundationKit/Http/Header.h"
#include "FoundationKit/Http/RequestUtilities.h"
#include "platform/net/UrlComponents.h"

namespace foundationkit {

platform::net::Request HttpRequester::createRequest(
    HttpVerb verb, std::string_view path, const std::optional<HeaderMap>& header,
    std::optional<platform::net::Bytes> body) const {
  platform::net::Request request;
  // Without a base URL only the URL is skipped; method, body and headers are still filled in.
  if (const std::optional<platform::net::Url>& base = baseUrl()) {
    if (path.empty()) {
      request.setUrl(base->text());
    } else {
      platform::net::UrlComponents components = base->components();
      components.appendingPathComponent(path);
      request.setUrl(components.string().value_or(""));
    }
  }
  request.setHttpMethod(std::string(toString(verb)));
  request.setHttpBody(std::move(body));
  // Must run before the header map is applied, or it would overwrite the caller's type. DELETE
  // gets it too, though it carries no body.
  if (verb != HttpVerb::get) request.setValue("application/json", Header::contentType);
  if (header) appendHTTPHeaderFields(request, *header);
  return request;
}

platform::net::Request HttpRequester::get(std::string_view path,
                                          const std::optional<HeaderMap>& header) const {
  return createRequest(HttpVerb::get, path, header, std::nullopt);
}
platform::net::Request HttpRequester::post(std::string_view path,
                                           const std::optional<HeaderMap>& header,
                                           platform::net::Bytes body) const {
  // An empty buffer still counts as a present body; only GET and DELETE pass none.
  return createRequest(HttpVerb::post, path, header, std::move(body));
}
platform::net::Request HttpRequester::put(std::string_view path,
                                          const std::optional<HeaderMap>& header,
                                          platform::net::Bytes body) const {
  return createRequest(HttpVerb::put, path, header, std::move(body));
}
platform::net::Request HttpRequester::patch(std::string_view path,
                                            const std::optional<HeaderMap>& header,
                                            platform::net::Bytes body) const {
  return createRequest(HttpVerb::patch, path, header, std::move(body));
}
platform::net::Request HttpRequester::delete_(std::string_view path,
                                              const std::optional<HeaderMap>& header) const {
  return createRequest(HttpVerb::delete_, path, header, std::nullopt);
}

}  // namespace foundationkit
