#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "FoundationKit/AppContext/Device.h"
#include "FoundationKit/Identity/ApplicationInfo.h"
#include "FoundationKit/Settings/DefaultsStore.h"

namespace foundationkit {

// Which device is talking, built once at start-up and passed by value to
// everything that talks to a server.
struct DeviceInfo {
  // Reads (and on first use stores) the persistent identifier in
  // `userDefaults`, the device facts, and the advertising identifier when the
  // tracking service says tracking is authorised (never asking the user).
  DeviceInfo(ApplicationInfo app, std::shared_ptr<DefaultsStore> userDefaults,
             std::shared_ptr<const Device> device);
  DeviceInfo(std::string identifier, std::optional<std::string> idfa, std::string model,
             std::string name, std::string operatingSystem, ApplicationInfo app)
      : identifier(std::move(identifier)),
        idfa(std::move(idfa)),
        model(std::move(model)),
        name(std::move(name)),
        operatingSystem(std::move(operatingSystem)),
        app(std::move(app)) {}

  std::string identifier;
  std::optional<std::string> idfa;
  std::string model;
  std::string name;
  std::string operatingSystem;
  ApplicationInfo app;

  // "<bundle id> <version> rv:<build> (<model>; <operating system>; <locale>)",
  // with the current locale at the time of the call; nothing escaped.
  std::string userAgent() const;
  // The same with "gzip" as the last item in the parentheses.
  std::string gzipUserAgent() const;
  // "GUDID" and "x-correlation-id" (both the identifier), "User-Agent",
  // "Device-Name", and "IDFA" only with an advertising identifier.
  std::map<std::string, std::string> httpHeaders() const;

  // Whether the main bundle's identifier is one of the configured keyboard
  // extensions'; the record's own fields play no part.
  bool isKeyboard() const;
  // No cloud identity exists on this platform.
  static bool iCloudEnabled() { return false; }

  friend bool operator==(const DeviceInfo&, const DeviceInfo&) = default;
};

}  // namespace foundationkit
