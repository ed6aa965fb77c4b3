// Decodes arbitrary bytes as a stored value. Whatever decodes must encode to
// the very same bytes (the format is canonical) and decode again to the same
// value.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/defaults/ValueCoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace platform::defaults;
  auto value = decode(std::span<const uint8_t>(data, size));
  if (!value) return 0;
  auto bytes = encode(*value);
  if (!bytes || bytes->size() != size || std::memcmp(bytes->data(), data, size) != 0) std::abort();
  auto again = decode(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
  if (!again || encode(*again) != bytes) std::abort();
  return 0;
}
