#pragma once

#include <string>

#include "platform/ui/Color.h"

namespace stilora {

// The notifications through which the keyboard controller tells the
// correction bar that the server check started or finished loading. Made
// once on first use; tests and embedders may replace them.
std::string activateLoadingStateNotification();
std::string deactivateLoadingStateNotification();
void setActivateLoadingStateNotification(std::string name);
void setDeactivateLoadingStateNotification(std::string name);

// White 0.5 at alpha 0.001: invisible, yet the area still takes touches.
// Made anew on each use.
platform::ui::Color almostClear();

}  // namespace stilora
