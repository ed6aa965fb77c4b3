// Reads arbitrary bytes as a tar archive, then extracts them into a target
// inside a sandbox and checks that nothing appeared outside the target and
// that no symbolic link was made, whether the extraction succeeded or threw.
// One sandbox serves every input (emptied after each), so that the fuzzer
// spends its time in the reader, not in making and removing folders.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>

#include "FoundationKit/Archives/TarReader.h"
#include "FoundationKit/Archives/testing/MemoryReadStream.h"
#include "FoundationKit/Archives/testing/Sandbox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace foundationkit;
  static testing::Sandbox sandbox;
  static const auto before = sandbox.listing();
  const std::span<const uint8_t> bytes(data, size);
  // Short reads from the first byte, so that blocks straddle reads.
  const size_t maxChunk = size > 0 ? data[0] * 7 : 0;

  try {
    TarReader(std::make_unique<testing::MemoryReadStream>(bytes, maxChunk))
        .read([](const TarReader::Command&) {});
  } catch (const platform::Error&) {
  }

  TarReader reader(std::make_unique<testing::MemoryReadStream>(bytes, maxChunk));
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
  for (const auto& entry : std::filesystem::directory_iterator(sandbox.target()))
    std::filesystem::remove_all(entry.path());
  return 0;
}
