/*
 * Turns a scanning error into text: a sentence for the user, or the enumerator's own name.
 */
#include "StiloraKeyboard/HostText/ScanningTextProxyError.h"

namespace stilora {

std::string_view description(ScanningTextProxyError error) {
  // There is no default case, so a compiler can warn when a new enumerator is left out. A value
  // outside the enum falls through to an empty view. The messages #01 and #03 have the same
  // wording, so only the number tells them apart.
  switch (error) {
    case ScanningTextProxyError::foundUnexpectedCharacter:
      return "Unexpected character found while scanning text, please try again. (#02)";
    case ScanningTextProxyError::failedToMoveCursor:
      return "Host app failed to respond to text scanning, please try again. (#01)";
    case ScanningTextProxyError::tooManyAttempts:
      return "Host app failed to respond to text scanning, please try again. (#03)";
    case ScanningTextProxyError::contextMismatch:
      return "Unable to find replacement range in context, please try again. (#04)";
  }
  return {};
}

std::string_view toString(ScanningTextProxyError error) {
  switch (error) {
    case ScanningTextProxyError::foundUnexpectedCharacter:
      return "foundUnexpectedCharacter";
    case ScanningTextProxyError::failedToMoveCursor:
      return "failedToMoveCursor";
    case ScanningTextProxyError::tooManyAttempts:
      return "tooManyAttempts";
    case ScanningTextProxyError::contextMismatch:
      return "contextMismatch";
  }
  return {};
}

}  // namespace stilora
