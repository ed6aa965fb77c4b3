/*
 * Finds, moves or makes the device's stored identifier. The constructor copies a legacy one into
 * `userDefaults` first, so that gudid() finds it there and does not make a new one. gudid() stores
 * what it makes, and later reads return the same text.
 */
#include "FoundationKit/Settings/DeviceSettings.h"

namespace foundationkit {
namespace {

// Where earlier versions on other platforms kept the identifier, in the order
// they are looked at. The misspellings are in the stored data.
constexpr std::string_view kLegacyKeys[] = {"device.iosidentifier", "device.watchosidentifer",
                                            "device.osxidentifer"};

std::optional<std::string> textFor(const DefaultsStore& store, std::string_view key) {
  auto value = store.object(key);
  return value ? value->asString() : std::nullopt;
}

}  // namespace

DeviceSettings::DeviceSettings(std::shared_ptr<DefaultsStore> userDefaults,
                               std::shared_ptr<const Device> device)
    : userDefaults_(std::move(userDefaults)), device_(std::move(device)) {
  moveLegacyIdentifier();
}

void DeviceSettings::moveLegacyIdentifier() {
  // An identifier already in place wins; the legacy keys are then not even looked at.
  if (textFor(*userDefaults_, identifierKey)) return;
  auto standard = UserDefaults::standard();
  std::optional<std::string> legacy;
  for (std::string_view key : kLegacyKeys) {
    if ((legacy = textFor(*standard, key))) break;
  }
  if (!legacy) return;
  userDefaults_->set(identifierKey, DefaultsValue(*legacy));
  // Removed only after the copy is set, so a stop in between does not lose the identifier; the
  // keys not chosen go as well.
  for (std::string_view key : kLegacyKeys) standard->removeObject(key);
}

std::string DeviceSettings::gudid() const {
  if (auto stored = textFor(*userDefaults_, identifierKey)) return *stored;
  auto vendor = device_ ? device_->identifierForVendor() : std::nullopt;
  std::string identifier = (vendor ? *vendor : Uuid::random()).uuidString();
  userDefaults_->set(identifierKey, DefaultsValue(identifier));
  return identifier;
}

}  // namespace foundationkit
