#pragma once

#include <optional>
#include <string>
#include <vector>

#include "FoundationKit/Api/Codable.h"
#include "FoundationKit/Api/HttpRequester.h"
#include "FoundationKit/Api/HttpVerb.h"
#include "platform/net/Url.h"
#include "platform/net/UrlComponents.h"

namespace foundationkit {

// A request described in full: where it goes, its query, body and headers.
class ApiTarget {
 public:
  virtual ~ApiTarget() = default;

  virtual platform::net::Url baseUrl() const = 0;
  virtual std::string path() const = 0;
  virtual HttpVerb method() const = 0;
  // Replace any query of the base URL.
  virtual std::optional<std::vector<platform::net::QueryItem>> queryItems() const = 0;
  // Encoded as JSON with default keys.
  virtual std::optional<AnyEncodable> body() const = 0;
  virtual std::optional<HeaderMap> headers() const = 0;
};

}  // namespace foundationkit
