/*
 * Turns an error code into a fixed English sentence and appends the detail, if there is one.
 */
#include "platform/haptics/HapticsError.h"

namespace platform::haptics {

std::string HapticsError::errorMessage() const {
  std::string text;
  // There is no default case: a value outside the enumerators leaves text empty.
  switch (code) {
    case Code::notSupported:
      text = "The hardware does not support haptics.";
      break;
    case Code::engineCreationFailed:
      text = "The haptic engine could not be created.";
      break;
    case Code::startFailed:
      text = "The haptic engine could not be started.";
      break;
    case Code::invalidPattern:
      text = "The haptic pattern is not valid.";
      break;
    case Code::patternRefused:
      text = "The haptic pattern was refused.";
      break;
    case Code::playerFailed:
      text = "The pattern player failed.";
      break;
    case Code::engineNotRunning:
      text = "The haptic engine is not running.";
      break;
  }
  // Code startFailed with detail "(test)" gives "The haptic engine could not be started. (test)".
  if (!detail.empty()) text += " " + detail;
  return text;
}

}  // namespace platform::haptics
