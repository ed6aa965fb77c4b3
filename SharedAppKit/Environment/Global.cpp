/*
 * Works out from the bundle identifier which app is running, and gives the app groups, file prefix
 * and translation app that follow from it. The links and the family's shared group are looked up
 * in the current configuration at each call, while the service keys are read once per process and
 * registered for log redaction in the same step. The speech recognition settings also draw on the
 * current environment, so they can be asked for only after start-up.
 */
#include "SharedAppKit/Environment/Global.h"

#include <atomic>
#include <map>

#include "FoundationKit/Configuration/Configuration.h"
#include "FoundationKit/Logging/Log.h"
#include "FoundationKit/Logging/Redaction.h"
#include "SharedAppKit/Environment/Environment.h"
#include "platform/text/Utf8.h"

namespace sharedappkit {
namespace {

using foundationkit::Configuration;
using foundationkit::TranslationApp;

// The rows of this product; the family's other apps need none here.
const std::map<std::string, Global::App::Case, std::less<>>& bundleIdentifiers() {
  static const std::map<std::string, Global::App::Case, std::less<>> table = {
      {"com.quorvex.stilora.ios", Global::App::stilora},
      {"com.quorvex.stilora.ios.keyboard", Global::App::stilora},
  };
  return table;
}

constexpr std::string_view kStiloraAppGroup = "group.com.quorvex.stilora.ios";

// Atomic, so the version can be read and replaced from different threads; it starts at 9.
std::atomic<int64_t>& privacyPolicyVersion() {
  static std::atomic<int64_t> version{9};
  return version;
}

// A missing entry gives an empty string, so callers cannot tell it from an entry that is empty.
std::string setting(std::string_view path) {
  return Configuration::current()->text(path).value_or("");
}

// The first call fixes the keys for the life of the process, so the configuration must be in place
// by then. Later changes to it do not show.
const Global::ServiceKeys& serviceKeys() {
  static const Global::ServiceKeys keys = Global::ServiceKeys::read(*Configuration::current());
  return keys;
}

}  // namespace

Global::App::App(const platform::files::Bundle& bundle)
    : App(fromBundleIdentifier(bundle.bundleIdentifier())) {}

// Needs an exact match. An unknown or absent identifier is not an error: it is logged, as "Unknown
// App: nil" when absent, and treated as the family app.
Global::App Global::App::fromBundleIdentifier(const std::optional<std::string>& identifier) {
  if (identifier) {
    const auto& table = bundleIdentifiers();
    if (auto row = table.find(*identifier); row != table.end()) return row->second;
  }
  foundationkit::logWarning("Unknown App: " + identifier.value_or("nil"));
  return familyApp;
}

std::optional<std::string> Global::App::sharedKeychainAccessGroup() const { return std::nullopt; }

std::string Global::App::localAppGroupIdentifier() const {
  return value_ == stilora ? std::string(kStiloraAppGroup) : Global::sharedAppGroupIdentifier();
}

std::string Global::App::sharedAppGroupIdentifier() const {
  return value_ == stilora ? std::string(kStiloraAppGroup) : Global::sharedAppGroupIdentifier();
}

// Keeps this app's files apart within the shared group: its history becomes
// "stilora_history.store", the family app's "history.store".
std::string Global::App::filePrefix() const { return value_ == stilora ? "stilora_" : ""; }

// No app here names a file, so the environment's favourites store is null.
std::optional<translationkit::TranslationFavoritesStore::FavoriteStoreFile>
Global::App::favoriteStoreFile() const {
  return std::nullopt;
}

TranslationApp Global::App::translationApp() const {
  return value_ == stilora ? TranslationApp::stilora : TranslationApp::main;
}

int64_t Global::currentPrivacyPolicyVersion() { return privacyPolicyVersion().load(); }

void Global::setCurrentPrivacyPolicyVersion(int64_t version) { privacyPolicyVersion() = version; }

std::string Global::sharedAppGroupIdentifier() {
  return setting("global.sharedAppGroupIdentifier");
}

const std::string& Global::speechAsrApiId() { return serviceKeys().speechAsrApiId; }
const std::string& Global::speechAsrApiKey() { return serviceKeys().speechAsrApiKey; }
const std::string& Global::quorvexTTSChecksumSalt() { return serviceKeys().quorvexTTSChecksumSalt; }

std::string Global::youtubeKeyboardTutorialURL() {
  return setting("global.youtubeKeyboardTutorialURL");
}
std::string Global::youtubeWatchTutorialURL() { return setting("global.youtubeWatchTutorialURL"); }
std::string Global::termsOfServiceURL() { return setting("global.termsOfServiceURL"); }
std::string Global::safariTutrialURL() { return setting("global.safariTutrialURL"); }
std::string Global::writeReviewURL() { return setting("global.writeReviewURL"); }

Global::ServiceKeys Global::ServiceKeys::read(const Configuration& configuration) {
  // Each name serves as the configuration entry after "global." and as a secret name for the logs.
  // The order must match the fields of `ServiceKeys`, which are filled by position.
  static const std::vector<std::string> names = {"speechAsrApiId", "speechAsrApiKey",
                                                 "quorvexTTSChecksumSalt"};
  auto key = [&](const std::string& name) {
    std::string value = configuration.text("global." + name).value_or("");
    // A value that is not valid UTF-8 is treated like a missing one.
    return platform::text::isValidUtf8(value) ? value : std::string();
  };
  ServiceKeys keys{key(names[0]), key(names[1]), key(names[2])};
  // Both names and values are registered before the keys are returned, so no caller holds a key
  // that redaction has not been told about.
  foundationkit::Redaction::addSecretNames(names);
  foundationkit::Redaction::addSecretValues(
      {keys.speechAsrApiId, keys.speechAsrApiKey, keys.quorvexTTSChecksumSalt});
  return keys;
}

// Built anew at each call, so it follows a replaced environment, though the two keys in it stay as
// first read.
speechkit::SpeechSocketConfiguration Global::asrConfiguration() {
  const foundationkit::DeviceInfo& device = Environment::current()->deviceInfo();
  return speechkit::SpeechSocketConfiguration(443, "/NmspServlet/", device.userAgent(),
                                              device.app.bundleIndentifier, speechAsrApiId(),
                                              speechAsrApiKey(), "1234", std::nullopt, true);
}

}  // namespace sharedappkit
