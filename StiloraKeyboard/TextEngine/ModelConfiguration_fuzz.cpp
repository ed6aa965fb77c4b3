// Decodes arbitrary bytes as an on-device model's configuration file; a
// configuration that decodes must encode to bytes that decode to it again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "StiloraKeyboard/TextEngine/ModelConfiguration.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using stilora::ModelConfiguration;
  auto decoded = ModelConfiguration::decode(std::span<const uint8_t>(data, size)).value();
  if (!decoded) return 0;
  const auto encoded = decoded->encode();
  auto again = ModelConfiguration::decode(encoded).value();
  if (!again || !(*again == *decoded)) std::abort();
  return 0;
}
