#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sharedappkit::debugmenu {

// How the debug password is checked: a salted, slow PBKDF2-HMAC-SHA512 key,
// kept in the configuration entry `debugMenu.passwordVerifier` as
// "pbkdf2-sha512$<iterations>$<salt hex>$<key hex>". No verifier, no menu.
struct PasswordVerifier {
  static constexpr uint32_t kMinimumIterations = 100000;
  static constexpr size_t kMinimumSaltBytes = 16;
  static constexpr size_t kKeyBytes = 64;

  uint32_t iterations = 0;
  std::vector<uint8_t> salt;
  std::vector<uint8_t> key;

  // Absent for any other form, too few iterations, too short a salt or an
  // empty key.
  static std::optional<PasswordVerifier> parse(std::string_view text);
  // A verifier of `password` with a fresh random salt; absent when the
  // system cannot give random bytes.
  static std::optional<PasswordVerifier> make(std::string_view password,
                                              uint32_t iterations = 210000);
  std::string text() const;
  // Constant-time comparison of the derived key.
  bool matches(std::string_view password) const;
};

// The unlock marker stored beside the unlock time: hex HMAC-SHA256, keyed
// with the verifier's key bytes, over "debugmenu|" and the time text exactly
// as stored. Without the key nobody can write a valid marker, and editing
// the time invalidates it.
std::string unlockMarker(const PasswordVerifier& verifier, std::string_view timestampText);

// The unlock time as stored: decimal seconds since 1970. Absent unless the
// whole text is a finite number.
std::optional<double> parseUnlockTime(std::string_view text);
std::string formatUnlockTime(double secondsSince1970);

inline constexpr double kUnlockSeconds = 86400;

// Whether the stored marker and time unlock the menu at `now`: a verifier
// must be configured, the marker must match (constant time), and at most a
// day may have passed (a time in the future counts as unlocked).
bool isUnlocked(const std::optional<std::string>& marker,
                const std::optional<std::string>& timestampText,
                const std::optional<std::string>& verifierText, double now);

}  // namespace sharedappkit::debugmenu
