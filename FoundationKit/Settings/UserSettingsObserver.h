#pragma once

#include <variant>

#include "FoundationKit/Observers/WeakObservable.h"
#include "FoundationKit/Settings/LocalSettingsKey.h"
#include "FoundationKit/Settings/SharedSettingsKey.h"

namespace foundationkit {

// Which store and which key a saved change belongs to. A local key never
// equals a shared key, even where both stores use the same storage string.
struct UserSettingsKey {
  struct Local {
    LocalSettingsKey key;
    bool operator==(const Local&) const = default;
  };
  struct Shared {
    SharedSettingsKey key;
    bool operator==(const Shared&) const = default;
  };

  static UserSettingsKey local(LocalSettingsKey key) { return {Local{key}}; }
  static UserSettingsKey shared(SharedSettingsKey key) { return {Shared{key}}; }

  std::variant<Local, Shared> value;
  bool operator==(const UserSettingsKey&) const = default;
};

// Told of every save through either store of UserSettings, on the saving
// thread, before the save returns.
class UserSettingsObserver : public virtual AnyObject {
 public:
  virtual void userSettingDidChange(const UserSettingsKey& key) = 0;
};

}  // namespace foundationkit
