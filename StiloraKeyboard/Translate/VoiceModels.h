#pragma once

#include <memory>

#include "SpeechKit/Permissions/SpeechAuthorizationStatus.h"
#include "TranslationKit/Dialects/Voice.h"

namespace stilora {

// A voice choice of the translate feature: gender, speed and whether it
// speaks offline.
struct VoiceViewModel {
  translationkit::Voice::Gender gender = translationkit::Voice::Gender::female;
  double speed = 0;
  bool isOffline = false;
};

class PermissionsViewModel;

class PermissionsViewModelDelegate {
 public:
  virtual ~PermissionsViewModelDelegate() = default;
  virtual void permissionsViewModelDidChange(PermissionsViewModel& model) = 0;
};

class PermissionsViewModelOpenSettingsHandler {
 public:
  virtual ~PermissionsViewModelOpenSettingsHandler() = default;
  virtual void openSettings() = 0;
};

// The speech permissions as the translate feature would show them.
class PermissionsViewModel {
 public:
  PermissionsViewModel(std::shared_ptr<speechkit::SpeechAuthorizationStatusProvider> status,
                       std::shared_ptr<PermissionsViewModelOpenSettingsHandler> openSettingsHandler)
      : status(std::move(status)), openSettingsHandler(std::move(openSettingsHandler)) {}

  std::weak_ptr<PermissionsViewModelDelegate> delegate;
  std::shared_ptr<speechkit::SpeechAuthorizationStatusProvider> status;
  std::shared_ptr<PermissionsViewModelOpenSettingsHandler> openSettingsHandler;
};

}  // namespace stilora
