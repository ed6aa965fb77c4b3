/*
 * Gathers the facts that identify a device and turns them into a user agent and request headers.
 * The constructor takes the identifier, advertising identifier and device names once, while the
 * locale is looked up each time a user agent is built. The keyboard check stands apart and asks
 * the main bundle and the configuration.
 */
#include "FoundationKit/Identity/DeviceInfo.h"

#include <algorithm>

#include "FoundationKit/Configuration/Configuration.h"
#include "FoundationKit/Http/Header.h"
#include "FoundationKit/Identity/Tracking.h"
#include "FoundationKit/Settings/DeviceSettings.h"
#include "platform/text/Locale.h"

namespace foundationkit {
namespace {

// The status is checked before the identifier is read, so without authorisation the identifier is
// never requested.
std::optional<std::string> authorisedAdvertisingIdentifier() {
  std::shared_ptr<const TrackingManager> tracking = TrackingManager::current();
  if (tracking->trackingAuthorizationStatus() != TrackingAuthorizationStatus::authorized)
    return std::nullopt;
  return tracking->advertisingIdentifier();
}

// The values are joined as they are, so a semicolon or parenthesis in a model name ends up in the
// result unchanged.
std::string agent(const DeviceInfo& info, bool gzip) {
  std::string items = info.model + "; " + info.operatingSystem + "; " +
                      platform::text::Locale::current().identifier;
  if (gzip) items += "; gzip";
  return info.app.bundleIndentifier + " " + info.app.version + " rv:" + info.app.build + " (" +
         items + ")";
}

}  // namespace

// `device` must not be null. It is copied into `DeviceSettings` rather than moved, because the
// later initialisers still read from it.
DeviceInfo::DeviceInfo(ApplicationInfo app, std::shared_ptr<DefaultsStore> userDefaults,
                       std::shared_ptr<const Device> device)
    : identifier(DeviceSettings(std::move(userDefaults), device).gudid()),
      idfa(authorisedAdvertisingIdentifier()),
      model(device->modelName()),
      name(device->name()),
      operatingSystem(device->operatingSystemName()),
      app(std::move(app)) {}

std::string DeviceInfo::userAgent() const { return agent(*this, false); }
std::string DeviceInfo::gzipUserAgent() const { return agent(*this, true); }

std::map<std::string, std::string> DeviceInfo::httpHeaders() const {
  std::map<std::string, std::string> headers{
      {std::string(Header::localInstallationId), identifier},
      {std::string(Header::correlationId), identifier},
      {std::string(Header::userAgent), userAgent()},
      {std::string(Header::deviceName), name},
  };
  // Without an advertising identifier the header is left out altogether, not sent empty.
  if (idfa) headers.emplace(Header::advertismentIdentifier, *idfa);
  return headers;
}

bool DeviceInfo::isKeyboard() const {
  // This local hides the member of the same name, which holds the device's identifier and not the
  // bundle's.
  std::optional<std::string> identifier = platform::files::Bundle::main().bundleIdentifier();
  if (!identifier) return false;
  const std::vector<std::string> keyboards =
      Configuration::current()->texts("identity.keyboardBundleIdentifiers");
  return std::find(keyboards.begin(), keyboards.end(), *identifier) != keyboards.end();
}

}  // namespace foundationkit
