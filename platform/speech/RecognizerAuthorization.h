#pragma once

#include <cstdint>
#include <functional>

namespace platform::speech {

// The speech recognizer's authorization, with the platform's values.
enum class RecognizerAuthorizationStatus : int64_t {
  notDetermined = 0,
  denied = 1,
  restricted = 2,
  authorized = 3,
};

RecognizerAuthorizationStatus authorizationStatus();
// Asks when no answer is kept yet; the handler runs on the permission
// store's queue (never inline, never on main).
void requestAuthorization(std::function<void(RecognizerAuthorizationStatus)> handler);

}  // namespace platform::speech
