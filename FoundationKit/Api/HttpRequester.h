#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "FoundationKit/Api/HttpVerb.h"
#include "platform/net/Request.h"
#include "platform/net/Url.h"

namespace foundationkit {

using HeaderMap = std::map<std::string, std::string>;

// Builds the requests of one API from its base URL.
class HttpRequester {
 public:
  virtual ~HttpRequester() = default;

  // Absent when the API's host is not configured; its requests then have no
  // URL, and sending them fails with "service not configured".
  virtual const std::optional<platform::net::Url>& baseUrl() const = 0;

  platform::net::Request get(std::string_view path,
                             const std::optional<HeaderMap>& header = std::nullopt) const;
  platform::net::Request post(std::string_view path, const std::optional<HeaderMap>& header,
                              platform::net::Bytes body) const;
  platform::net::Request put(std::string_view path, const std::optional<HeaderMap>& header,
                             platform::net::Bytes body) const;
  platform::net::Request patch(std::string_view path, const std::optional<HeaderMap>& header,
                               platform::net::Bytes body) const;
  platform::net::Request delete_(std::string_view path,
                                 const std::optional<HeaderMap>& header = std::nullopt) const;

  // The base URL itself for an empty path (so a query on it, such as an API
  // key, stays), else the base with the path appended after one slash. Every
  // verb but GET gets "Content-Type: application/json"; then the header map
  // is applied, so its "Content-Type" wins.
  platform::net::Request createRequest(HttpVerb verb, std::string_view path,
                                       const std::optional<HeaderMap>& header,
                                       std::optional<platform::net::Bytes> body) const;
};

}  // namespace foundationkit
