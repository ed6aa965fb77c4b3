// Reads arbitrary bytes as a simulator host configuration (a file the user
// passes on the command line): it reads or fails with an error, and a
// configuration that reads is checked without crashing.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/host/HostConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using platform::host::HostConfig;
  auto config =
      HostConfig::fromJson(std::string_view(reinterpret_cast<const char*>(data), size)).value();
  if (config) (void)config->validationError();
  return 0;
}
