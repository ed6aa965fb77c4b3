/*
 * Decides whether the debug menu is open from three stored texts: a password verifier, an unlock
 * time and a marker that binds the time to the verifier. A password is checked by deriving a
 * PBKDF2 key with the verifier's own salt and iteration count. The marker is an HMAC under that
 * stored key, so isUnlocked needs neither the password nor the slow derivation. It parses the
 * verifier, recomputes the marker and only then reads the time as a number.
 */
#include "SharedAppKit/DebugMenu/Unlock.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/crypto/AesCbc.h"
#include "platform/crypto/Kdf.h"

namespace sharedappkit::debugmenu {

namespace {
constexpr std::string_view kScheme = "pbkdf2-sha512";

// Gives one part more than there are separators, empty ones included: "a$$b" yields "a", "" and
// "b". The parts are views into `text` and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // Goes one step past the last character so that the same branch pushes the final part.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == separator) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

bool isDecimal(std::string_view text) {
  // Ten digits keep the value below 10^10, so from_chars into the uint64_t in parse cannot
  // overflow and its result needs no check.
  if (text.empty() || text.size() > 10) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}
}  // namespace

std::optional<PasswordVerifier> PasswordVerifier::parse(std::string_view text) {
  const auto parts = split(text, '$');
  if (parts.size() != 4 || parts[0] != kScheme || !isDecimal(parts[1])) return std::nullopt;
  uint64_t iterations = 0;
  std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), iterations);
  // The upper bound also keeps the later cast to uint32_t free of loss.
  if (iterations < kMinimumIterations || iterations > 100000000) return std::nullopt;
  // Only bare lowercase or uppercase digits: no "0x" forms.
  if (parts[2].starts_with("0x") || parts[3].starts_with("0x")) return std::nullopt;
  auto salt = platform::crypto::bytesFromHex(parts[2]);
  auto key = platform::crypto::bytesFromHex(parts[3]);
  if (!salt || !key || salt->size() < kMinimumSaltBytes || key->empty() || key->size() > 1024)
    return std::nullopt;
  return PasswordVerifier{uint32_t(iterations), std::move(*salt), std::move(*key)};
}

std::optional<PasswordVerifier> PasswordVerifier::make(std::string_view password,
                                                       uint32_t iterations) {
  auto salt = platform::crypto::randomBytes(kMinimumSaltBytes);
  if (!salt) return std::nullopt;
  auto key = platform::crypto::pbkdf2HmacSha512(password, *salt, iterations, kKeyBytes);
  if (!key) return std::nullopt;
  return PasswordVerifier{iterations, std::move(*salt), std::move(*key)};
}

std::string PasswordVerifier::text() const {
  return std::string(kScheme) + "$" + std::to_string(iterations) + "$" +
         platform::crypto::hexFromBytes(salt) + "$" + platform::crypto::hexFromBytes(key);
}

bool PasswordVerifier::matches(std::string_view password) const {
  // Derives as many bytes as the stored key has, so a parsed key of another length than kKeyBytes
  // can still match.
  auto derived = platform::crypto::pbkdf2HmacSha512(password, salt, iterations, key.size());
  return derived && platform::crypto::constantTimeEqual(*derived, key);
}

std::string unlockMarker(const PasswordVerifier& verifier, std::string_view timestampText) {
  return platform::crypto::hexFromBytes(
      platform::crypto::hmacSha256(verifier.key, "debugmenu|" + std::string(timestampText)));
}

std::optional<double> parseUnlockTime(std::string_view text) {
  if (text.empty()) return std::nullopt;
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing characters as in "1 "; isfinite refuses "inf" and "nan", which
  // from_chars accepts.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::string formatUnlockTime(double secondsSince1970) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.6f", secondsSince1970);
  return buffer;
}

bool isUnlocked(const std::optional<std::string>& marker,
                const std::optional<std::string>& timestampText,
                const std::optional<std::string>& verifierText, double now) {
  if (!marker || !timestampText || !verifierText) return false;
  auto verifier = PasswordVerifier::parse(*verifierText);
  if (!verifier) return false;
  // Works on the stored text, not on its number: "1000.0" and "1000.000000" have different
  // markers.
  if (!platform::crypto::constantTimeEqual(*marker, unlockMarker(*verifier, *timestampText)))
    return false;
  auto unlockedAt = parseUnlockTime(*timestampText);
  if (!unlockedAt) return false;
  // For an unlock at 1000, a `now` of 87400 gives exactly 86400 and still passes, while 87401 does
  // not.
  return now - *unlockedAt <= kUnlockSeconds;
}

}  // namespace sharedappkit::debugmenu
