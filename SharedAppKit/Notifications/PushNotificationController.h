#pragma once

// The user's push-notification switch and the registration of the device's
// push token with the maker's push-token endpoint (fire and forget).

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "FoundationKit/Api/ApiClient.h"
#include "SharedAppKit/Environment/Environment.h"

namespace sharedappkit {

class PushNotificationController {
 public:
  // Posts through an `HttpSession` with the environment's identity headers.
  explicit PushNotificationController(std::shared_ptr<Environment> environment);
  // The same over a session of the caller's (tests: one that trusts a test
  // certificate authority).
  PushNotificationController(std::shared_ptr<Environment> environment,
                             std::shared_ptr<foundationkit::HttpSession> session);

  // The stored switch; false when missing or not a Boolean.
  bool pushNotificationsEnabled() const;
  void setPushNotificationsEnabled(bool enabled) const;

  // Each byte as two lower-case hexadecimal digits.
  static std::string extractPushToken(std::span<const uint8_t> token);
  // Keeps the token as the last one and posts {"token": …} to the endpoint;
  // the answer is not looked at.
  void sendPushToken(std::span<const uint8_t> token) const;

  // The last token handed to `sendPushToken` in this process, sent or not.
  static std::optional<std::string> lastDeviceToken();

  const foundationkit::ApiClient& apiClient() const { return *apiClient_; }

 private:
  std::shared_ptr<Environment> environment_;
  std::shared_ptr<foundationkit::ApiClient> apiClient_;
};

namespace testing {
// Forgets the endpoint so that the next controller reads the configuration.
void resetPushTokenEndpoint();
}  // namespace testing

}  // namespace sharedappkit
