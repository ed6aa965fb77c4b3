#pragma once

#include "FoundationKit/Observers/WeakObservable.h"
#include "FoundationKit/Settings/SharedSettingsKey.h"

namespace foundationkit {

// Told after a value was saved through SharedSettings, on the saving thread.
class SharedSettingsObserver : public virtual AnyObject {
 public:
  virtual void sharedSettingsDidChange(SharedSettingsKey key) = 0;
};

}  // namespace foundationkit
