// A byte-coded session against a hostile host: the bytes pick the field,
// the host's behaviour, the user's taps and the jobs (scans, typed text,
// deletions, known-text replacements, space tidying). Every job must end,
// leave the text outside its range as it was, leave the caret where it
// belongs and keep the known text equal to the host's.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "StiloraKeyboard/HostText/testing/HostileSession.h"
#include "platform/dispatch/VirtualTime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::size_t at = 0;
  const auto draw = [&](uint32_t bound) -> uint32_t {
    uint32_t value = 0;
    for (int i = 0; i < 2 && at < size; ++i) value = (value << 8) | data[at++];
    return value % bound;
  };
  platform::dispatch::ScopedVirtualTime time;
  stilora::testing::HostileSession session(draw);
  const int jobs = 1 + static_cast<int>(draw(8));
  if (const auto broken = session.run(jobs)) {
    std::fprintf(stderr, "ScanningTextProxy_fuzz: %s\n", broken->c_str());
    std::abort();
  }
  return 0;
}
