// The scanning proxy against randomly hostile hosts. STILORA_SCANNING_SEED
// picks the first seed and STILORA_SCANNING_SESSIONS the number of sessions
// (10,000 by default); a failure prints its seed, which replays it alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "StiloraKeyboard/HostText/testing/HostileSession.h"
#include "platform/dispatch/VirtualTime.h"

namespace stilora {
namespace {

uint64_t envNumber(const char* name, uint64_t fallback) {
  const char* value = std::getenv(name);
  if (!value || !*value) return fallback;
  return std::strtoull(value, nullptr, 10);
}

TEST(ScanningTextProxyRandomTest, HostileHostsNeverLoseTheUsersText) {
  const uint64_t first = envNumber("STILORA_SCANNING_SEED", 20261218);
  const uint64_t sessions = envNumber("STILORA_SCANNING_SESSIONS", 10'000);
  for (uint64_t seed = first; seed < first + sessions; ++seed) {
    platform::dispatch::ScopedVirtualTime time;
    std::mt19937_64 random(seed);
    testing::HostileSession session(
        [&](uint32_t bound) { return static_cast<uint32_t>(random() % bound); });
    const auto broken = session.run(6);
    ASSERT_FALSE(broken) << "seed " << seed << "\n" << *broken;
  }
}

}  // namespace
}  // namespace stilora
