#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "platform/core/Error.h"

namespace foundationkit {

// A keychain status code other than success. It is the error of every
// `Keychain` operation, thrown inside a `platform::Error` (`Error::from`)
// whose code is the raw value and whose message is the case's name.
class KeychainStatus {
 public:
  // The names are also the messages, letter for letter.
  enum Case : int32_t {
    unimplemented = -4,
    ioError = -36,
    fileAllreadyOpenWithWeitePermission = -49,
    oneOrMoreParametersNotValid = -50,
    failedToAllocateMemory = -108,
    userCanceledTheOperation = -128,
    badParameterorInvalidStateForOperaiton = -909,
    internalComponent = -2070,
    keychainNotAvailable = -25291,
    duplicateItem = -25299,
    itemNotFound = -25300,
    interactionNotAllowed = -25308,
    unableToDecodeProvidedData = -26275,
    authFailed = -25293,
    noAccessForItem = -25243,
    weirdSimulatorErrorBackInXcode8 = -34018,
    unknown = 1,
  };

  static constexpr std::string_view errorDomain = "com.quorvexapp.Keychain";

  constexpr KeychainStatus(Case value) : value_(value) {}

  // The case with this raw value; absent for any other code, success too.
  static std::optional<KeychainStatus> fromRawValue(int32_t rawValue);
  // Absent for success (0); otherwise the case of the code, or `unknown`.
  static std::optional<KeychainStatus> checkStatus(int32_t status);

  Case value() const { return value_; }
  int32_t rawValue() const { return value_; }
  int64_t code() const { return value_; }
  std::string_view message() const;
  std::string_view domain() const { return errorDomain; }

  // For `platform::Error::from`.
  int64_t errorCode() const { return code(); }
  std::string_view errorMessage() const { return message(); }

  // Every case in declaration order.
  static std::span<const KeychainStatus> allCases();

  friend bool operator==(KeychainStatus a, KeychainStatus b) { return a.value_ == b.value_; }
  friend bool operator==(KeychainStatus a, Case b) { return a.value_ == b; }

 private:
  Case value_;
};

}  // namespace foundationkit

template <>
struct std::hash<foundationkit::KeychainStatus> {
  size_t operator()(foundationkit::KeychainStatus status) const noexcept {
    return std::hash<int32_t>()(status.rawValue());
  }
};
