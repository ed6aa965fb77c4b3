/*
 * Builds the facade over both stores and passes each store's change notice on, tagged with its
 * origin, to the facade's own observers within the same call.
 */
#include "FoundationKit/Settings/UserSettings.h"

namespace foundationkit {

UserSettings::UserSettings(std::shared_ptr<LocalSettings> local,
                           std::shared_ptr<SharedSettings> shared)
    : local_(std::move(local)), shared_(std::move(shared)) {}

std::shared_ptr<UserSettings> UserSettings::make(
    std::optional<std::string> localAppGroupIdentifier,
    std::optional<std::string> sharedAppGroupIdentifier) {
  std::shared_ptr<UserSettings> settings(
      new UserSettings(std::make_shared<LocalSettings>(std::move(localAppGroupIdentifier)),
                       std::make_shared<SharedSettings>(std::move(sharedAppGroupIdentifier))));
  // Registering needs a shared_ptr to the finished object, so it happens here and not in the
  // constructor; a facade without these two calls would forward nothing.
  settings->local_->addObserver(settings);
  settings->shared_->addObserver(settings);
  return settings;
}

bool UserSettings::removeAll() {
  local_->removeAll();
  return shared_->removeAll();
}

void UserSettings::localSettingsDidChange(LocalSettingsKey key) { forward(Key::local(key)); }

void UserSettings::sharedSettingsDidChange(SharedSettingsKey key) { forward(Key::shared(key)); }

void UserSettings::forward(const Key& key) {
  for (const auto& observer : observers()) observer->userSettingDidChange(key);
}

}  // namespace foundationkit
