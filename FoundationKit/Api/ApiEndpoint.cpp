/*
 * Builds the HTTPS base addresses of the web APIs from configured host names. Each factory looks
 * its host up when called and records in the endpoint whether one was found; url() then yields
 * nothing for an endpoint without a host, so a client built on it has no base URL.
 */
#include "FoundationKit/Api/ApiEndpoint.h"

#include "FoundationKit/Identity/ApplicationInfo.h"
#include "FoundationKit/Utilities/StringUtilities.h"

namespace foundationkit {
namespace {

ApiEndpointImplementation endpoint(std::string_view hostEntry, std::string_view path) {
  const std::optional<std::string> host = configuredHost(hostEntry);
  return ApiEndpointImplementation("https://" + host.value_or("") + std::string(path),
                                   host.has_value());
}

}  // namespace

std::optional<platform::net::Url> ApiEndpoint::url() const {
  std::optional<platform::net::Url> parsed = platform::net::Url::parse(path());
  if (!parsed || parsed->host().empty()) return std::nullopt;
  return parsed;
}

std::optional<platform::net::Url> ApiEndpointImplementation::url() const {
  if (!configured_) return std::nullopt;
  return ApiEndpoint::url();
}

ApiEndpointImplementation secureApiEndpoint(std::string_view path) {
  std::optional<std::string> host = configuredHost("api.secureHost");
  if (!host) return ApiEndpointImplementation("https://" + std::string(path), false);
  // The replacement runs before the path is added, so a path that happens to contain the host name
  // stays untouched.
  const std::string base = replacingForChinaIfNeeded("https://" + *host, *host,
                                                     configuredHost("api.chinaHost").value_or(""));
  return ApiEndpointImplementation(base + std::string(path));
}

ApiEndpointImplementation fallbackApiEndpoint(std::string_view path) {
  return endpoint("api.fallbackHost", path);
}
ApiEndpointImplementation stagingApiEndpoint(std::string_view path) {
  return endpoint("api.stagingHost", path);
}
ApiEndpointImplementation medicalApiEndpoint(std::string_view path) {
  return endpoint("api.medicalHost", path);
}
ApiEndpointImplementation marketingApiEndpoint(std::string_view path) {
  return endpoint("api.marketingHost", path);
}

}  // namespace foundationkit
