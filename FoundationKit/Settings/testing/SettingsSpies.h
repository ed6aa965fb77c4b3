/*
 * Test doubles that append each key passed to their callback to a public vector, so a test can
 * compare the whole sequence, repeats included. The vectors take no lock, so a callback on another
 * thread has to finish before a test reads them.
 */
#pragma once

#include <vector>

#include "FoundationKit/Settings/LocalSettingsObserver.h"
#include "FoundationKit/Settings/SharedSettingsObserver.h"
#include "FoundationKit/Settings/UserSettingsObserver.h"

namespace foundationkit::testing {

// Observers that record every key they are told about, in order.
struct LocalSpy : LocalSettingsObserver {
  void localSettingsDidChange(LocalSettingsKey key) override { keys.push_back(key); }
  std::vector<LocalSettingsKey> keys;
};

struct SharedSpy : SharedSettingsObserver {
  void sharedSettingsDidChange(SharedSettingsKey key) override { keys.push_back(key); }
  std::vector<SharedSettingsKey> keys;
};

struct UserSpy : UserSettingsObserver {
  void userSettingDidChange(const UserSettingsKey& key) override { keys.push_back(key); }
  std::vector<UserSettingsKey> keys;
};

}  // namespace foundationkit::testing
