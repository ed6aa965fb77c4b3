#pragma once

#include <memory>
#include <optional>
#include <string>

namespace foundationkit {

// The app-tracking authorisation, with its platform raw values.
enum class TrackingAuthorizationStatus {
  notDetermined = 0,
  restricted = 1,
  denied = 2,
  authorized = 3,
};

// The tracking-transparency and advertising-identifier services. Linux has
// neither: the status is always "not determined", so no request carries an
// advertising identifier. Tests install their own to authorise tracking.
class TrackingManager {
 public:
  virtual ~TrackingManager() = default;
  virtual TrackingAuthorizationStatus trackingAuthorizationStatus() const = 0;
  // The advertising identifier as an upper-case UUID text.
  virtual std::optional<std::string> advertisingIdentifier() const = 0;

  static std::shared_ptr<const TrackingManager> current();
  // Null restores the platform's.
  static void setCurrent(std::shared_ptr<const TrackingManager> manager);
};

}  // namespace foundationkit
