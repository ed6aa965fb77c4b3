/*
 * Makes the endpoints that carry a JSON body: `post`, `put` and both forms of `patch` encode first
 * and hand the result, bytes or error, to `withBody`, which settles the content type and keeps
 * whichever of the two it got.
 */
#include "FoundationKit/HttpApiClientBuilder/HttpEndpoint.h"

#include "FoundationKit/Http/Header.h"
#include "platform/net/HeaderFields.h"

namespace foundationkit {

DefaultHttpEndpoint DefaultHttpEndpoint::patch(std::string path, std::optional<HeaderMap> header,
                                               const JsonObject& body) {
  return withBody(std::move(path), std::move(header), JSONEncoder().encode(body), HttpVerb::patch);
}

DefaultHttpEndpoint DefaultHttpEndpoint::withBody(std::string path, std::optional<HeaderMap> header,
                                                  platform::Result<platform::net::Bytes> body,
                                                  HttpVerb method) {
  HeaderMap fields = header.value_or(HeaderMap{});
  // Header names are not case-sensitive: a "content-type" would otherwise
  // travel beside ours.
  std::erase_if(fields, [](const auto& field) {
    return platform::net::HeaderFields::namesEqual(field.first, Header::contentType);
  });
  // `emplace` leaves an existing entry as it is, so ours takes effect only because the erase above
  // removed each spelling of the name.
  fields.emplace(Header::contentType, "application/json");
  if (body.isFailure())
    return DefaultHttpEndpoint(std::move(path), std::move(fields), std::nullopt, method,
                               body.failureError());
  return DefaultHttpEndpoint(std::move(path), std::move(fields), body.successValue(), method);
}

}  // namespace foundationkit
