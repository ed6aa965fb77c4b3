#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "SharedAppKit/DebugMenu/Unlock.h"

// Input: marker, timestamp and verifier text separated by newlines. The
// check must never unlock without a marker that is the HMAC of the timestamp
// under a valid verifier's key, and never crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sharedappkit::debugmenu;
  std::string input(reinterpret_cast<const char*>(data), size);
  const size_t first = input.find('\n');
  const size_t second = first == std::string::npos ? first : input.find('\n', first + 1);
  if (second == std::string::npos) return 0;
  const std::string marker = input.substr(0, first);
  const std::string timestamp = input.substr(first + 1, second - first - 1);
  std::string verifierText = input.substr(second + 1);
  // Keep runs short: a huge iteration count only makes the fuzzer slow.
  auto verifier = PasswordVerifier::parse(verifierText);
  if (verifier && verifier->iterations > 200000) return 0;
  const bool unlocked = isUnlocked(marker, timestamp, verifierText, 0);
  if (unlocked && (!verifier || marker != unlockMarker(*verifier, timestamp))) std::abort();
  return 0;
}
