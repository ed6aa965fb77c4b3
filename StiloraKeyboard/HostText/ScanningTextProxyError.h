#pragma once
#include <string>
#include <string_view>

namespace stilora {

enum class ScanningTextProxyError {
  foundUnexpectedCharacter,
  failedToMoveCursor,
  tooManyAttempts,
  contextMismatch,
};

// The words shown to the user.
std::string_view description(ScanningTextProxyError error);
std::string_view toString(ScanningTextProxyError error);

}  // namespace stilora
