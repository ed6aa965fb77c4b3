/*
 * Turns the platform's microphone and recognizer answers into one status type and asks for several
 * permissions in a chain. Each step of the chain goes through the virtual requestForService, and
 * its callback starts the next step or ends the chain. Constructing the concrete provider also
 * writes presets into the shared permission store, so the configuration has to be in place before
 * the provider is made.
 */
#include "SpeechKit/Permissions/SpeechAuthorizationStatus.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "FoundationKit/Configuration/Configuration.h"
#include "platform/audio/RecordPermission.h"
#include "platform/defaults/PermissionStore.h"
#include "platform/speech/RecognizerAuthorization.h"

namespace speechkit {

// A value such as 4 or -1 ends a request chain just as a refusal does.
AuthorizationStatus authorizationStatusOfRecognizerValue(int64_t value) {
  switch (value) {
    case 0:
      return AuthorizationStatus::undetermined;
    case 1:
      return AuthorizationStatus::denied;
    case 2:
      return AuthorizationStatus::restricted;
    case 3:
      return AuthorizationStatus::granted;
    default:
      return AuthorizationStatus::denied;
  }
}

// With {microphone, speechRecognition}, speechRecognition is taken off first and {microphone}
// travels in the callback. A grant asks for the microphone; a second grant finds the list empty
// and reports true.
void SpeechAuthorizationStatusProvider::request(
    std::vector<AuthorizationServiceType> services,
    std::function<void(AuthorizationServiceType, AuthorizationStatus)> handler,
    std::function<void(bool)> allDone) {
  if (services.empty()) {
    if (allDone) allDone(true);
    return;
  }
  const AuthorizationServiceType service = services.back();
  services.pop_back();
  // The lambda is mutable so that the remaining list and both callbacks can be moved into the next
  // step. After that its captures are spent, so it must run only once.
  requestForService(service,
                    [this, service, services = std::move(services), handler = std::move(handler),
                     allDone = std::move(allDone)](AuthorizationStatus status) mutable {
                      // The handler hears every answer, a refusal included, before allDone reports
                      // the end.
                      if (handler) handler(service, status);
                      if (status != AuthorizationStatus::granted) {
                        if (allDone) allDone(false);
                        return;
                      }
                      if (services.empty()) {
                        if (allDone) allDone(true);
                        return;
                      }
                      request(std::move(services), std::move(handler), std::move(allDone));
                    });
}

namespace {

// A missing configuration, a missing key or any other text gives no preset. With restrictable
// false, "restricted" is ignored as well, because the microphone's permission has no such state.
std::optional<platform::defaults::PermissionAnswer> preset(
    const std::shared_ptr<const foundationkit::Configuration>& configuration, std::string_view key,
    bool restrictable) {
  if (!configuration) return std::nullopt;
  const std::optional<std::string> text = configuration->text(key);
  if (text == "denied") return platform::defaults::PermissionAnswer::denied;
  if (restrictable && text == "restricted") return platform::defaults::PermissionAnswer::restricted;
  return std::nullopt;
}

}  // namespace

SpeechAuthorizationStatus::SpeechAuthorizationStatus() {
  const auto configuration = foundationkit::Configuration::current();
  auto& store = platform::defaults::PermissionStore::shared();
  // Both presets are passed on even when empty, so one left by an earlier provider doesn't outlast
  // its configuration.
  store.setPreset(platform::defaults::Permission::microphone,
                  preset(configuration, "permissions.microphone", false));
  store.setPreset(platform::defaults::Permission::speechRecognition,
                  preset(configuration, "permissions.speechRecognition", true));
}

AuthorizationStatus SpeechAuthorizationStatus::forService(AuthorizationServiceType service) {
  if (service == AuthorizationServiceType::microphone) {
    switch (platform::audio::recordPermission()) {
      case platform::audio::RecordPermission::undetermined:
        return AuthorizationStatus::undetermined;
      case platform::audio::RecordPermission::granted:
        return AuthorizationStatus::granted;
      case platform::audio::RecordPermission::denied:
        return AuthorizationStatus::denied;
    }
    // Reached only by a value outside the enumerators; it counts as denied.
    return AuthorizationStatus::denied;
  }
  // The cast relies on the recognizer's enumerators having the numbers that the mapping expects.
  return authorizationStatusOfRecognizerValue(
      static_cast<int64_t>(platform::speech::authorizationStatus()));
}

void SpeechAuthorizationStatus::requestForService(
    AuthorizationServiceType service, std::function<void(AuthorizationStatus)> handler) {
  if (service == AuthorizationServiceType::microphone) {
    // The platform answers with a plain yes or no here, so a microphone request ends as granted or
    // denied and never as restricted.
    platform::audio::requestRecordPermission([handler = std::move(handler)](bool granted) {
      if (handler) handler(granted ? AuthorizationStatus::granted : AuthorizationStatus::denied);
    });
    return;
  }
  platform::speech::requestAuthorization(
      [handler = std::move(handler)](platform::speech::RecognizerAuthorizationStatus status) {
        if (handler) handler(authorizationStatusOfRecognizerValue(static_cast<int64_t>(status)));
      });
}

}  // namespace speechkit
