/*
 * Stores the push switch in the local settings and posts device tokens through an API client. Two
 * values are shared by the whole process, each behind its own mutex: the endpoint URL, worked out
 * when the first controller is built, and the last token. A controller takes the URL in its
 * constructor, so a later configuration change does not reach it. Sending records the token first
 * and then posts it, without reporting the outcome to the caller.
 */
#include "SharedAppKit/Notifications/PushNotificationController.h"

#include <cstdio>
#include <mutex>

#include "FoundationKit/Api/ApiEndpoint.h"

namespace sharedappkit {
namespace {

using foundationkit::LocalSettingsKey;

// Made once, on first use (tests forget it to read another configuration).
struct Endpoint {
  std::mutex mutex;
  // The outer optional says whether the URL was worked out, the inner one whether there is one. A
  // missing URL is thus remembered too and not tried again until a reset.
  std::optional<std::optional<platform::net::Url>> url;
};

Endpoint& endpoint() {
  static Endpoint instance;
  return instance;
}

std::optional<platform::net::Url> pushTokenEndpoint() {
  Endpoint& made = endpoint();
  std::lock_guard lock(made.mutex);
  if (!made.url) made.url = foundationkit::secureApiEndpoint("/v3/push/tokens").url();
  // The copy for the caller is made while the lock is still held.
  return *made.url;
}

struct LastToken {
  std::mutex mutex;
  std::optional<std::string> value;
};

LastToken& lastToken() {
  static LastToken token;
  return token;
}

}  // namespace

PushNotificationController::PushNotificationController(std::shared_ptr<Environment> environment)
    : PushNotificationController(
          environment, std::make_shared<foundationkit::HttpSession>(environment->translationApp(),
                                                                    environment->deviceInfo())) {}

PushNotificationController::PushNotificationController(
    std::shared_ptr<Environment> environment, std::shared_ptr<foundationkit::HttpSession> session)
    : environment_(std::move(environment)),
      apiClient_(
          std::make_shared<foundationkit::ApiClient>(pushTokenEndpoint(), std::move(session))) {}

bool PushNotificationController::pushNotificationsEnabled() const {
  const auto stored =
      environment_->settings().local().objectForKey(LocalSettingsKey::pushNotifications);
  // A stored value of another type, such as the integer 1, counts as off.
  return stored && stored->asBool().value_or(false);
}

void PushNotificationController::setPushNotificationsEnabled(bool enabled) const {
  environment_->settings().local().saveObject(enabled, LocalSettingsKey::pushNotifications);
}

std::string PushNotificationController::extractPushToken(std::span<const uint8_t> token) {
  std::string text;
  for (uint8_t byte : token) {
    // Two digits and the terminating null. The zero padding keeps 0x0A as "0a", so the text is
    // exactly twice as long as the token.
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", byte);
    text += digits;
  }
  return text;
}

void PushNotificationController::sendPushToken(std::span<const uint8_t> token) const {
  const std::string text = extractPushToken(token);
  const auto body = apiClient_->serialize(nlohmann::json{{"token", text}});
  {
    // Recorded before the body is checked, so the token is kept even when nothing can be posted.
    // The block releases the lock before the request starts.
    LastToken& last = lastToken();
    std::lock_guard lock(last.mutex);
    last.value = text;
  }
  if (!body.isSuccess()) return;
  apiClient_->send(
      apiClient_->createRequest(foundationkit::HttpVerb::post, "", std::nullopt, *body.value()),
      [](platform::Result<foundationkit::Json>) {});
}

std::optional<std::string> PushNotificationController::lastDeviceToken() {
  LastToken& last = lastToken();
  std::lock_guard lock(last.mutex);
  return last.value;
}

namespace testing {
// Controllers that already exist keep their client; only one built afterwards asks for the URL
// again.
void resetPushTokenEndpoint() {
  Endpoint& made = endpoint();
  std::lock_guard lock(made.mutex);
  made.url.reset();
}
}  // namespace testing

}  // namespace sharedappkit
