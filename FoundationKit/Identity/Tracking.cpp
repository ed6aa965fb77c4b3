/*
 * Keeps one tracking manager for the whole process behind a mutex. A read that finds none installs
 * the platform's default, and setting null brings that state back. Callers receive a shared
 * pointer, so a manager they hold survives its replacement.
 */
#include "FoundationKit/Identity/Tracking.h"

#include <mutex>

namespace foundationkit {
namespace {

class PlatformTrackingManager final : public TrackingManager {
 public:
  TrackingAuthorizationStatus trackingAuthorizationStatus() const override {
    return TrackingAuthorizationStatus::notDetermined;
  }
  std::optional<std::string> advertisingIdentifier() const override { return std::nullopt; }
};

std::mutex& managerMutex() {
  static std::mutex mutex;
  return mutex;
}

// Returns a reference to the shared slot itself, so `managerMutex()` must be held for as long as
// it is used.
std::shared_ptr<const TrackingManager>& installed() {
  static std::shared_ptr<const TrackingManager> manager;
  return manager;
}

}  // namespace

std::shared_ptr<const TrackingManager> TrackingManager::current() {
  std::lock_guard lock(managerMutex());
  if (!installed()) installed() = std::make_shared<const PlatformTrackingManager>();
  return installed();
}

void TrackingManager::setCurrent(std::shared_ptr<const TrackingManager> manager) {
  std::lock_guard lock(managerMutex());
  installed() = std::move(manager);
}

}  // namespace foundationkit
