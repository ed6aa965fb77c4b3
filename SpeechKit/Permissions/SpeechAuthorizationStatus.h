#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace speechkit {

enum class AuthorizationServiceType { microphone, speechRecognition };
enum class AuthorizationStatus { undetermined, denied, granted, restricted };

// The platform recognizer's authorization value (0 not determined, 1
// denied, 2 restricted, 3 authorized) as a status; any other value is
// denied.
AuthorizationStatus authorizationStatusOfRecognizerValue(int64_t value);

// Reads and requests the permissions that speech features need.
class SpeechAuthorizationStatusProvider {
 public:
  virtual ~SpeechAuthorizationStatusProvider() = default;

  // The current status, without asking.
  virtual AuthorizationStatus forService(AuthorizationServiceType service) = 0;
  // Asks when the platform still can; the handler runs once, on whatever
  // thread the platform answers on.
  virtual void requestForService(AuthorizationServiceType service,
                                 std::function<void(AuthorizationStatus)> handler) = 0;

  // Requests the services one at a time from the end of the list, each only
  // after the previous one was granted; the handler sees each answer, the
  // completion whether all were granted. An empty list completes with true
  // before this returns. The provider must outlive the requests.
  void request(std::vector<AuthorizationServiceType> services,
               std::function<void(AuthorizationServiceType, AuthorizationStatus)> handler,
               std::function<void(bool)> allDone);
};

// Over the platform's record permission and recognizer authorization. Made,
// it applies the configuration's presets ("permissions.microphone":
// "denied"; "permissions.speechRecognition": "denied" or "restricted") to
// what an unanswered request is answered with.
class SpeechAuthorizationStatus : public SpeechAuthorizationStatusProvider {
 public:
  SpeechAuthorizationStatus();

  AuthorizationStatus forService(AuthorizationServiceType service) override;
  void requestForService(AuthorizationServiceType service,
                         std::function<void(AuthorizationStatus)> handler) override;
};

}  // namespace speechkit
