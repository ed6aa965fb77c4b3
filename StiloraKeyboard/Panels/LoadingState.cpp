#include "StiloraKeyboard/Panels/LoadingState.h"

#include <mutex>

namespace stilora {

namespace {

struct Names {
  std::mutex mutex;
  std::string activate = "com.quorvex.notification.activateLoadingState";
  std::string deactivate = "com.quorvex.notification.deactivateLoadingState";
};

Names& names() {
  static Names shared;
  return shared;
}

}  // namespace

// The names are read on the main thread only; the lock guards a replacement
// made from elsewhere.
std::string activateLoadingStateNotification() {
  std::lock_guard lock(names().mutex);
  return names().activate;
}

std::string deactivateLoadingStateNotification() {
  std::lock_guard lock(names().mutex);
  return names().deactivate;
}

void setActivateLoadingStateNotification(std::string name) {
  std::lock_guard lock(names().mutex);
  names().activate = std::move(name);
}

void setDeactivateLoadingStateNotification(std::string name) {
  std::lock_guard lock(names().mutex);
  names().deactivate = std::move(name);
}

platform::ui::Color almostClear() { return platform::ui::Color::white(0.5, 0.001); }

}  // namespace stilora
