// Extracts arbitrary bytes as a tar archive into a fresh target inside a
// sandbox and checks that nothing appeared outside the target and that no
// symbolic link was made, whether the extraction succeeded or threw.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>

#include "FoundationKit/Archives/TarReader.h"
#include "FoundationKit/Archives/testing/MemoryReadStream.h"
#include "FoundationKit/Archives/testing/Sandbox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace foundationkit;
  testing::Sandbox sandbox;
  auto before = sandbox.listing();
  // Short reads from the first byte, so that blocks straddle reads.
  size_t maxChunk = size > 0 ? data[0] * 7 : 0;
  TarReader reader(
      std::make_unique<testing::MemoryReadStream>(std::span<const uint8_t>(data, size), maxChunk));
  try {
    reader.writeToURL(sandbox.target());
  } catch (const platform::Error&) {
    // Refusing an archive is fine; what matters is what it left behind.
  }
  auto bad = testing::Sandbox::violations(before, sandbox.listing());
  if (!bad.empty()) {
    for (const auto& entry : bad) std::fprintf(stderr, "outside the target: %s\n", entry.c_str());
    std::abort();
  }
  return 0;
}
