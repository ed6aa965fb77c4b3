/*
 * Carries a haptics failure as a numeric code plus optional detail text, from which the message is
 * composed.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::haptics {

struct HapticsError {
  // Values count up from 1, so engineNotRunning is 7; reordering changes what errorCode returns.
  enum class Code : int64_t {
    notSupported = 1,
    engineCreationFailed,
    startFailed,
    invalidPattern,
    patternRefused,
    playerFailed,
    engineNotRunning,
  };

  static constexpr std::string_view errorDomain = "platform.haptics";

  Code code = Code::notSupported;
  std::string detail;

  int64_t errorCode() const { return static_cast<int64_t>(code); }
  std::string errorMessage() const;
};

}  // namespace platform::haptics
