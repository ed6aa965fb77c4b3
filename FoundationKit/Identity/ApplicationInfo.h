#pragma once

#include <optional>
#include <string>

#include "platform/files/Bundle.h"

namespace foundationkit {

// Which app and which build is talking: read once from a bundle's
// information list, then passed by value.
struct ApplicationInfo {
  // The configured fallback stands in when "CFBundleIdentifier" is absent or
  // not a text; "10.x" stands in for a missing version or build.
  explicit ApplicationInfo(const platform::files::Bundle& bundle);
  ApplicationInfo(std::string bundleIndentifier, std::string version, std::string build)
      : bundleIndentifier(std::move(bundleIndentifier)),
        version(std::move(version)),
        build(std::move(build)) {}

  std::string bundleIndentifier;
  std::string version;
  std::string build;

  // The main bundle's "APP_ID" when it is a text.
  static std::optional<std::string> clientId();

  // The API bases: "https://" and a configured host, no path, no trailing
  // slash; absent while the host is not configured. Every base is HTTPS.
  // `secureBaseUrl` takes the China-region host while
  // `ChinaChecks::isChineseUser()` holds (read on each call).
  static std::optional<std::string> secureBaseUrl();
  static std::optional<std::string> fallbackBaseUrl();
  static std::optional<std::string> stagingBaseUrl();
  static std::optional<std::string> accountsStagingBaseUrl();
  static std::optional<std::string> medicalBaseUrl();
  static std::optional<std::string> marketingApiUrl();

  // "isTestServerMode" of the standard user defaults, read on every call;
  // false when unset.
  static bool isTestServerMode();
  static void setTestServerMode(bool on);

  friend bool operator==(const ApplicationInfo&, const ApplicationInfo&) = default;
};

// The configured host of a base ("api.secureHost" and so on), absent when
// empty; the scheme is never configurable.
std::optional<std::string> configuredHost(std::string_view entry);

}  // namespace foundationkit
