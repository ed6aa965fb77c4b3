/*
 * Translates the permission store's answer for speech recognition into the recognizer's own status
 * values. The store keeps the answer; nothing is cached here, so each query asks it again.
 */
#include "platform/speech/RecognizerAuthorization.h"

#include <optional>
#include <utility>

#include "platform/defaults/PermissionStore.h"

namespace platform::speech {

using defaults::Permission;
using defaults::PermissionAnswer;
using defaults::PermissionStore;

namespace {

RecognizerAuthorizationStatus statusOf(PermissionAnswer answer) {
  switch (answer) {
    case PermissionAnswer::granted:
      return RecognizerAuthorizationStatus::authorized;
    case PermissionAnswer::denied:
      return RecognizerAuthorizationStatus::denied;
    case PermissionAnswer::restricted:
      return RecognizerAuthorizationStatus::restricted;
  }
  // Reached only by a value outside the cases above, which counts as a refusal.
  return RecognizerAuthorizationStatus::denied;
}

}  // namespace

RecognizerAuthorizationStatus authorizationStatus() {
  const std::optional<PermissionAnswer> answer =
      PermissionStore::shared().answer(Permission::speechRecognition);
  // No stored answer means the user has not been asked, which differs from a denial.
  return answer ? statusOf(*answer) : RecognizerAuthorizationStatus::notDetermined;
}

void requestAuthorization(std::function<void(RecognizerAuthorizationStatus)> handler) {
  PermissionStore::shared().request(Permission::speechRecognition,
                                    [handler = std::move(handler)](PermissionAnswer answer) {
                                      // An empty handler is allowed: the request is still made and
                                      // its answer is simply not reported.
                                      if (handler) handler(statusOf(answer));
                                    });
}

}  // namespace platform::speech
