/*
 * Collects the app's identity from a bundle and answers questions about servers from the
 * configuration and the standard defaults. Base addresses go through `configuredHost` and
 * `httpsBase` on each call, so they follow the current configuration. The test-server flag is read
 * and written through one cached store, which a mutex guards while it is opened or replaced.
 */
#include "FoundationKit/Identity/ApplicationInfo.h"

#include <mutex>

#include "FoundationKit/Configuration/Configuration.h"
#include "FoundationKit/Settings/DefaultsStore.h"
#include "FoundationKit/Utilities/ChinaChecks.h"
#include "platform/files/Files.h"

namespace foundationkit {
namespace {

constexpr std::string_view kTestServerModeKey = "isTestServerMode";
constexpr std::string_view kMissingVersion = "10.x";

// Passes absence on instead of building an address without a host.
std::optional<std::string> httpsBase(std::string_view entry) {
  auto host = configuredHost(entry);
  if (!host) return std::nullopt;
  return "https://" + *host;
}

// The standard suite, opened once per place it lives in: the flag is read on
// every request, and opening a suite per read would cost more than the
// request. Every read still goes to the store, so a change made by another
// process shows at once.
std::shared_ptr<DefaultsStore> standardDefaults() {
  static std::mutex mutex;
  static std::string openedFor;
  static std::shared_ptr<DefaultsStore> store;
  // The newline keeps the two parts apart, so a different root and identifier cannot simply run
  // together into the same key.
  const std::string place =
      platform::files::dataRoot().string() + "\n" + platform::files::bundleIdentifier();
  std::lock_guard lock(mutex);
  // A changed data root or bundle identifier opens a new store; callers still holding the old one
  // keep it alive through their shared pointer.
  if (!store || openedFor != place) {
    store = UserDefaults::standard();
    openedFor = place;
  }
  return store;
}

}  // namespace

std::optional<std::string> configuredHost(std::string_view entry) {
  auto host = Configuration::current()->text(entry);
  if (!host || host->empty()) return std::nullopt;
  return host;
}

// The argument of `value_or` is evaluated either way, so the configuration is consulted even when
// the bundle has its own identifier. With neither present the identifier is an empty string.
ApplicationInfo::ApplicationInfo(const platform::files::Bundle& bundle)
    : bundleIndentifier(bundle.infoText("CFBundleIdentifier")
                            .value_or(Configuration::current()
                                          ->text("identity.fallbackBundleIdentifier")
                                          .value_or(""))),
      version(bundle.infoText("CFBundleShortVersionString").value_or(std::string(kMissingVersion))),
      build(bundle.infoText("CFBundleVersion").value_or(std::string(kMissingVersion))) {}

std::optional<std::string> ApplicationInfo::clientId() {
  return platform::files::Bundle::main().infoText("APP_ID");
}

std::optional<std::string> ApplicationInfo::secureBaseUrl() {
  // If the China host is not configured the result is absent; it does not fall back to
  // `api.secureHost`.
  if (ChinaChecks::isChineseUser()) return httpsBase("api.chinaHost");
  return httpsBase("api.secureHost");
}

std::optional<std::string> ApplicationInfo::fallbackBaseUrl() {
  return httpsBase("api.fallbackHost");
}
std::optional<std::string> ApplicationInfo::stagingBaseUrl() {
  return httpsBase("api.stagingHost");
}
std::optional<std::string> ApplicationInfo::accountsStagingBaseUrl() {
  return httpsBase("api.accountsStagingHost");
}
std::optional<std::string> ApplicationInfo::medicalBaseUrl() {
  return httpsBase("api.medicalHost");
}
std::optional<std::string> ApplicationInfo::marketingApiUrl() {
  return httpsBase("api.marketingHost");
}

bool ApplicationInfo::isTestServerMode() {
  std::optional<DefaultsValue> value = standardDefaults()->object(kTestServerModeKey);
  // A stored value that does not read as a boolean counts as false, like a missing one.
  return value && value->asBool().value_or(false);
}

void ApplicationInfo::setTestServerMode(bool on) {
  standardDefaults()->set(kTestServerModeKey, DefaultsValue(on));
}

}  // namespace foundationkit
