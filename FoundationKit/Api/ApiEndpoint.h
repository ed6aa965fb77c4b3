#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/net/Url.h"

namespace foundationkit {

// A web API base.
class ApiEndpoint {
 public:
  virtual ~ApiEndpoint() = default;
  // The complete URL text: scheme, host and path.
  virtual std::string path() const = 0;
  // `path` parsed; absent when it is no absolute URL with a host (an
  // endpoint whose host is not configured).
  virtual std::optional<platform::net::Url> url() const;
};

struct ApiEndpointImplementation final : ApiEndpoint {
  // `configured` false marks an endpoint whose host has no value: it has no
  // URL whatever its text looks like.
  explicit ApiEndpointImplementation(std::string path, bool configured = true)
      : path_(std::move(path)), configured_(configured) {}
  std::string path() const override { return path_; }
  std::optional<platform::net::Url> url() const override;

  friend bool operator==(const ApiEndpointImplementation& a, const ApiEndpointImplementation& b) {
    return a.path_ == b.path_ && a.configured_ == b.configured_;
  }

 private:
  std::string path_;
  bool configured_;
};

// Each gives the endpoint "https://" + the configured host + `path`, joined
// as they are (paths start with "/"). All are HTTPS: no endpoint of this
// system is plain http.
//
// The secure API; while `ChinaChecks::isChineseUser()` holds (checked on each
// call), the secure host in it is replaced by the China-region host.
ApiEndpointImplementation secureApiEndpoint(std::string_view path);
// The same API host, for the translation fallback.
ApiEndpointImplementation fallbackApiEndpoint(std::string_view path);
ApiEndpointImplementation stagingApiEndpoint(std::string_view path);
ApiEndpointImplementation medicalApiEndpoint(std::string_view path);
// The outside marketing service's API; nothing in this system calls it.
ApiEndpointImplementation marketingApiEndpoint(std::string_view path);

}  // namespace foundationkit
