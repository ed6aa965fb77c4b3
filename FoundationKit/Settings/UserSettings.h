#pragma once

#include <memory>
#include <optional>
#include <string>

#include "FoundationKit/Observers/WeakObservable.h"
#include "FoundationKit/Settings/LocalSettings.h"
#include "FoundationKit/Settings/SharedSettings.h"
#include "FoundationKit/Settings/UserSettingsObserver.h"

namespace foundationkit {

// The one settings object the rest of the system holds: it owns the local
// and the shared store and turns their change notices into one stream of
// UserSettings::Key. It stores nothing itself.
//
// Each store holds the facade only weakly (as an observer), so there is no
// cycle. The observer list is not safe against concurrent changes: use it
// from one thread at a time.
class UserSettings : public LocalSettingsObserver,
                     public SharedSettingsObserver,
                     public WeakObservable<UserSettingsObserver> {
 public:
  using Key = UserSettingsKey;

  // Opens both stores (each falls back to the standard suite when refused)
  // and registers with them.
  static std::shared_ptr<UserSettings> make(std::optional<std::string> localAppGroupIdentifier,
                                            std::optional<std::string> sharedAppGroupIdentifier);

  LocalSettings& local() const { return *local_; }
  SharedSettings& shared() const { return *shared_; }

  // Clears the local store, then the shared store's reset keys; defaults are
  // registered again. Tells nobody; always true. When both stores use one
  // suite, the local pass also clears values the shared store reads under the
  // same storage strings.
  bool removeAll();

  void localSettingsDidChange(LocalSettingsKey key) override;
  void sharedSettingsDidChange(SharedSettingsKey key) override;

 private:
  UserSettings(std::shared_ptr<LocalSettings> local, std::shared_ptr<SharedSettings> shared);
  void forward(const Key& key);

  std::shared_ptr<LocalSettings> local_;
  std::shared_ptr<SharedSettings> shared_;
};

}  // namespace foundationkit
