#pragma once

#include "FoundationKit/Observers/WeakObservable.h"
#include "FoundationKit/Settings/LocalSettingsKey.h"

namespace foundationkit {

// Told after a value was saved through LocalSettings, on the saving thread.
class LocalSettingsObserver : public virtual AnyObject {
 public:
  virtual void localSettingsDidChange(LocalSettingsKey key) = 0;
};

}  // namespace foundationkit
